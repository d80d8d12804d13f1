// Drawing surfaces like textures, and reading, writing and copying their
// pixels.
#include <GLES3/gl3.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/Console.h"
#include "core/Error.h"
#include "core/MathConstants.h"
#include "core/MemoryManager.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/GraphicsMatrices.h"
#include "gfx/Surface.h"
#include "gfx/TexturePage.h"
#include "gfx/TextureUpload.h"
#include "gfx/VertexBatch.h"

namespace {

// The longest side of a screenshot part, in pixels. GrabScreenRect uses its square, 268435456
// pixels, as a limit on area instead.
constexpr int kMaxPart = 16384;

// The texture id of a surface with a colour texture, else -1.
int Colour(int id)
{
    // A surface whose textures were freed keeps its record with texture -1, so it counts as
    // missing here too.
    const SurfaceRecord* s = GR_Surface_Get(id);
    return s && s->texture >= 0 ? s->texture : -1;
}

struct GLFormat {
    unsigned format = GL_RGBA, type = GL_UNSIGNED_BYTE;
    int bytes = 4;
};

// The internal format ConvertTexFormat also gives is dropped: reading pixels and writing part of a
// texture need just the format, type and pixel size.
GLFormat FormatOf(int textureFormat)
{
    GLFormat f;
    int internal = 0;
    ConvertTexFormat(textureFormat, internal, f.format, f.type);
    f.bytes = BytesPerPixel(textureFormat);
    return f;
}

// Reads a rectangle into a new MemoryManager block that passes to the caller. The size is
// multiplied in 64 bits, so a large rectangle does not overflow an int.
uint8_t* ReadFramebuffer(GLuint framebuffer, int x, int y, int w, int h, const GLFormat& f)
{
    auto* pixels = static_cast<uint8_t*>(
        MemoryManager::Alloc(uint64_t(w) * uint64_t(h) * uint64_t(f.bytes), __FILE__, __LINE__, true));
    // The framebuffer bound now is put back after the read, so the drawing in progress keeps its
    // target.
    GLint current = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &current);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // Packs rows without gaps. At GL's default alignment of 4, a row of three two-byte pixels
    // would take 8 bytes and not 6.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, w, h, f.format, f.type, pixels);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(current));
    return pixels;
}

// Swaps rows in place from the outside inwards; with an odd number of rows the middle one stays
// where it is.
void FlipRows(uint8_t* pixels, int rowBytes, int rows)
{
    uint8_t tmp[1024];
    for (int top = 0, bottom = rows - 1; top < bottom; ++top, --bottom)
        for (int off = 0; off < rowBytes; off += int(sizeof tmp)) {
            // A row wider than the buffer is swapped in pieces: 640 pixels of 4 bytes are 2560
            // bytes, moved as 1024, 1024 and 512.
            const int n = rowBytes - off < int(sizeof tmp) ? rowBytes - off : int(sizeof tmp);
            uint8_t* a = pixels + size_t(top) * rowBytes + off;
            uint8_t* b = pixels + size_t(bottom) * rowBytes + off;
            std::memcpy(tmp, a, n), std::memcpy(a, b, n), std::memcpy(b, tmp, n);
        }
}

} // namespace

void GR_Surface_DrawSimple(int id, float x, float y)
{
    // A missing surface draws nothing and raises no error, unlike in QXQBL_draw_surface_part_ext.
    const int t = Colour(id);
    if (t >= 0) GR_Texture_Draw_Simple(t, x, y);
}

void GR_Surface_Draw(int id, float x, float y, float xscale, float yscale, float angle, int colour, float alpha)
{
    const int t = Colour(id);
    // Callers give the angle in degrees, while the texture drawing takes radians.
    if (t >= 0) GR_Texture_Draw(t, 0, 0, x, y, xscale, yscale, angle * kDegToRad, colour, alpha);
}

void GR_Surface_DrawStretched(int id, float x, float y, float width, float height, int colour, float alpha)
{
    const SurfaceRecord* s = GR_Surface_Get(id);
    // A surface with no size is refused here because its width and height are divisors below. A
    // 320-wide surface drawn 640 wide gets an x scale of 2.
    if (!s || s->texture < 0 || width <= 0 || height <= 0 || s->width <= 0 || s->height <= 0) return;
    GR_Texture_Draw(s->texture, 0, 0, x, y, width / float(s->width), height / float(s->height), 0, colour, alpha);
}

bool QXQBL_draw_surface_part_ext(int id, float left, float top, float width, float height, float x, float y,
                                 float xscale, float yscale, int colour, float alpha)
{
    const int t = Colour(id);
    if (t < 0) {
        QXError("Trying to use non-existing surface.");
        return false;
    }
    GR_Texture_Draw_Part(t, left, top, width, height, x, y, xscale, yscale, 0, colour, alpha);
    return true;
}

