// Nine-slice drawing: the four insets cut a frame into a 3 x 3 grid whose
// corners keep their pixel size while the edges and the centre fill the rest
// of the drawn rectangle, stretched or tiled by their tile modes.
#include <algorithm>
#include <cmath>
#include <cstring>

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

// The three cells along one axis: source lines s[0..3] in frame pixels and
// the drawn lines d[0..3] of the figure.
struct Axis {
    float s[4];
    float d[4];
};

// size: the frame's width (height); lo, hi: its insets; drawn: the absolute
// drawn size. With clamp, the source lines are held inside the content box
// [contentStart, contentEnd] first and the drawn lines follow them, so that
// borders trimmed off the frame stay where they would have been.
Axis Cut(float size, float lo, float hi, float drawn, bool clamp, float contentStart, float contentEnd)
{
    const float first = std::min(drawn, lo);
    const float last = drawn < lo ? 0.0f : (drawn < lo + hi ? drawn - lo : hi);
    const float middle = size - lo - hi;
    // Insets that fill the frame leave no centre to scale.
    const float scale = drawn < lo + hi || middle <= 0.0f ? 0.0f : (drawn - lo - hi) / middle;
    Axis a{{0.0f, first, first + middle, first + middle + last}, {}};
    if (clamp) {
        for (float& line : a.s) {
            if (contentStart > 0.0f) line = std::max(line, contentStart);
            if (contentEnd < size) line = std::min(line, contentEnd);
        }
    }
    a.d[0] = a.s[0];
    a.d[1] = a.s[1];
    a.d[2] = a.s[1] + (a.s[2] - a.s[1]) * scale;
    a.d[3] = a.d[2] + (a.s[3] - a.s[2]);
    return a;
}

// One strip of a cell along an axis: drawn from d0 to d1, showing source
// s0 to s1 (s0 > s1 when mirrored).
struct Strip {
    float d0, d1, s0, s1;
};

// How many copies of the slice a cell along one axis takes in a mode.
double Copies(float s0, float s1, float d0, float d1, int mode)
{
    if (s1 <= s0) return 0.0;
    if (mode != NineSlice_Repeat && mode != NineSlice_Mirror) return 1.0;
    return std::ceil(double(d1 - d0) / double(s1 - s0));
}

// The most quads one tiled cell may take: a figure drawn vastly larger than
// its frame asks for more copies than any screen shows, and its tiled cells
// are left empty rather than keep the frame from ending.
constexpr double kMaxCellQuads = 1 << 20;

// The strips of one cell along one axis for a tile mode: source [s0, s1),
// drawn [d0, d1), content [c0, c1). The caller has bounded the copies.
template <typename Emit>
void Strips(float s0, float s1, float d0, float d1, float c0, float c1, int mode, Emit emit)
{
    if (s1 <= s0 || s1 <= c0 || s0 >= c1) return;
    const float size = s1 - s0;
    const float insetStart = std::max(0.0f, c0 - s0), insetEnd = std::max(0.0f, s1 - c1);
    if (mode == NineSlice_Stretch) {
        const float k = (d1 - d0) / size;
        emit(Strip{d0 + insetStart * k, d1 - insetEnd * k, s0 + insetStart, s1 - insetEnd});
        return;
    }
    const int copies = int(Copies(s0, s1, d0, d1, mode));
    for (int i = 0; i < copies; ++i) {
        const float at = d0 + float(i) * size;
        if (at >= d1) break;
        const bool mirrored = mode == NineSlice_Mirror && (i & 1);
        Strip strip = mirrored ? Strip{at + insetEnd, at + size - insetStart, s1 - insetEnd, s0 + insetStart}
                               : Strip{at + insetStart, at + size - insetEnd, s0 + insetStart, s1 - insetEnd};
        if (strip.d1 > d1) {
            strip.s1 = strip.s0 + (strip.s1 - strip.s0) * (d1 - strip.d0) / (strip.d1 - strip.d0);
            strip.d1 = d1;
        }
        if (strip.d1 > strip.d0) emit(strip);
    }
}

// Quads of one figure: placement, colour and texture coordinates, gathered
// into the batch a run at a time.
class Figure {
public:
    Figure(Texture* texture, float x, float y, float sx, float sy, float ox, float oy, float angle, uint32_t colour)
        : m_texture(texture), m_x(x), m_y(y), m_sx(sx), m_sy(sy), m_ox(ox), m_oy(oy), m_colour(colour)
    {
        if (angle != 0.0f) {
            const double radians = double(angle) * 3.1415927 / 180.0;
            m_ca = float(std::cos(radians));
            m_sa = float(std::sin(radians));
        }
        // Mirrored on one axis only, the triangles run the other way round
        // so that they keep their facing on screen.
        m_order = (sx < 0.0f) != (sy < 0.0f) ? kBackward : kForward;
    }
    ~Figure() { Flush(); }

