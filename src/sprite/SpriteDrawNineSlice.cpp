// Nine-slice drawing: the four insets cut a frame into a 3 x 3 grid whose
// corners keep their pixel size while the edges and the centre stretch over
// the rest of the drawn rectangle. Every cell is stretched: the tiling modes
// have no drawer yet and draw as stretched cells.
#include <algorithm>
#include <cmath>

#include "core/PageEntry.h"
#include "gfx/GraphicsMatrices.h"
#include "gfx/TexturePage.h"
#include "gfx/VertexBatch.h"
#include "sprite/NineSlice.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteDraw.h"

namespace {

struct Vertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// The three cells along one axis: drawn lines d[0..3] of the figure and the
// source lines s[0..3] of the frame, in frame pixels.
struct Axis {
    float s[4];
    float d[4];
};

// size: the frame's width (height); lo, hi: its insets; drawn: the absolute
// drawn size; content: the first pixel and the size of the part of the frame
// that holds pixels.
Axis Cut(float size, float lo, float hi, float drawn, float contentStart, float contentSize)
{
    const float first = std::min(drawn, lo);
    const float last = drawn < lo ? 0.0f : (drawn < lo + hi ? drawn - lo : hi);
    const float middle = size - lo - hi;
    // Insets that fill the frame leave no centre to scale.
    const float scale = drawn < lo + hi || middle <= 0.0f ? 0.0f : (drawn - lo - hi) / middle;
    float s[4] = {0.0f, first, first + middle, first + middle + last};
    // Borders trimmed off the frame stay where they would have been.
    for (float& line : s) {
        if (contentStart > 0.0f) line = std::max(line, contentStart);
        if (contentStart + contentSize < size) line = std::min(line, contentStart + contentSize);
    }
    Axis a{{s[0], s[1], s[2], s[3]}, {}};
    a.d[0] = s[0];
    a.d[1] = s[1];
    a.d[2] = s[1] + (s[2] - s[1]) * scale;
    a.d[3] = a.d[2] + (s[3] - s[2]);
    return a;
}

} // namespace

void NineSlice_Draw(const CNineSliceData& slices, float x, float y, float width, float height, float angle,
                    unsigned int colour, float alpha, int frame, const CSprite* sprite, bool ignoreOrigin)
{
    if (!sprite || sprite->m_type != SPRITE_BITMAP || sprite->m_numFrames < 1) return;
    frame = Sprite_FrameOf(float(frame), sprite->m_numFrames);
    const float fw = float(sprite->m_width), fh = float(sprite->m_height);
    if (fw <= 0.0f || fh <= 0.0f) return;

    // Where the frame's pixels lie on its texture.
    const QXTPageEntry* entry = sprite->m_pageEntries ? sprite->m_pageEntries[frame] : nullptr;
    RTexture* texture = nullptr;
    float cx = 0.0f, cy = 0.0f, cw = fw, ch = fh;  // content box in frame pixels
    float px = 0.0f, py = 0.0f, pw = fw, ph = fh;  // the same box on the texture, in texels
    if (entry) {
        texture = GR_Texture_Get(entry->tp, false, false, false, true);
        cx = entry->XOffset, cy = entry->YOffset;
        cw = std::max<float>(entry->CropWidth, 1.0f), ch = std::max<float>(entry->CropHeight, 1.0f);
        px = entry->x, py = entry->y, pw = entry->w, ph = entry->h;
    } else if (!sprite->m_pageEntries && sprite->m_textures && frame < sprite->m_numTextures) {
        const int id = sprite->m_textures[frame];
        if (GR_Texture_Exists(id, false, false, false, true)) texture = GR_Texture_Get(id, false, false, false, true);
    }
    if (!texture || !texture->texture) return;

    const float aw = std::fabs(width), ah = std::fabs(height);
    const float sx = width < 0.0f ? -1.0f : 1.0f, sy = height < 0.0f ? -1.0f : 1.0f;
    const Axis h = Cut(fw, float(slices.m_left), float(slices.m_right), aw, cx, cw);
    const Axis v = Cut(fh, float(slices.m_top), float(slices.m_bottom), ah, cy, ch);
    const float ox = ignoreOrigin ? 0.0f : sx * aw / fw * float(sprite->m_xOrigin);
    const float oy = ignoreOrigin ? 0.0f : sy * ah / fh * float(sprite->m_yOrigin);
    const bool turn = angle != 0.0f;
    const double radians = double(angle) * 3.1415927 / 180.0;
    const float ca = turn ? float(std::cos(radians)) : 1.0f, sa = turn ? float(std::sin(radians)) : 0.0f;
    // Clamped before the conversion: a NaN or huge alpha has no integer.
    const float a = alpha * 255.0f;
    const uint32_t word = uint32_t(a > 0.0f ? std::min(a, 255.0f) : 0.0f) << 24 | (colour & 0xFFFFFFu);
    auto u = [&](float f) { return texture->texelWidth * (px + (f - cx) * pw / cw); };
    auto w = [&](float f) { return texture->texelHeight * (py + (f - cy) * ph / ch); };
    auto place = [&](float gx, float gy, float& outX, float& outY) {
        const float qx = sx * gx - ox, qy = sy * gy - oy;
        outX = x + qx * ca + qy * sa;
        outY = y - qx * sa + qy * ca;
    };

    auto* out = static_cast<Vertex*>(Graphics::AllocVerts(PT_TRIANGLELIST, texture->texture, kLayoutTextured, 54));
    // Mirrored on one axis only, the triangles run the other way round so
    // that they keep their facing on screen.
    static constexpr int kForward[6] = {0, 1, 2, 2, 3, 0}, kBackward[6] = {0, 2, 1, 2, 0, 3};
    const int* order = (sx < 0.0f) != (sy < 0.0f) ? kBackward : kForward;
    const float z = g_DrawingDepth;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const float gx[4] = {h.d[col], h.d[col + 1], h.d[col + 1], h.d[col]};
            const float gy[4] = {v.d[row], v.d[row], v.d[row + 1], v.d[row + 1]};
            const float us[4] = {u(h.s[col]), u(h.s[col + 1]), u(h.s[col + 1]), u(h.s[col])};
            const float vs[4] = {w(v.s[row]), w(v.s[row]), w(v.s[row + 1]), w(v.s[row + 1])};
            for (int i = 0; i < 6; ++i) {
                const int k = order[i];
                Vertex& p = *out++;
                place(gx[k], gy[k], p.x, p.y);
                p.z = z;
                p.colour = word;
                p.u = us[k];
                p.v = vs[k];
            }
        }
    }
}
