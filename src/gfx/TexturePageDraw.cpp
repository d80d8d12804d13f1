// Textures and texture-page entries drawn as quads into the vertex batch.
#include <algorithm>
#include <cmath>

#include "core/Saturate.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/GraphicsMatrices.h"
#include "gfx/Primitives.h"
#include "gfx/TexturePage.h"
#include "gfx/VertexBatch.h"

namespace {

// Written straight into the memory AllocVerts returns for kLayoutTextured, so the order and size
// of the fields must agree with that layout.
struct Vertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// The two modes differ by at most one step: 0.5 * 255 = 127.5 truncates to 127 and rounds to 128.
// The clamp keeps an alpha outside 0..1 from spilling into the colour bits, so 1.5 gives 255.
uint32_t AlphaByte(float alpha, bool nearest)
{
    const float a = alpha * 255.0f;
    long v = nearest ? std::lrint(a) : static_cast<long>(a);
    return static_cast<uint32_t>(std::clamp(v, 0L, 255L));
}

// The mask drops whatever the colour holds above 24 bits, leaving the top byte to alpha.
uint32_t Word(int colour, uint32_t alpha) { return alpha << 24 | (static_cast<uint32_t>(colour) & 0xFFFFFFu); }

struct Corners {
    float x[4], y[4];  // top-left, top-right, bottom-right, bottom-left
};

// Offsets (l, t) to (r, b) from the anchor, rotated by a about it.
Corners Box(float x, float y, float l, float t, float r, float b, float a, float threshold)
{
    Corners c;
    const float px[4] = {l, r, r, l}, py[4] = {t, t, b, b};
    // Below the threshold the sine and cosine are exactly 0 and 1, so a nearly straight quad keeps
    // straight edges. With y growing downwards a positive angle turns anticlockwise: at a quarter
    // turn the offset (10, 0) lands at (x, y - 10).
    const bool turn = std::fabs(a) >= threshold;
    const float ca = turn ? std::cos(a) : 1.0f, sa = turn ? std::sin(a) : 0.0f;
    for (int i = 0; i < 4; ++i) {
        c.x[i] = x + px[i] * ca + py[i] * sa;
        c.y[i] = y - px[i] * sa + py[i] * ca;
    }
    return c;
}

void Quad(Texture* t, const Corners& c, float u0, float v0, float u1, float v1, const uint32_t colours[4])
{
    auto* v = static_cast<Vertex*>(Graphics::AllocVerts(PT_TRIANGLELIST, t, kLayoutTextured, 6));
    const float z = g_DrawingDepth;
    // Two triangles share the diagonal from top-left to bottom-right, so corners 0 and 2 are
    // written twice. Colours and coordinates are picked by corner number, which is why their
    // arrays follow the order of Corners.
    const int order[6] = {0, 1, 2, 2, 3, 0};
    const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
    for (int i = 0; i < 6; ++i) {
        const int k = order[i];
        v[i] = {c.x[k], c.y[k], z, colours[k], us[k], vs[k]};
    }
}

// The drawing code's corner colours, copied: the array is shared.
void Colours(uint32_t out[4], int colour, float alpha)
{
    std::copy_n(Graphics::GetColourArray(static_cast<unsigned>(colour), alpha), 4, out);
}

// Testing GR_Texture_Exists first means that a missing image yields null here, and drawing by id
// skips it. ForEntry goes straight to GR_Texture_Get and may come back with a borrowed object, so
// an entry can still draw as the placeholder or fallback.
RTexture* ForId(int id)
{
    return GR_Texture_Exists(id, false, false, false, true) ? GR_Texture_Get(id, false, false, false, true) : nullptr;
}
RTexture* ForEntry(const QXTPageEntry* e) { return e ? GR_Texture_Get(e->tp, false, false, false, true) : nullptr; }

// Keeps the quad from collapsing to nothing. The change is made in the entry itself, so it lasts
// beyond this draw and later calls see 1 as well.
void FixCrop(QXTPageEntry* e)
{
    if (e->CropWidth == 0) e->CropWidth = 1;
    if (e->CropHeight == 0) e->CropHeight = 1;
}

void CornerColours(uint32_t out[4], int c1, int c2, int c3, int c4, uint32_t alpha)
{
    out[0] = Word(c1, alpha), out[1] = Word(c2, alpha), out[2] = Word(c3, alpha), out[3] = Word(c4, alpha);
    // Corners 0 to 3 get the bit pairs (16, 0) = 00, 01, 10 and 11. White becomes FEFFFE, FEFFFF,
    // FFFFFE and FFFFFF, so each channel moves by at most one step.
    if (g_MarkVerts) {
        out[0] &= ~0x10001u;
        out[1] = (out[1] & ~0x10000u) | 1u;
        out[2] = (out[2] & ~1u) | 0x10000u;
        out[3] |= 0x10001u;
    }
}

bool (*g_cameraIs3D)() = nullptr;
// Without a hook the camera counts as not 3D, so tiling stays on.
bool Graphics_ActiveCameraIs3D() { return g_cameraIs3D && g_cameraIs3D(); }

} // namespace

