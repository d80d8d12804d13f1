// Nine-slice drawing: the four insets cut a frame into a 3 x 3 grid whose
// corners keep their pixel size while the edges and the centre fill the rest
// of the drawn rectangle, stretched or tiled by their tile modes. All
// stretched, the nine cells are drawn at once; tiled, from the cache.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gfx/GraphicsMatrices.h"
#include "gfx/TexturePage.h"
#include "gfx/VertexBatch.h"
#include "sprite/NineSlice.h"
#include "sprite/NineSliceGrid.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteDraw.h"

using namespace nineslice;

namespace {

struct Vertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// Where a point of the figure (already signed, origin taken off) lands:
// turned by the angle, then moved to (x, y).
struct Placement {
    Placement(float x, float y, float angle) : x(x), y(y)
    {
        if (angle != 0.0f) {
            const double radians = double(angle) * 3.1415927 / 180.0;
            ca = float(std::cos(radians));
            sa = float(std::sin(radians));
        }
    }
    void Put(Vertex& out, float px, float py) const
    {
        out.x = x + px * ca + py * sa;
        out.y = y - px * sa + py * ca;
    }
    float x, y, ca = 1.0f, sa = 0.0f;
};

} // namespace

void CNineSliceData::Draw(float x, float y, float width, float height, float angle, unsigned int colour, float alpha,
                          int frame, const CSprite* sprite, bool ignoreOrigin) const
{
    if (!sprite || sprite->m_type != SPRITE_BITMAP || sprite->m_numFrames < 1) return;
    frame = Sprite_FrameOf(float(frame), sprite->m_numFrames);
    const float fw = float(sprite->m_width), fh = float(sprite->m_height);
    if (fw <= 0.0f || fh <= 0.0f || !std::isfinite(width) || !std::isfinite(height)) return;

    if (std::any_of(m_tileMode, m_tileMode + 5, [](int32_t m) { return m != NineSlice_Stretch; })) {
        const CNineSliceCacheData& c = m_cache;
        if (c.m_dirty || c.m_width != width || c.m_height != height || c.m_frame != frame ||
            c.m_spriteIndex != sprite->m_index)
            GenerateCacheData(width, height, frame, sprite);
        // The figure does not depend on the origin: a sprite's origin
        // changed since the build still places it right, without a rebuild.
        m_cache.m_originX = (width < 0.0f ? -1.0f : 1.0f) * std::fabs(width) / fw * float(sprite->m_xOrigin);
        m_cache.m_originY = (height < 0.0f ? -1.0f : 1.0f) * std::fabs(height) / fh * float(sprite->m_yOrigin);
        DrawFromCache(x, y, angle, colour, alpha, sprite, ignoreOrigin);
        return;
    }

    FrameTexture f;
    if (!FindFrameTexture(sprite, frame, &f)) return;
    const float aw = std::fabs(width), ah = std::fabs(height);
    const float sx = width < 0.0f ? -1.0f : 1.0f, sy = height < 0.0f ? -1.0f : 1.0f;
    const float ox = ignoreOrigin ? 0.0f : sx * aw / fw * float(sprite->m_xOrigin);
    const float oy = ignoreOrigin ? 0.0f : sy * ah / fh * float(sprite->m_yOrigin);
    const Axis h = Cut(fw, float(m_left), float(m_right), aw, true, f.cx, f.cx + f.cw);
    const Axis w = Cut(fh, float(m_top), float(m_bottom), ah, true, f.cy, f.cy + f.ch);
    const Placement place(x, y, angle);
    const uint32_t word = ColourWord(colour, alpha);
    const int* order = QuadOrder(width, height);
    // All nine cells, empty ones included: 54 vertices.
    auto* out = static_cast<Vertex*>(Graphics::AllocVerts(PT_TRIANGLELIST, f.texture->texture, kLayoutTextured, 54));
    if (!out) return;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const float gx[4] = {h.d[col], h.d[col + 1], h.d[col + 1], h.d[col]};
            const float gy[4] = {w.d[row], w.d[row], w.d[row + 1], w.d[row + 1]};
            const float us[4] = {f.U(h.s[col]), f.U(h.s[col + 1]), f.U(h.s[col + 1]), f.U(h.s[col])};
            const float vs[4] = {f.V(w.s[row]), f.V(w.s[row]), f.V(w.s[row + 1]), f.V(w.s[row + 1])};
            for (int i = 0; i < 6; ++i, ++out) {
                const int k = order[i];
                place.Put(*out, sx * gx[k] - ox, sy * gy[k] - oy);
                out->z = g_DrawingDepth;
                out->colour = word;
                out->u = us[k];
                out->v = vs[k];
            }
        }
    }
}

void CNineSliceData::DrawFromCache(float x, float y, float angle, unsigned int colour, float alpha,
                                   const CSprite* sprite, bool ignoreOrigin) const
{
    const CNineSliceCacheData& c = m_cache;
    if (c.m_count <= 0) return;
    FrameTexture f;
    if (!FindFrameTexture(sprite, c.m_frame, &f)) return;
    const float ox = ignoreOrigin ? 0.0f : c.m_originX, oy = ignoreOrigin ? 0.0f : c.m_originY;
    const Placement place(x, y, angle);
    const uint32_t word = ColourWord(colour, alpha);
    // Whole triangles per batch.
    const int batch = std::max(Graphics::GetMaxDynamicVertexCount() / 3 * 3, 3);
    for (int first = 0; first < c.m_count; first += batch) {
        const int n = std::min(batch, c.m_count - first);
        auto* out = static_cast<Vertex*>(Graphics::AllocVerts(PT_TRIANGLELIST, f.texture->texture, kLayoutTextured, n));
        if (!out) return;
        for (int i = first; i < first + n; ++i, ++out) {
            place.Put(*out, c.m_positions[2 * i] - ox, c.m_positions[2 * i + 1] - oy);
            out->z = g_DrawingDepth;
            out->colour = word;
            out->u = c.m_uvs[2 * i];
            out->v = c.m_uvs[2 * i + 1];
        }
    }
}