    // Drawn corners (x0, y0)-(x1, y1) in figure pixels, texture corners
    // (u0, v0)-(u1, v1).
    void Quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1)
    {
        if (m_count + 6 > kRun) Flush();
        const float gx[4] = {x0, x1, x1, x0}, gy[4] = {y0, y0, y1, y1};
        const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
        for (int i = 0; i < 6; ++i) {
            const int k = m_order[i];
            const float qx = m_sx * gx[k] - m_ox, qy = m_sy * gy[k] - m_oy;
            m_run[m_count++] = {m_x + qx * m_ca + qy * m_sa, m_y - qx * m_sa + qy * m_ca, g_DrawingDepth, m_colour,
                                us[k], vs[k]};
        }
    }

private:
    static constexpr int kRun = 54;
    static constexpr int kForward[6] = {0, 1, 2, 2, 3, 0}, kBackward[6] = {0, 2, 1, 2, 0, 3};

    void Flush()
    {
        if (m_count == 0) return;
        void* out = Graphics::AllocVerts(PT_TRIANGLELIST, m_texture, kLayoutTextured, m_count);
        std::memcpy(out, m_run, sizeof(Vertex) * size_t(m_count));
        m_count = 0;
    }

    Texture* m_texture;
    float m_x, m_y, m_sx, m_sy, m_ox, m_oy;
    float m_ca = 1.0f, m_sa = 0.0f;
    uint32_t m_colour;
    const int* m_order;
    Vertex m_run[kRun];
    int m_count = 0;
};

} // namespace

void NineSlice_Draw(const CNineSliceData& slices, float x, float y, float width, float height, float angle,
                    unsigned int colour, float alpha, int frame, const CSprite* sprite, bool ignoreOrigin)
{
    if (!sprite || sprite->m_type != SPRITE_BITMAP || sprite->m_numFrames < 1) return;
    frame = Sprite_FrameOf(float(frame), sprite->m_numFrames);
    const float fw = float(sprite->m_width), fh = float(sprite->m_height);
    if (fw <= 0.0f || fh <= 0.0f || !std::isfinite(width) || !std::isfinite(height)) return;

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
    const float ox = ignoreOrigin ? 0.0f : sx * aw / fw * float(sprite->m_xOrigin);
    const float oy = ignoreOrigin ? 0.0f : sy * ah / fh * float(sprite->m_yOrigin);
    // Clamped before the conversion: a NaN or huge alpha has no integer.
    const float a = alpha * 255.0f;
    const uint32_t word = uint32_t(a > 0.0f ? std::min(a, 255.0f) : 0.0f) << 24 | (colour & 0xFFFFFFu);
    auto u = [&](float f) { return texture->texelWidth * (px + (f - cx) * pw / cw); };
    auto v = [&](float f) { return texture->texelHeight * (py + (f - cy) * ph / ch); };
    Figure figure(texture->texture, x, y, sx, sy, ox, oy, angle, word);

    const int32_t* modes = slices.m_tileMode;
    const bool tiled = std::any_of(modes, modes + 5, [](int32_t m) { return m != NineSlice_Stretch; });
    const Axis h = Cut(fw, float(slices.m_left), float(slices.m_right), aw, !tiled, cx, cx + cw);
    const Axis w = Cut(fh, float(slices.m_top), float(slices.m_bottom), ah, !tiled, cy, cy + ch);
    if (!tiled) {
        // All nine cells stretched: 54 vertices, empty cells included.
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                figure.Quad(h.d[col], w.d[row], h.d[col + 1], w.d[row + 1], u(h.s[col]), v(w.s[row]),
                            u(h.s[col + 1]), v(w.s[row + 1]));
        return;
    }
    // Tile mode of each cell, rows top to bottom: the corners stretch; the
    // edges and the centre take theirs (left, top, right, bottom, centre).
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
            Strips(h.s[col], h.s[col + 1], h.d[col], h.d[col + 1], cx, cx + cw, m, [&](const Strip& across) {
                Strips(w.s[row], w.s[row + 1], w.d[row], w.d[row + 1], cy, cy + ch, m, [&](const Strip& down) {
                    figure.Quad(across.d0, down.d0, across.d1, down.d1, u(across.s0), v(down.s0), u(across.s1),
                                v(down.s1));
                });
            });
        }
    }
}