void GR_Texture_SetCameraQuery(bool (*query)()) { g_cameraIs3D = query; }

void GR_Texture_Draw_Simple(int id, float x, float y)
{
    RTexture* s = ForId(id);
    if (!s) return;
    uint32_t c[4];
    Colours(c, 0xFFFFFF, GR_Draw_Get_Alpha());
    Quad(s->texture, Box(x, y, 0, 0, s->width, s->height, 0, 1.0f), 0, 0, s->texelWidth * s->width,
         s->texelHeight * s->height, c);
}

void GR_Texture_Draw_Simple(QXTPageEntry* e, float x, float y)
{
    RTexture* s = ForEntry(e);
    if (!s) return;
    FixCrop(e);
    uint32_t c[4];
    Colours(c, 0xFFFFFF, GR_Draw_Get_Alpha());
    const float l = x + e->XOffset, t = y + e->YOffset;
    // The quad has the crop size while the coordinates span the stored w by h, so the image is
    // stretched between them: 64 stored pixels with CropWidth 128 are drawn at double width.
    Quad(s->texture, Box(l, t, 0, 0, e->CropWidth, e->CropHeight, 0, 1.0f), s->texelWidth * e->x,
         s->texelHeight * e->y, s->texelWidth * (e->x + e->w), s->texelHeight * (e->y + e->h), c);
}

void GR_Texture_Draw_Pos(QXTPageEntry* e, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                         float y4, int colour, float alpha)
{
    RTexture* s = ForEntry(e);
    if (!s) return;
    uint32_t c[4];
    Colours(c, colour, alpha);
    // The corners come in clockwise from the top-left. The whole stored rectangle is stretched
    // over them, and the entry's offsets and crop size play no part.
    const Corners k{{x1, x2, x3, x4}, {y1, y2, y3, y4}};
    Quad(s->texture, k, s->texelWidth * e->x, s->texelHeight * e->y, s->texelWidth * (e->x + e->w),
         s->texelHeight * (e->y + e->h), c);
}

void GR_Texture_Draw(int id, float xo, float yo, float x, float y, float sx, float sy, float a, int colour,
                     float alpha)
{
    RTexture* s = ForId(id);
    if (!s) return;
    // A slot without a size is given 8 x 8 for good, not just for this call, so the quad and its
    // coordinates are not empty.
    if (s->width == 0 || s->height == 0) {
        s->width = s->height = 8;
        s->texelWidth = s->texelHeight = 1.0f / 8;
        s->textureWidth = s->textureHeight = 8;
    }
    uint32_t c[4];
    Colours(c, colour, alpha);
    // The origin lands on (x, y) and is the pivot: xo = 16 at sx = 2 puts the left edge 32 to the
    // left of x.
    const float l = -sx * xo, t = -sy * yo;
    Quad(s->texture, Box(x, y, l, t, l + sx * s->width, t + sy * s->height, a, 0.001f), 0, 0,
         s->texelWidth * s->width, s->texelHeight * s->height, c);
}

