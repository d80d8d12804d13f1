/*
 * Puts several image decoders behind one set of calls and reads DDS headers itself. Each call
 * picks the decoder by kind; DecodeImage returns the pixels with the kind that made them, and
 * FreeImage needs that kind to pick the matching release. For DDS, ReadDDS turns the header into a
 * layout, which the info calls report and LoadTextureFromDDS walks level by level, uploading only
 * once DDSDataEnd shows that the blocks fit in the file.
 */
#include "gfx/TextureImages.h"

#include <GLES3/gl3.h>
#include <GLES2/gl2ext.h>

#include <cstring>

#include "core/Console.h"
#include "gfx/TextureUpload.h"

namespace {

uint32_t Word(const uint8_t* p)
{
    // Copied rather than read through a cast pointer, because the bytes need not be aligned for a
    // 32-bit load.
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

struct DDSLayout {
    int width, height, mips, format;
    GLenum glFormat;
    // Bytes per 4x4 block; 0 marks a readable header whose format has no compressed upload here.
    int blockBytes;
    uint32_t dataAt;
};

// The header fields this code reads: size at 12/16, levels at 28, the
// pixel format's four-character code at 84, the extended header's DXGI
// format at 128.
bool ReadDDS(const uint8_t* d, uint32_t length, DDSLayout& out)
{
    if (length < 128 || Word(d) != FourCC("DDS ")) return false;
    out.height = static_cast<int>(Word(d + 12));
    out.width = static_cast<int>(Word(d + 16));
    out.mips = static_cast<int>(Word(d + 28));
    // A header may give 0 levels for a lone image; at least one is needed so that the loops over
    // levels visit the base image.
    if (out.mips < 1) out.mips = 1;
    const uint32_t four = Word(d + 84);
    out.dataAt = 128;
    if (four == FourCC("DXT5")) {
        out.format = 5, out.glFormat = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, out.blockBytes = 16;
    } else if (four == FourCC("DXT1")) {
        out.format = 5, out.glFormat = GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, out.blockBytes = 8;
    } else if (four == FourCC("DXT3")) {
        out.format = 5, out.glFormat = GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, out.blockBytes = 16;
    } else if (four == FourCC("DX10") && length >= 148 && (Word(d + 128) == 98 || Word(d + 128) == 99)) {
        // The extended header adds 20 bytes, so the blocks start at 148 instead of 128. Both DXGI
        // values upload with the same UNORM format.
        out.format = 16, out.glFormat = GL_COMPRESSED_RGBA_BPTC_UNORM_EXT, out.blockBytes = 16, out.dataAt = 148;
    } else {
        // Still a successful read: the size and level count are usable, and callers that need
        // blocks test blockBytes.
        out.format = 6, out.glFormat = 0, out.blockBytes = 0;
    }
    return out.width > 0 && out.height > 0;
}

} // namespace

ImagePixels DecodeImage(ImageFileFormat kind, const uint8_t* data, uint32_t length, bool scalable, int& width,
                        int& height)
{
    // A decoder that fails before it sets a size, or an unhandled kind, leaves -1 in both.
    width = height = -1;
    uint32_t* pixels = nullptr;
    switch (kind) {
    case ImageFileFormat::PNG: pixels = ReadPNGFile(data, length, &width, &height, scalable); break;
    case ImageFileFormat::QOIF: pixels = ReadQOIFFile(data, length, &width, &height, scalable); break;
    case ImageFileFormat::GIF: pixels = ReadGIFFile(data, length, &width, &height, scalable, true); break;
    case ImageFileFormat::JPEG: pixels = ReadJPEGFile(data, length, &width, &height, scalable); break;
    default: break;
    }
    // A failed decode is returned as Unknown, so passing it to FreeImage calls no decoder's
    // release.
    return {reinterpret_cast<uint8_t*>(pixels), pixels ? kind : ImageFileFormat::Unknown};
}

void FreeImage(ImagePixels& p)
{
    switch (p.kind) {
    // This release takes no pointer, unlike the others, so the kind must be kept beside the
    // pixels.
    case ImageFileFormat::PNG: FreePNGFile(); break;
    case ImageFileFormat::QOIF: FreeQOIFFile(p.rgba); break;
    case ImageFileFormat::GIF: FreeGIFFile(p.rgba); break;
    case ImageFileFormat::JPEG: FreeJPEGFile(p.rgba); break;
    default: break;
    }
    // Clearing the kind as well as the pointer makes a second call on the same object do nothing.
    p = ImagePixels{};
}

bool ReadImageHeader(ImageFileFormat kind, const uint8_t* data, uint32_t length, int& width, int& height)
{
    switch (kind) {
    case ImageFileFormat::PNG: return ReadPNGFileHeader(data, length, &width, &height, false) != 0;
    case ImageFileFormat::QOIF: return ReadQOIFFileHeader(data, length, &width, &height, false) != 0;
    case ImageFileFormat::GIF: return ReadGIFFileHeader(data, length, &width, &height, false) != 0;
    case ImageFileFormat::JPEG: return ReadJPEGFileHeader(data, length, &width, &height, false) != 0;
    default: return false;
    }
}

bool DecodeImageAsync(ImageFileFormat kind, const uint8_t* data, uint32_t length, ImageDecodeCallback callback,
                      uint64_t user)
{
    switch (kind) {
    case ImageFileFormat::PNG: return ReadPNGFileAsync(data, length, callback, user, -1, true);
    case ImageFileFormat::QOIF: return ReadQOIFFileAsync(data, length, callback, user, -1, true);
    case ImageFileFormat::GIF: return ReadGIFFileAsync(data, length, callback, user, -1, true);
    case ImageFileFormat::JPEG: return ReadJPEGFileAsync(data, length, callback, user, -1, true);
    // No decode was queued, so the callback will not come and the caller still has to deal with
    // its data.
    default: return false;
    }
}

bool ReadDDSInfo(const uint8_t* data, uint32_t length, int& width, int& height, int& mips, int& format)
{
    DDSLayout l;
    // The outputs are written only on success; a format without compressed upload also succeeds
    // here, reported as 6.
    if (!ReadDDS(data, length, l)) return false;
    width = l.width, height = l.height, mips = l.mips, format = l.format;
    return true;
}

namespace {

// The end of the last level's blocks.
int64_t DDSDataEnd(const DDSLayout& l)
{
    int64_t at = l.dataAt;
    // Sizes round up to whole blocks, so a width of 10 takes (10 + 3) / 4 = 3 blocks. An 8x8 DXT1
    // image with 4 levels takes 32 + 8 + 8 + 8 = 56 bytes and ends at 128 + 56 = 184. Halving
    // rounds up, so a side never falls below 1, and the 64-bit sum keeps large levels from
    // overflowing.
    for (int i = 0, w = l.width, h = l.height; i < l.mips; ++i, w = (w + 1) / 2, h = (h + 1) / 2)
        at += int64_t{(w + 3) / 4} * ((h + 3) / 4) * l.blockBytes;
    return at;
}

} // namespace

bool ReadCompressedDDSInfo(const uint8_t* data, uint32_t length, int& width, int& height, int& format)
{
    DDSLayout l;
    // The order matters: the level count and image size are bounded before DDSDataEnd loops over
    // the levels and multiplies the sizes.
    if (!ReadDDS(data, length, l) || l.blockBytes == 0 || l.mips > 32 || !ImageSizeAllowed(l.width, l.height) ||
        DDSDataEnd(l) > int64_t{length})
        return false;
    width = l.width, height = l.height, format = l.format;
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
    int64_t at = DDSDataEnd(l);
    if (at > t->fileLength) {
        DebugConsoleOutput("LoadTextureFromDDS: error occurred reading from DDS data\n");
        return false;
    }
    // The GL texture must be bound before the uploads, which go to the current GL_TEXTURE_2D
    // binding. Until here a failure has left the texture object unchanged.
    Texture_BindNewGL(t);
    // Back to the first block; the same walk as in DDSDataEnd now gives each level's offset.
    at = l.dataAt;
    for (int i = 0, w = l.width, h = l.height; i < l.mips; ++i, w = (w + 1) / 2, h = (h + 1) / 2) {
        const int64_t size = int64_t{(w + 3) / 4} * ((h + 3) / 4) * l.blockBytes;
        glCompressedTexImage2D(GL_TEXTURE_2D, i, l.glFormat, w, h, 0, static_cast<GLsizei>(size), t->fileData + at);
        at += size;
    }
    t->width = l.width, t->height = l.height, t->format = l.format;
    // A single level sets neither flag, so only a file that brought its own smaller levels is
    // marked as having them.
    if (l.mips > 1) t->flags |= kTexHasMips | kTexOwnMips;
    return true;
}
