// Reading a rectangle of a texture back to the CPU: sprites of the game data
// keep no pixels of their own, and copies, hulls and saved images of them
// need their frames as images.
#include <GLES3/gl3.h>

#include <cstring>
#include <utility>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/ImageDecode.h"
#include "gfx/TextureImages.h"
#include "gfx/TexturePage.h"
#include "gfx/VertexBatch.h"

namespace {

// A whole image of 32-bit pixels (rows from the top) the rectangle is cut
// from; its size may differ from the page's when the page was scaled.
struct WholeImage {
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
};

bool FromKeptCopy(const Texture* t, WholeImage& out)
{
    if (!t->cpuBuffer || t->format != eTextureFormat_A8R8G8B8 || !ImageSizeAllowed(t->width, t->height)) return false;
    out.width = t->width, out.height = t->height;
    out.pixels.resize(size_t(t->width) * size_t(t->height));
    std::memcpy(out.pixels.data(), t->cpuBuffer, out.pixels.size() * 4);
    return true;
}

// The page's image file decoded anew, at its stored size.
bool FromImageFile(const Texture* t, WholeImage& out)
{
    if (!t->fileData || t->fileLength <= 0) return false;
    const auto length = uint32_t(t->fileLength);
    const ImageFileFormat kind = IdentifyImageFile(t->fileData, length);
    if (kind == ImageFileFormat::RAW) {
        int w = 0, h = 0, format = 0;
        if (!ReadRAWFileHeader(t->fileData, length, &w, &h, &format) || format != eTextureFormat_A8R8G8B8) return false;
        out.width = w, out.height = h;
        out.pixels.resize(size_t(w) * size_t(h));
        std::memcpy(out.pixels.data(), t->fileData + 16, out.pixels.size() * 4);
        return true;
    }
    if (kind != ImageFileFormat::PNG && kind != ImageFileFormat::QOIF && kind != ImageFileFormat::GIF &&
        kind != ImageFileFormat::JPEG)
        return false;
    int w = 0, h = 0;
    ImagePixels decoded = DecodeImage(kind, t->fileData, length, false, w, h);
    if (!decoded.rgba) return false;
    out.width = w, out.height = h;
    out.pixels.resize(size_t(w) * size_t(h));
    std::memcpy(out.pixels.data(), decoded.rgba, out.pixels.size() * 4);
    FreeImage(decoded);
    return true;
}

// The GL copy through a framebuffer of its own; only 8-bit RGBA textures
// can be attached and read that way.
bool FromGL(const Texture* t, WholeImage& out)
{
    if (!Graphics::Initialised() || !t->HasGL() || t->format != eTextureFormat_A8R8G8B8 ||
        !ImageSizeAllowed(t->width, t->height))
        return false;
    Graphics::Flush();
    GLint current = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &current);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->glTexture, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
        out.width = t->width, out.height = t->height;
        out.pixels.resize(size_t(t->width) * size_t(t->height));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // Row 0 of a texture is the first row uploaded: the image's top.
        glReadPixels(0, 0, t->width, t->height, GL_RGBA, GL_UNSIGNED_BYTE, out.pixels.data());
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(current));
    glDeleteFramebuffers(1, &framebuffer);
    return complete;
}

// While a batch is open, the whole image last read stays for the next
// rectangle of the same texture: frames sharing a page decode it once.
int g_batchDepth = 0;
struct {
    int id = -1;
    const Texture* texture = nullptr;
    WholeImage image;
} g_batchImage;

void ForgetBatchImage()
{
    g_batchImage.id = -1;
    g_batchImage.texture = nullptr;
    g_batchImage.image = WholeImage{};
}

} // namespace

TextureReadBatch::TextureReadBatch() { ++g_batchDepth; }

TextureReadBatch::~TextureReadBatch()
{
    if (--g_batchDepth == 0) ForgetBatchImage();
}

bool GR_Texture_ReadRect(int id, int x, int y, int width, int height, std::vector<uint32_t>& out)
{
    out.clear();
    if (width <= 0 || height <= 0 || x < 0 || y < 0 || !ImageSizeAllowed(width, height)) return false;
    RTexture* s = GR_Texture_Get_NoLoad(id);
    if (!s) return false;
    // A page kept in an external file is loaded first; a page showing a
    // borrowed placeholder image holds some other image.
    if (!s->texture && !GR_Texture_Exists(id, false, true, true, true)) return false;
    const Texture* t = s->texture;
    if (!t || s->borrowed) return false;
    WholeImage read;
    const bool kept = g_batchDepth > 0 && g_batchImage.id == id && g_batchImage.texture == t;
    if (!kept && !FromKeptCopy(t, read) && !FromImageFile(t, read) && !FromGL(t, read)) return false;
    if (!kept && g_batchDepth > 0) {
        g_batchImage.id = id;
        g_batchImage.texture = t;
        g_batchImage.image = std::move(read);
    }
    const WholeImage& whole = g_batchDepth > 0 ? g_batchImage.image : read;
    // Rectangles are in the page's pixels as the game file records them.
    const int pageWidth = s->width > 0 ? s->width : whole.width;
    const int pageHeight = s->height > 0 ? s->height : whole.height;
    if (int64_t(x) + width > pageWidth || int64_t(y) + height > pageHeight) return false;
    out.resize(size_t(width) * size_t(height));
    for (int row = 0; row < height; ++row) {
        const int64_t sy = int64_t(y + row) * whole.height / pageHeight;
        for (int col = 0; col < width; ++col) {
            const int64_t sx = int64_t(x + col) * whole.width / pageWidth;
            out[size_t(row) * size_t(width) + size_t(col)] = whole.pixels[size_t(sy) * size_t(whole.width) + size_t(sx)];
        }
    }
    return true;
}

int GR_Texture_Duplicate(int id)
{
    RTexture* s = GR_Texture_Get_NoLoad(id);
    if (!s || (!s->texture && !GR_Texture_Exists(id, false, true, true, true))) return -1;
    const Texture* t = s->texture;
    if (!t || s->borrowed) return -1;
    // A texture over a file gets its own copy of the file, so compressed
    // blocks stay compressed; any other is read back as pixels.
    if (t->fileData && t->fileLength > 0) {
        auto* copy = static_cast<uint8_t*>(MemoryManager::Alloc(uint64_t(t->fileLength), __FILE__, __LINE__, false));
        std::memcpy(copy, t->fileData, size_t(t->fileLength));
        return GR_Texture_Create_From_File(copy, uint32_t(t->fileLength), true);
    }
    std::vector<uint32_t> pixels;
    if (!GR_Texture_ReadRect(id, 0, 0, s->width, s->height, pixels)) return -1;
    return GR_Texture_Create_And_Fill(s->width, s->height, reinterpret_cast<const uint8_t*>(pixels.data()),
                                      uint32_t(pixels.size() * 4), eTextureFormat_A8R8G8B8, 0);
}