void GR_Texture_Draw(QXTPageEntry* e, float xo, float yo, float x, float y, float sx, float sy, float a, int colour,
                     float alpha)
{
    RTexture* s = ForEntry(e);
    if (!s) return;
    FixCrop(e);
    uint32_t c[4];
    Colours(c, colour, alpha);
    // The origin counts from the untrimmed corner, so the trimmed margin is taken off: xo = 32
    // with XOffset 10 puts the left edge at -22 at scale 1.
    const float l = -sx * (xo - e->XOffset), t = -sy * (yo - e->YOffset);
    Quad(s->texture, Box(x, y, l, t, l + sx * e->CropWidth, t + sy * e->CropHeight, a, 0.001f),
         s->texelWidth * e->x, s->texelHeight * e->y, s->texelWidth * (e->x + e->w), s->texelHeight * (e->y + e->h), c);
}

void GR_Texture_Draw_Part(int id, float l, float t, float w, float h, float x, float y, float sx, float sy, float a,
                          int colour, float alpha)
{
    RTexture* s = ForId(id);
    if (!s) return;
    uint32_t c[4];
    Colours(c, colour, alpha);
    // The part is anchored and turned at its top-left corner, with no clipping against the
    // texture.
    Quad(s->texture, Box(x, y, 0, 0, sx * w, sy * h, a, 0.001f), s->texelWidth * l, s->texelHeight * t,
         s->texelWidth * (l + w), s->texelHeight * (t + h), c);
}

void GR_Texture_Draw_Part(QXTPageEntry* e, float l, float t, float w, float h, float x, float y, float sx, float sy,
                          float a, int colour, float alpha)
{
    RTexture* s = ForEntry(e);
    // A zero crop size would be divided by when kx and ky are formed below.
    if (!s || e->CropWidth == 0 || e->CropHeight == 0) return;
    const float sa = std::sin(a), ca = std::cos(a);
    float start, vstart;
    // The part of the rectangle left of or above the trimmed image is cut
    // off and the quad moved by what was cut.
    if (l < e->XOffset) {
        const float d = e->XOffset - l;
        x += ca * d * sx, y -= sa * d * sy, w -= d, start = 0;
    } else {
        start = l - e->XOffset;
    }
    // With XOffset 10 and CropWidth 20, a part at l = 4 with w = 40 loses 6 on the left, leaving w
    // = 34 from start 0, and is then cut to 20. A part wholly beside the trimmed image ends at w
    // <= 0 and draws nothing.
    if (start + w > e->CropWidth) w = e->CropWidth - start;
    if (w <= 0) return;
    if (t < e->YOffset) {
        const float d = e->YOffset - t;
        x += sa * d * sx, y += ca * d * sy, h -= d, vstart = 0;
    } else {
        vstart = t - e->YOffset;
    }
    if (vstart + h > e->CropHeight) h = e->CropHeight - vstart;
    if (h <= 0) return;
    // Turns crop pixels into stored pixels: with w = 64 and CropWidth = 128, kx is 0.5, so start =
    // 20 samples 10 pixels into the entry.
    const float kx = static_cast<float>(e->w) / e->CropWidth, ky = static_cast<float>(e->h) / e->CropHeight;
    uint32_t c[4];
    Colours(c, colour, alpha);
    Quad(s->texture, Box(x, y, 0, 0, sx * w, sy * h, a, 0.001f), s->texelWidth * (e->x + start * kx),
         s->texelHeight * (e->y + vstart * ky), s->texelWidth * (e->x + (start + w) * kx),
         s->texelHeight * (e->y + (vstart + h) * ky), c);
}

void GR_Texture_Draw_Part_Color(int id, float l, float t, float w, float h, float x, float y, float sx, float sy,
                                float a, int c1, int c2, int c3, int c4, float alpha)
{
    RTexture* s = ForId(id);
    if (!s) return;
    uint32_t c[4];
    CornerColours(c, c1, c2, c3, c4, AlphaByte(alpha, false));
    Quad(s->texture, Box(x, y, 0, 0, sx * w, sy * h, a, 0.0001f), s->texelWidth * l, s->texelHeight * t,
         s->texelWidth * (l + w), s->texelHeight * (t + h), c);
}

