// Building the geometry of a tiled nine-slice figure once, to be placed from
// then on by each draw while its size, frame, sprite and settings stay.
#include <algorithm>
#include <cmath>

#include "core/MemoryManager.h"
#include "sprite/NineSlice.h"
#include "sprite/NineSliceGrid.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteDraw.h"

using namespace nineslice;

namespace {

// The most quads one tiled cell may take: a figure drawn vastly larger than
// its frame asks for more copies than any screen shows, and its tiled cells
// are left empty rather than keep the frame from ending.
constexpr double kMaxCellQuads = 1 << 20;

} // namespace

bool CNineSliceCacheData::Reserve(int32_t more)
{
    if (more <= m_capacity - m_count) return true;
    int64_t capacity = m_capacity > 0 ? m_capacity : 1;
    while (capacity < int64_t(m_count) + more) capacity *= 2;
    if (capacity > INT32_MAX) return false;
    const uint64_t bytes = sizeof(float) * 2 * uint64_t(capacity);
    float* positions = static_cast<float*>(MemoryManager::ReAlloc(m_positions, bytes, __FILE__, __LINE__, false));
    if (!positions) return false;
    m_positions = positions;
    float* uvs = static_cast<float*>(MemoryManager::ReAlloc(m_uvs, bytes, __FILE__, __LINE__, false));
    if (!uvs) return false;
    m_uvs = uvs;
    m_capacity = int32_t(capacity);
    return true;
}

void CNineSliceCacheData::Free()
{
    MemoryManager::Free(m_positions);
    MemoryManager::Free(m_uvs);
    m_positions = m_uvs = nullptr;
    m_count = m_capacity = 0;
}

CNineSliceData::CNineSliceData(const CNineSliceData& other)
    : m_left(other.m_left), m_top(other.m_top), m_right(other.m_right), m_bottom(other.m_bottom),
      m_enabled(other.m_enabled)
{
    std::copy(other.m_tileMode, other.m_tileMode + 5, m_tileMode);
}

void CNineSliceData::GenerateCacheData(float width, float height, int frame, const CSprite* sprite) const
{
    CNineSliceCacheData& c = m_cache;
    c.m_width = width;
    c.m_height = height;
    c.m_spriteIndex = sprite->m_index;
    c.m_frame = frame;
    c.m_count = 0;
    c.m_dirty = false;
    FrameTexture f;
    if (!FindFrameTexture(sprite, frame, &f)) return;

    const float fw = float(sprite->m_width), fh = float(sprite->m_height);
    const float aw = std::fabs(width), ah = std::fabs(height);
    const float sx = width < 0.0f ? -1.0f : 1.0f, sy = height < 0.0f ? -1.0f : 1.0f;
    c.m_originX = sx * aw / fw * float(sprite->m_xOrigin);
    c.m_originY = sy * ah / fh * float(sprite->m_yOrigin);
    const Axis h = Cut(fw, float(m_left), float(m_right), aw, false, f.cx, f.cx + f.cw);
    const Axis w = Cut(fh, float(m_top), float(m_bottom), ah, false, f.cy, f.cy + f.ch);
    const int* order = QuadOrder(width, height);
    auto quad = [&](float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1) {
        if (!c.Reserve(6)) return;
        const float gx[4] = {x0, x1, x1, x0}, gy[4] = {y0, y0, y1, y1};
        const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
        for (int i = 0; i < 6; ++i) {
            const int k = order[i];
            float* p = c.m_positions + 2 * c.m_count;
            float* t = c.m_uvs + 2 * c.m_count;
            p[0] = sx * gx[k], p[1] = sy * gy[k];
            t[0] = us[k], t[1] = vs[k];
            ++c.m_count;
        }
    };

    // Tile mode of each cell, rows top to bottom: the corners stretch; the
    // edges and the centre take theirs (left, top, right, bottom, centre).
    const int32_t* modes = m_tileMode;
    const int32_t cellModes[3][3] = {{NineSlice_Stretch, modes[1], NineSlice_Stretch},
                                     {modes[0], modes[4], modes[2]},
                                     {NineSlice_Stretch, modes[3], NineSlice_Stretch}};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const int32_t mode = cellModes[row][col];
            if (mode == NineSlice_Hide) continue;
            // Values outside the known modes draw a single copy.
            const int32_t m = mode < NineSlice_Stretch || mode > NineSlice_Hide ? NineSlice_Single : mode;
            const double across = Copies(h.s[col], h.s[col + 1], h.d[col], h.d[col + 1], m);
            const double down = Copies(w.s[row], w.s[row + 1], w.d[row], w.d[row + 1], m);
            if (across <= 0.0 || down <= 0.0 || across * down > kMaxCellQuads) continue;
            Strips(h.s[col], h.s[col + 1], h.d[col], h.d[col + 1], f.cx, f.cx + f.cw, m, [&](const Strip& a) {
                Strips(w.s[row], w.s[row + 1], w.d[row], w.d[row + 1], f.cy, f.cy + f.ch, m, [&](const Strip& d) {
                    quad(a.d0, d.d0, a.d1, d.d1, f.U(a.s0), f.V(d.s0), f.U(a.s1), f.V(d.s1));
                });
            });
        }
    }
}