void GR_Surface_DrawGeneral(int id, float left, float top, float width, float height, float x, float y,
                            float xscale, float yscale, float angle, int c1, int c2, int c3, int c4, float alpha)
{
    const int t = Colour(id);
    if (t >= 0)
        GR_Texture_Draw_Part_Color(t, left, top, width, height, x, y, xscale, yscale, angle * kDegToRad, c1, c2, c3,
                                   c4, alpha);
}

void GR_Surface_DrawTiled(int id, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                          float left, float top, float width, float height, int colour, float alpha)
{
    const int t = Colour(id);
    if (t >= 0)
        GR_Texture_Draw_Tiled(t, 0, 0, x, y, xscale, yscale, htiled, vtiled, left, top, width, height, colour, alpha);
}

// Reads whichever framebuffer is bound, so it grabs the surface when one is the target. width and
// height are inputs here and are not written back; format, when given, receives the format of the
// top render target.
uint8_t* Graphics::GrabScreenRect(int, int, int x, int y, int* width, int* height, eTextureFormat* format)
{
    if (!Graphics::Initialised() || !width || !height || *width <= 0 || *height <= 0) return nullptr;
    // Sends the queued drawing first, so that the pixels read include it.
    Graphics::Flush();
    const eTextureFormat current = topRenderBufferStackFormat();
    const GLFormat f = FormatOf(current);
    GLint framebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    // A surface is drawn with its rows the GL's way up; the screen the
    // other way, so its rows are turned to come top row first.
    const bool screen = g_RenderTargetSign > 0;
    // GL counts screen rows from the bottom: with a display height of 720, y 100 and height 50,
    // the read starts at row 570. A surface's y is used as it is.
    const int64_t glY = screen ? int64_t(Graphics_DisplayHeight()) - y - *height : y;
    if (glY < INT32_MIN || glY > INT32_MAX || int64_t(*width) * *height > int64_t(kMaxPart) * kMaxPart) return nullptr;
    uint8_t* pixels = ReadFramebuffer(static_cast<GLuint>(framebuffer), x, int(glY), *width, *height, f);
    if (screen) FlipRows(pixels, *width * f.bytes, *height);
    if (format) *format = current;
    return pixels;
}

// Gives null for a texture without a framebuffer, marked by 0xFFFFFFFF. The rectangle goes to GL
// uncut, so callers first limit it to the surface, as GR_Surface_Screenshot_Part does.
uint8_t* Graphics::Surface_GrabRect(void* texture, int x, int y, int width, int height)
{
    auto* t = static_cast<Texture*>(texture);
    if (!t || width <= 0 || height <= 0 || t->glFramebuffer == 0xFFFFFFFFu) return nullptr;
    Graphics::Flush();
    return ReadFramebuffer(t->glFramebuffer, x, y, width, height, FormatOf(t->format));
}

void Graphics::Surface_SetRect(const void* pixels, void* texture, int x, int y, int w, int h)
{
    auto* t = static_cast<Texture*>(texture);
    if (!t || !pixels || !t->HasGL()) return;
    Graphics::Flush();
    const GLFormat f = FormatOf(t->format);
    // Cuts the rectangle to the texture and moves the source start to match. With x -3, width 10
    // and a texture 5 wide, sx becomes 3, the width 7 and then 5, and writing starts at column 0.
    int64_t sx = 0, sy = 0, cx = x, cy = y, cw = w, ch = h;
    const int64_t srcW = w;
    if (cx < 0) sx = -cx, cw += cx, cx = 0;
    if (cy < 0) sy = -cy, ch += cy, cy = 0;
    if (cx + cw > t->width) cw = t->width - cx;
    if (cy + ch > t->height) ch = t->height - cy;
    if (cw <= 0 || ch <= 0) return;
    Graphics::SetTexture(0, t);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const auto* src = static_cast<const uint8_t*>(pixels);
    // Goes row by row because the source rows stay w pixels apart even when fewer columns are
    // written.
    for (int64_t row = 0; row < ch; ++row)
        glTexSubImage2D(GL_TEXTURE_2D, 0, GLint(cx), GLint(cy + row), GLsizei(cw), 1, f.format, f.type,
                        src + (size_t(sy + row) * size_t(srcW) + size_t(sx)) * size_t(f.bytes));
    // Leaves the blank texture on stage 0 in place of the one just written.
    Graphics::SetTexture(0, nullptr);
}