void GR_Texture_Draw_Part_Color(QXTPageEntry* e, float l, float t, float w, float h, float x, float y, float sx,
                                float sy, float a, int c1, int c2, int c3, int c4, float alpha)
{
    RTexture* s = ForEntry(e);
    if (!s) return;
    const float sa = std::sin(a), ca = std::cos(a);
    float start, vstart;
    if (l < e->XOffset) {
        const float d = e->XOffset - l;
        w -= d, x += ca * d * sx, y -= sa * d * sy, start = 0;
    } else {
        start = l - e->XOffset;
    }
    const float dw = std::min(w, static_cast<float>(e->CropWidth));
    if (t < e->YOffset) {
        const float d = e->YOffset - t;
        h -= d, x += sa * d * sx, y += ca * d * sy, vstart = 0;
    } else {
        vstart = t - e->YOffset;
    }
    const float dh = std::min(h, static_cast<float>(e->CropHeight));
    uint32_t c[4];
    // Alpha is rounded here but truncated in the overload for ids, so 0.5 gives 128 here and 127
    // there.
    CornerColours(c, c1, c2, c3, c4, AlphaByte(alpha, true));
    Quad(s->texture, Box(x, y, 0, 0, sx * dw, sy * dh, a, 0.0001f), s->texelWidth * (e->x + start),
         s->texelHeight * (e->y + vstart), s->texelWidth * (e->x + start + dw), s->texelHeight * (e->y + vstart + dh), c);
}

void GR_Texture_Draw_Tiled(int id, float xo, float yo, float x, float y, float sx, float sy, bool htiled, bool vtiled,
                           float left, float top, float width, float height, int colour, float alpha)
{
    RTexture* s = ForId(id);
    if (!s) return;
    const int tx = static_cast<int>(s->width * sx), ty = static_cast<int>(s->height * sy);
    // The whole-pixel steps must be positive: they are the divisor in first and what moves the
    // loops on. Zero and negative scales therefore draw nothing.
    if (tx <= 0 || ty <= 0) return;
    auto first = [](float p, int step, bool tiled, float from) {
        const long r0 = std::lrint(p);
        if (!tiled) return static_cast<float>(r0);
        // Brings the position into 1..step, walks up to from and steps back one tile. With p = 70,
        // step = 32 and from = 100, c goes 6, 38, 70, 102 and the result is 70, so the first tile
        // starts before the area.
        const long r = r0 % step;
        long c = r > 0 ? r : r + step;
        while (c < from) c += step;
        return static_cast<float>(c - step);
    };
    const float x0 = first(x, tx, htiled, left), y0 = first(y, ty, vtiled, top);
    uint32_t c[4];
    Colours(c, colour, alpha);
    const float u1 = s->texelWidth * s->width, v1 = s->texelHeight * s->height;
    for (float cy = y0; cy < top + height; cy += ty) {
        for (float cx = x0; cx < left + width; cx += tx) {
            auto* v = static_cast<Vertex*>(Graphics::AllocVerts(PT_TRIANGLEFAN, s->texture, kLayoutTextured, 4));
            const float l = cx - sx * xo, t = cy - sy * yo, r = l + sx * s->width, b = t + sy * s->height;
            const float z = g_DrawingDepth;
            v[0] = {l, t, z, c[0], 0, 0};
            v[1] = {r, t, z, c[1], u1, 0};
            v[2] = {r, b, z, c[2], u1, v1};
            v[3] = {l, b, z, c[3], 0, v1};
            // An axis that does not tile leaves its loop after one pass.
            if (!htiled) break;
        }
        if (!vtiled) break;
    }
}

