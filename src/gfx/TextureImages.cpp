#include "gfx/TextureImages.h"

#include <GLES3/gl3.h>
#include <GLES2/gl2ext.h>

#include <cstdlib>
#include <cstring>

#include "core/Console.h"
#include "gfx/TextureUpload.h"

namespace {

uint32_t Word(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

constexpr uint32_t FourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

struct DDSLayout {
    int width, height, mips, format;
    GLenum glFormat;
    int blockBytes;
    uint32_t dataAt;
};

// The header fields this code reads: size at 12/16, levels at 28, the
// pixel format's four-character code at 84, the extended header's DXGI
// format at 128.
bool ReadDDS(const uint8_t* d, uint32_t length, DDSLayout& out)
{
    if (length < 128 || Word(d) != FourCC('D', 'D', 'S', ' ')) return false;
    out.height = static_cast<int>(Word(d + 12));
    out.width = static_cast<int>(Word(d + 16));
    out.mips = static_cast<int>(Word(d + 28));
    if (out.mips < 1) out.mips = 1;
    const uint32_t four = Word(d + 84);
    out.dataAt = 128;
    if (four == FourCC('D', 'X', 'T', '5')) {
        out.format = 5, out.glFormat = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, out.blockBytes = 16;
    } else if (four == FourCC('D', 'X', 'T', '1')) {
        out.format = 5, out.glFormat = GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, out.blockBytes = 8;
    } else if (four == FourCC('D', 'X', 'T', '3')) {
        out.format = 5, out.glFormat = GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, out.blockBytes = 16;
    } else if (four == FourCC('D', 'X', '1', '0') && length >= 148 && (Word(d + 128) == 98 || Word(d + 128) == 99)) {
        out.format = 16, out.glFormat = GL_COMPRESSED_RGBA_BPTC_UNORM_EXT, out.blockBytes = 16, out.dataAt = 148;
    } else {
        out.format = 6, out.glFormat = 0, out.blockBytes = 0;
    }
    return out.width > 0 && out.height > 0;
}

} // namespace

ImageKind ImageKindOf(const uint8_t* data, uint32_t length)
{
    if (!data || length < 4) return ImageKind::Unknown;
    const uint32_t w = Word(data);
    if (w == 0x474E5089u) return ImageKind::PNG;
    if (w == FourCC('G', 'I', 'F', '8')) return ImageKind::GIF;
    if (w == FourCC('f', 'i', 'o', 'q') || w == FourCC('2', 'z', 'o', 'q')) return ImageKind::QOIF;
    if ((w & 0xFFFFFFu) == 0xFFD8FFu) return ImageKind::JPEG;
    if (w == 0x5CA1AB13u) return ImageKind::ASTC;
    return ImageKind::Unknown;
}

ImagePixels DecodeImage(ImageKind, const uint8_t*, uint32_t, bool, int& width, int& height)
{
    width = height = -1;
    return {};
}

void FreeImage(ImagePixels& pixels)
{
    std::free(pixels.rgba);
    pixels.rgba = nullptr;
}

bool ReadImageHeader(ImageKind, const uint8_t*, uint32_t, int& width, int& height)
{
    width = height = -1;
    return false;
}

bool ReadDDSInfo(const uint8_t* data, uint32_t length, int& width, int& height, int& mips, int& format)
{
    DDSLayout l;
    if (!ReadDDS(data, length, l)) return false;
    width = l.width, height = l.height, mips = l.mips, format = l.format;
    return true;
}

bool LoadTextureFromDDS(Texture* t)
{
    DDSLayout l;
    if (!ReadDDS(t->fileData, static_cast<uint32_t>(t->fileLength), l) || l.blockBytes == 0) {
        DebugConsoleOutput("LoadTextureFromDDS: error occurred reading from DDS data\n");
        return false;
    }
    // Every level must lie inside the file before anything is made.
    int64_t at = l.dataAt;
    for (int i = 0, w = l.width, h = l.height; i < l.mips; ++i, w = (w + 1) / 2, h = (h + 1) / 2)
        at += int64_t{(w + 3) / 4} * ((h + 3) / 4) * l.blockBytes;
    if (at > t->fileLength) {
        DebugConsoleOutput("LoadTextureFromDDS: error occurred reading from DDS data\n");
        return false;
    }
    Texture_BindNewGL(t);
    at = l.dataAt;
    for (int i = 0, w = l.width, h = l.height; i < l.mips; ++i, w = (w + 1) / 2, h = (h + 1) / 2) {
        const int64_t size = int64_t{(w + 3) / 4} * ((h + 3) / 4) * l.blockBytes;
        glCompressedTexImage2D(GL_TEXTURE_2D, i, l.glFormat, w, h, 0, static_cast<GLsizei>(size), t->fileData + at);
        at += size;
    }
    t->width = l.width, t->height = l.height, t->format = l.format;
    if (l.mips > 1) t->flags |= kTexHasMips | kTexOwnMips;
    return true;
}