// Copies by drawing the source as a white-coloured quad into the destination's framebuffer. The
// matrices, view port, target sign and framebuffer it changes are put back before it returns.
void Graphics::SurfaceCopy(void* destination, int dx, int dy, void* source, int sx, int sy, int w, int h)
{
    auto* d = static_cast<Texture*>(destination);
    auto* s = static_cast<Texture*>(source);
    if (!d || !s || d->glFramebuffer == 0xFFFFFFFFu || s->width <= 0 || s->height <= 0) return;
    Graphics::Flush();
    float view[16], projection[16], world[16];
    Graphics::GetMatrix(MATRIX_VIEW, view);
    Graphics::GetMatrix(MATRIX_PROJECTION, projection);
    Graphics::GetMatrix(MATRIX_WORLD, world);
    const int* port = Graphics_ViewPort();
    // Copied out by value, since the pointer may show the new view port once SetViewPort has run.
    const int saved[4] = {port[0], port[1], port[2], port[3]};
    GLint framebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, d->glFramebuffer);
    const int sign = g_RenderTargetSign;
    // Marks the target as a surface and not the screen, and is set before the projection is built
    // for it.
    g_RenderTargetSign = -1;
    GR_3D_Projection_Ortho(0, 0, float(d->width), float(d->height), 0);
    Graphics::SetViewPort(0, 0, d->width, d->height);
    const float x0 = float(dx), y0 = float(dy), x1 = x0 + float(w), y1 = y0 + float(h);
    // Texture coordinates are fractions of the source: sx 32 and width 64 in a source 256 wide run
    // from 0.125 to 0.375.
    DrawIt_Color(s, x0, y0, x1, y0, x1, y1, x0, y1, float(sx) / float(s->width), float(sy) / float(s->height),
                 (float(sx) + float(w)) / float(s->width), (float(sy) + float(h)) / float(s->height), 0xFFFFFFFFu, 0xFFFFFFFFu,
                 0xFFFFFFFFu, 0xFFFFFFFFu);
    // The quad has to go out while the destination is still bound; later it would land in the
    // restored framebuffer.
    Graphics::Flush();
    g_RenderTargetSign = sign;
    Graphics::SetMatrices(world, view, projection);
    Graphics::SetViewPort(saved[0], saved[1], saved[2], saved[3]);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
}

uint8_t* GR_Surface_Screenshot_Part(int id, int x, int y, int w, int h)
{
    // Past the largest surface a part is only padding: refused, not allocated.
    if (!Graphics::Initialised() || w <= 0 || h <= 0 || w > kMaxPart || h > kMaxPart) return nullptr;
    const SurfaceRecord* s = GR_Surface_Get(id);
    Texture* t = s ? GR_Texture_Get_Surface(s->texture) : nullptr;
    if (!t) return nullptr;
    if (t->format != eTextureFormat_A8R8G8B8) {
        DebugConsoleOutput("GR_Surface_Screenshot_Part - can't add surface with format %s, must be %s\n",
                           GetSurfaceFormatName(t->format), "surface_rgba8unorm");
        return nullptr;
    }
    Graphics::Flush();
    // A rectangle fully inside needs no padding and is read directly. The sums are made in 64
    // bits, so a huge x or y cannot wrap round and pass.
    if (x >= 0 && y >= 0 && int64_t(x) + w <= s->width && int64_t(y) + h <= s->height)
        return Graphics::Surface_GrabRect(t, x, y, w, h);
    DebugConsoleOutput("Trying to grab data from outside surface bounds: x = %d, y = %d, w = %d, h = %d\n", x, y, w,
                       h);
    auto* out = static_cast<uint8_t*>(MemoryManager::Alloc(uint64_t(w) * uint64_t(h) * 4, __FILE__, __LINE__, true));
    // The overlap with the surface, in surface coordinates. With x -10, w 50 and a surface 100
    // wide it spans 0 to 40, and those 40 columns land at column 10 of the result.
    const int64_t x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    const int64_t x1 = int64_t(x) + w < s->width ? int64_t(x) + w : s->width;
    const int64_t y1 = int64_t(y) + h < s->height ? int64_t(y) + h : s->height;
    if (x1 <= x0 || y1 <= y0) return out;
    uint8_t* part = Graphics::Surface_GrabRect(t, int(x0), int(y0), int(x1 - x0), int(y1 - y0));
    if (!part) return out;
    for (int row = 0; row < y1 - y0; ++row)
        std::memcpy(out + (size_t(y0 - y + row) * w + (x0 - x)) * 4, part + size_t(row) * (x1 - x0) * 4,
                    size_t(x1 - x0) * 4);
    // The block with the overlap was just an intermediate; the caller gets and frees the padded
    // one.
    MemoryManager::Free(part);
    return out;
}