void GR_Texture_Draw_Tiled(QXTPageEntry* e, float xo, float yo, float x, float y, float sx, float sy, bool htiled,
                           bool vtiled, float, float, float, float, int colour, float alpha)
{
    RTexture* s = ForEntry(e);
    // The four unnamed area arguments are not used: tiled axes cover the room's extents instead.
    if (!s || std::fabs(sx) < 0.0001f || std::fabs(sy) < 0.0001f) return;
    if (Graphics_ActiveCameraIs3D()) htiled = vtiled = false;
    if (!htiled && !vtiled) {
        GR_Texture_Draw(e, xo, yo, x, y, sx, sy, 0, colour, alpha);
        return;
    }
    const float* ext = Graphics_RoomExtents();
    const float stepX = std::fabs(sx) * e->ow, stepY = std::fabs(sy) * e->oh;
    if (stepX <= 0 || stepY <= 0) return;
    // Starts before the room's edge and adds spare tiles. For a room from 0 to 320 with x = 10 and
    // stepX = 64, startX is -54, spanX is 383 + 128 = 511 and cols is 7, which reaches 394. An
    // axis that does not tile has a span of one step.
    const float startX = htiled ? ext[0] + std::fmod(x - ext[0], stepX) - stepX : x;
    const float spanX = htiled ? stepX * ((ext[2] - ext[0] + stepX - 1) / stepX + 2) : stepX;
    const float startY = vtiled ? ext[1] + std::fmod(y - ext[1], stepY) - stepY : y;
    const float spanY = vtiled ? stepY * ((ext[3] - ext[1] + stepY - 1) / stepY + 2) : stepY;
    const int cols = TruncSaturated32(spanX / stepX), rows = TruncSaturated32(spanY / stepY);
    if (cols < 1 || rows < 1) return;
    // Tiles far below a pixel (a damaged scale) would be billions of quads:
    // more tiles than a 4096 x 4096 room holds at one pixel each are not drawn.
    constexpr int64_t kMostTiles = int64_t{4096} * 4096;
    // The 64-bit product cannot overflow, and the limit also keeps cols * rows * 6 within an int
    // below.
    if (int64_t{cols} * rows > kMostTiles) return;
    const uint32_t word = Word(colour, AlphaByte(alpha, false));
    const float u0 = s->texelWidth * e->x, v0 = s->texelHeight * e->y;
    const float u1 = s->texelWidth * (e->x + e->w), v1 = s->texelHeight * (e->y + e->h);
    const float z = g_DrawingDepth;
    int remaining = cols * rows * 6, tile = 0;
    while (remaining > 0) {
        int run = std::min(remaining, Graphics::GetMaxDynamicVertexCount());
        // Whole tiles go into each batch, so no quad is split between two allocations: a limit of
        // 1000 vertices gives runs of 996, or 166 tiles. The tile counter carries on across
        // batches.
        if (run > 6) run -= run % 6;
        auto* v = static_cast<Vertex*>(Graphics::AllocVerts(PT_TRIANGLELIST, s->texture, kLayoutTextured, run));
        for (int i = 0; i < run; i += 6, ++tile) {
            // Tiles run row by row: with 7 columns, tile 9 is row 1, column 2.
            const int r = tile / cols, k = tile % cols;
            const float X = startX + e->XOffset * std::fabs(sx) + k * stepX;
            const float Y = startY + e->YOffset * std::fabs(sy) + r * stepY;
            const float X1 = X + sx * e->CropWidth, Y1 = Y + sy * e->CropHeight;
            v[i + 0] = {X, Y, z, word, u0, v0};
            v[i + 1] = {X1, Y, z, word, u1, v0};
            v[i + 2] = {X1, Y1, z, word, u1, v1};
            v[i + 3] = {X, Y, z, word, u0, v0};
            v[i + 4] = {X1, Y1, z, word, u1, v1};
            v[i + 5] = {X, Y1, z, word, u0, v1};
        }
        remaining -= run;
    }
    (void)xo, (void)yo;
}

// Takes the texture object directly, with no slot lookup, and colour words that already hold alpha
// in the top byte. g_MarkVerts is not applied to them here.
void DrawIt_Color(Texture* t, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, float u0,
                  float v0, float u1, float v1, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4)
{
    const Corners k{{x1, x2, x3, x4}, {y1, y2, y3, y4}};
    const uint32_t c[4] = {c1, c2, c3, c4};
    Quad(t, k, u0, v0, u1, v1, c);
}
