// Drawing colour, clearing and the untextured shapes.
#include "gfx/Primitives.h"

#include <algorithm>
#include <cmath>

#include "core/Error.h"
#include "core/PageEntry.h"
#include "gfx/ColourHelpers.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/GraphicsMatrices.h"
#include "gfx/Surface.h"
#include "gfx/TexturePage.h"
#include "gfx/VertexBatch.h"

// Turns 2D shape calls into coloured vertices in the shared vertex batch, and keeps the drawing
// colour, alpha and circle tables that those calls read. Public functions settle the colours and
// pass coordinates to file-local helpers, which apply the offsets, reserve space with
// Graphics::AllocVerts and fill it in place. Hand-built primitives follow a fixed order instead:
// Begin picks type and texture, the vertex calls collect into g_primVerts, and End copies the lot
// into the batch. Clears flush the batch first, so shapes drawn earlier cannot land on top of the
// cleared target.
float CoordFixScaleX = 1.0f, CoordFixScaleY = 1.0f;
float GLCoordFixScaleY = 1.0f;

namespace {

// Written straight into batch memory, so field order and the 16-byte size must match
// kLayoutColour.
struct V16 {
    float x, y, z;
    uint32_t colour;
};
// The 24-byte counterpart for kLayoutTextured; the colour sits at the same offset as in V16.
struct V24 {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// A complete vertex colour with alpha in the top byte. Shapes without colour arguments use it
// directly, so setting either colour or alpha has to rebuild it.
uint32_t g_colour = 0xFFFFFFFFu;
uint32_t g_alpha = 255;

constexpr int kMaxPrecision = 64;
// Segments in a full circle: a multiple of 4 from 4 to 64 once GR_Draw_Circle_Precision has run.
// Ellipse and RoundRect take their vertex counts from it.
int g_precision = 0;
// Entries 0 to g_precision are in use. The last one repeats angle 0 as a full turn, so loops can
// read i + 1 without wrapping.
float g_cos[kMaxPrecision + 4], g_sin[kMaxPrecision + 4];

uint32_t WithAlpha(unsigned int colour) { return GR_Color_To_D3DColor(colour, g_alpha); }

// Offsets for shapes that move as a whole. With the starting scales, (10, 10) becomes (11, 11.01).
float PX(float x) { return x + CoordFixScaleX; }
float PY(float y) { return y + CoordFixScaleY + 0.01f * GLCoordFixScaleY; }

struct Box {
    float l, t, r, b;
};
// Sorts two opposite corners into left, top, right and bottom after adding the offset to x2 and y2
// alone. With a scale of 1, x from 10 to 20 gives l = 10 and r = 21.01. The offset stays with x2
// even when the corners come reversed: 20 to 10 gives l = 11 and r = 20.01.
Box BoxRule(float x1, float y1, float x2, float y2)
{
    const float fx = CoordFixScaleX, fy = CoordFixScaleY, g = 0.01f * GLCoordFixScaleY;
    Box k;
    k.l = std::min(x1, x2 + fx);
    k.r = std::max(x1, x2 + fx);
    k.t = std::min(y1, y2 + fy) + g;
    float b = std::max(y1, y2 + fy);
    // A far edge on a whole number is pushed out by a hundredth of the scale, so it does not fall
    // exactly on a pixel boundary; fractional edges stay put.
    if (k.r == std::floor(k.r)) k.r += 0.01f * fx;
    // Tested before g is added, because the nudge would make a whole bottom edge fractional and
    // hide this case. For y from 5 to 9 the box runs from 5.01 to 10.02.
    if (b == std::floor(b)) b += 0.01f * fy;
    k.b = b + g;
    return k;
}

// Both allocators pass a null texture. The caller must fill all n vertices, as the returned memory
// is what the batch will draw.
V16* Alloc16(int prim, int n) { return static_cast<V16*>(Graphics::AllocVerts(prim, nullptr, kLayoutColour, n)); }
V24* Alloc24(int prim, int n) { return static_cast<V24*>(Graphics::AllocVerts(prim, nullptr, kLayoutTextured, n)); }

// Texture coordinates of untextured shapes are left as the batch had them:
// any coordinate samples the white texel.
void Put(V24& v, float x, float y, uint32_t c) { v.x = x, v.y = y, v.z = g_DrawingDepth, v.colour = c; }

// Two triangles sharing the diagonal from top left to bottom right. The colours go clockwise from
// the top left, and the corners on the diagonal are written twice.
void FilledBox(const Box& k, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4)
{
    V24* v = Alloc24(PT_TRIANGLELIST, 6);
    Put(v[0], k.l, k.t, c1), Put(v[1], k.r, k.t, c2), Put(v[2], k.r, k.b, c3);
    Put(v[3], k.r, k.b, c3), Put(v[4], k.l, k.b, c4), Put(v[5], k.l, k.t, c1);
}

void OutlineBox(const Box& k, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4)
{
    V24* v = Alloc24(PT_LINESTRIP, 5);
    Put(v[0], k.l, k.t, c1), Put(v[1], k.r, k.t, c2), Put(v[2], k.r, k.b, c3), Put(v[3], k.l, k.b, c4);
    Put(v[4], k.l, k.t, c1);
    // The corners again, so that the strip's ends are lit whatever the
    // rasteriser's last-pixel rule.
    V24* p = Alloc24(PT_POINTLIST, 4);
    Put(p[0], k.l, k.t, c1), Put(p[1], k.r, k.t, c2), Put(p[2], k.r, k.b, c3), Put(p[3], k.l, k.b, c4);
}

// The outline is a strip of four points, with the first corner repeated to close it. Unlike a box,
// the three corners all get the same offset, so the shape moves without growing.
void Triangle(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2, uint32_t c3,
              bool outline)
{
    V24* v = Alloc24(outline ? PT_LINESTRIP : PT_TRIANGLELIST, outline ? 4 : 3);
    Put(v[0], PX(x1), PY(y1), c1), Put(v[1], PX(x2), PY(y2), c2), Put(v[2], PX(x3), PY(y3), c3);
    if (outline) Put(v[3], PX(x1), PY(y1), c1);
}

// Fits an ellipse inside the box with the given corners, in either order, since the radii are
// absolute half-differences. The offset goes on the centre, so the size is unaffected.
void Ellipse(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline)
{
    const float cx = (x1 + x2) / 2 + CoordFixScaleX, cy = (y1 + y2) / 2 + CoordFixScaleY;
    const float rx = std::fabs(x1 - x2) / 2, ry = std::fabs(y1 - y2) / 2;
    const int n = g_precision;
    const float z = g_DrawingDepth;
    if (outline) {
        V16* v = Alloc16(PT_LINESTRIP, n + 1);
        for (int i = 0; i <= n; ++i) v[i] = {cx + rx * g_cos[i], cy + ry * g_sin[i], z, edge};
        return;
    }
    // A fan written as separate triangles, each going from the centre to two neighbouring rim
    // points. At the starting precision of 24 this takes 72 vertices.
    V16* v = Alloc16(PT_TRIANGLELIST, 3 * n);
    for (int i = 0; i < n; ++i) {
        v[3 * i] = {cx, cy, z, centre};
        v[3 * i + 1] = {cx + rx * g_cos[i], cy + ry * g_sin[i], z, edge};
        v[3 * i + 2] = {cx + rx * g_cos[i + 1], cy + ry * g_sin[i + 1], z, edge};
    }
}

// Builds the centre and the rim in local arrays first, then emits either a line strip along the
// rim or a fan from the centre. cornerW and cornerH are full diameters, so the corner radius is
// half of each.
void RoundRect(float x1, float y1, float x2, float y2, float cornerW, float cornerH, uint32_t centre, uint32_t edge,
               bool outline)
{
    x1 += CoordFixScaleX, x2 += CoordFixScaleX, y1 += CoordFixScaleY, y2 += CoordFixScaleY;
    const float w = std::fabs(x2 - x1), h = std::fabs(y2 - y1);
    // A corner wider or taller than the box is cut to the box. When both reach their limit the arc
    // centres meet in the middle and the shape becomes an ellipse.
    const float cw = std::min(w, cornerW), ch = std::min(h, cornerH);
    const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    // Distance from the middle to the arc centres. For w = 100 and cw = 20, hx is 40 and the arc
    // adds its radius of 10, which reaches the edge at 50.
    const float hx = w / 2 - cw / 2, hy = h / 2 - ch / 2;
    const int n = g_precision, q = n / 4;
    // At most 64 + 6 points: small enough for the stack.
    float px[kMaxPrecision + 6], py[kMaxPrecision + 6];
    // Slot 0 is the centre, slots 1 to n + 4 are the rim, and slot n + 5 repeats the first rim
    // point.
    int k = 0;
    px[k] = cx, py[k++] = cy;
    // Quarter arcs going round from bottom right. Both end angles belong to an arc, so each gives
    // q + 1 points, n + 4 in total, and the straight sides appear between one arc's last point and
    // the next one's first. This relies on n being a multiple of 4.
    const struct {
        int from, to;
        float ax, ay;
    } arcs[4] = {{0, q, cx + hx, cy + hy}, {q, n / 2, cx - hx, cy + hy}, {n / 2, 3 * q, cx - hx, cy - hy},
                 {3 * q, n, cx + hx, cy - hy}};
    for (const auto& a : arcs)
        for (int i = a.from; i <= a.to; ++i) px[k] = a.ax + g_cos[i] * cw / 2, py[k++] = a.ay + g_sin[i] * ch / 2;
    px[k] = px[1], py[k++] = py[1];
    const float z = g_DrawingDepth;
    if (outline) {
        // Starts at slot 1 to leave the centre out, and ends on the repeated point, which closes
        // the loop.
        V24* v = Alloc24(PT_LINESTRIP, n + 5);
        for (int i = 0; i < n + 5; ++i) v[i] = {px[i + 1], py[i + 1], z, edge, 0, 0};
        return;
    }
    V24* v = Alloc24(PT_TRIANGLELIST, 3 * (n + 4));
    for (int i = 1; i <= n + 4; ++i) {
        V24* t = v + 3 * (i - 1);
        t[0] = {px[0], py[0], z, centre, 0, 0};
        t[1] = {px[i], py[i], z, edge, 0, 0};
        t[2] = {px[i + 1], py[i + 1], z, edge, 0, 0};
    }
}

// Sorting has to come before the nudge, so that the hundredth is added to the right and bottom
// edges and not to the left or top.
void SortedRoundRect(float x1, float y1, float x2, float y2, float cw, float ch, uint32_t centre, uint32_t edge,
                     bool outline)
{
    if (x2 < x1) std::swap(x1, x2);
    if (y2 < y1) std::swap(y1, y2);
    if (x2 == std::floor(x2)) x2 += 0.01f * CoordFixScaleX;
    if (y2 == std::floor(y2)) y2 += 0.01f * CoordFixScaleY;
    RoundRect(x1, y1, x2, y2, cw, ch, centre, edge, outline);
}

// A line as a quad of the given width, centred on the line and cut square at its ends, with c1 at
// the start and c2 at the finish.
void WideLine(float x1, float y1, float x2, float y2, float width, uint32_t c1, uint32_t c2)
{
    const float len = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
    // Points that coincide have no direction to widen along, and the division by len below would
    // fail. NaN or infinite coordinates are dropped here as well.
    if (len == 0 || !std::isfinite(len)) return;
    x1 = PX(x1), y1 = PY(y1), x2 = PX(x2), y2 = PY(y2);
    // (-ox, oy) is the line's perpendicular scaled to half the width. From (0, 0) to (10, 0) with
    // width 4, ox = 0 and oy = 2, so the quad reaches 2 units to either side.
    const float h = width / 2, ox = h * (y2 - y1) / len, oy = h * (x2 - x1) / len;
    const float z = g_DrawingDepth;
    V16* v = Alloc16(PT_TRIANGLELIST, 6);
    v[0] = {x1 - ox, y1 + oy, z, c1};
    v[1] = {x2 - ox, y2 + oy, z, c2};
    v[2] = {x2 + ox, y2 - oy, z, c2};
    v[3] = {x2 + ox, y2 - oy, z, c2};
    v[4] = {x1 + ox, y1 - oy, z, c1};
    v[5] = {x1 - ox, y1 + oy, z, c1};
}

// The builder.
int g_primType = 0;
int g_primTexture = -1;
// Set when the texture came as a page entry. MapU and MapV read through it for later vertices, so
// the entry has to stay alive until they have been added.
const QXTPageEntry* g_primEntry = nullptr;
float g_pageWidth = 1, g_pageHeight = 1;
V24 g_primVerts[kMaxPrimitiveVertices];
int g_primCount = 0;

// Depth is taken when the vertex is added, not at End, so it may change within one primitive.
// Positions are stored as given, without PX and PY.
void AddVertex(float x, float y, uint32_t colour, float u, float v)
{
    // Vertices past the limit are dropped silently and End draws those that fitted.
    if (g_primCount >= kMaxPrimitiveVertices) return;
    g_primVerts[g_primCount++] = {x, y, g_DrawingDepth, colour, u, v};
}

// Turns 0..1 across the entry into 0..1 across its whole page. With x = 64, CropWidth = 32 and a
// page 256 wide, u = 0.5 gives 80 / 256 = 0.3125. Without an entry, u passes through.
float MapU(float u) { return g_primEntry ? (g_primEntry->x + u * g_primEntry->CropWidth) / g_pageWidth : u; }
float MapV(float v) { return g_primEntry ? (g_primEntry->y + v * g_primEntry->CropHeight) / g_pageHeight : v; }

} // namespace

uint32_t QXQBL_draw_set_colour(int colour)
{
    // The top byte of the argument is discarded; alpha comes from the last value set, so changing
    // colour keeps the transparency.
    g_colour = g_alpha << 24 | (static_cast<uint32_t>(colour) & 0xFFFFFFu);
    return g_colour;
}

void QXQBL_draw_set_alpha(float alpha)
{
    g_alpha = ConvertAlpha(alpha);
    g_colour = GR_D3DColor_Change_Alpha(g_colour, g_alpha);
}

uint32_t GR_Draw_Get_Color() { return g_colour; }
float GR_Draw_Get_Alpha() { return static_cast<float>(g_alpha) / 255.0f; }

// Red goes in the low byte: (255, 128, 0) gives 0x0080FF. Components keep their low 8 bits, so 256
// wraps to 0 instead of saturating.
uint32_t GR_Draw_Create_Color(int red, int green, int blue)
{
    return (static_cast<uint32_t>(blue) & 0xFFu) << 16 | (static_cast<uint32_t>(green) & 0xFFu) << 8 |
           (static_cast<uint32_t>(red) & 0xFFu);
}

void GR_Draw_Reset_Colour(uint32_t word)
{
    g_colour = word;
    g_alpha = 255;
}

// White is cached by alpha in its own arrays; other colours are rebuilt in one shared array on
// each call.
const uint32_t* Graphics::GetColourArray(unsigned int colour, float alpha)
{
    static uint32_t white[2][4];
    static float whiteAlpha = -1.0f;
    static uint32_t shared[4];
    const uint32_t a = ConvertAlpha(alpha);
    // With mark set, the lowest bits of red (bit 0) and blue (bit 16) carry the corner number: 00,
    // 01, 10 and 11 in array order, blue bit first. White becomes FEFFFE, FEFFFF, FFFFFE and
    // FFFFFF, a change too small to see.
    auto build = [a](uint32_t out[4], uint32_t rgb, bool mark) {
        const uint32_t w = a << 24 | (rgb & 0xFFFFFFu);
        out[0] = out[1] = out[2] = out[3] = w;
        if (!mark) return;
        out[0] &= ~0x10001u;
        out[1] = (out[1] & ~0x10000u) | 1u;
        out[2] = (out[2] & ~1u) | 0x10000u;
        out[3] |= 0x10001u;
    };
    if ((colour & 0xFFFFFFu) == 0xFFFFFFu) {
        // The negated comparison also rebuilds when alpha is NaN. The tolerance is far below one
        // alpha step of 1/255. Both variants are built together, so g_MarkVerts can change without
        // making the cache stale.
        if (std::isnan(whiteAlpha) || !(std::fabs(alpha - whiteAlpha) <= 0.0001f)) {
            build(white[0], colour, false);
            build(white[1], colour, true);
            whiteAlpha = alpha;
        }
        return white[g_MarkVerts ? 1 : 0];
    }
    build(shared, colour, g_MarkVerts);
    return shared;
}

void GR_Draw_Circle_Precision(int precision)
{
    // Rounds down to a multiple of 4, which RoundRect needs for its quarter arcs, and stays within
    // the tables: 3 gives 4, 30 gives 28 and 100 gives 64.
    const int p = precision < 5 ? 4 : std::min(precision, kMaxPrecision) / 4 * 4;
    g_precision = p;
    for (int i = 0; i <= p; ++i) {
        const float a = 2.0f * static_cast<float>(M_PI) * static_cast<float>(i) / static_cast<float>(p);
        g_cos[i] = std::cos(a), g_sin[i] = std::sin(a);
    }
}

int GR_Draw_Get_Circle_Precision() { return g_precision; }

void INITIALIZE_Graphics_Draw() { GR_Draw_Circle_Precision(24); }

namespace {
// Tables ready before anything draws, whatever the start-up order.
const bool g_tablesReady = (INITIALIZE_Graphics_Draw(), true);
} // namespace

void GR_Draw_Clear_Ext(bool clearColour, unsigned int colour, bool clearDepth, float depth, bool clearStencil,
                       int stencil)
{
    uint32_t flags = 0;
    if (clearColour) flags |= Graphics::CLEAR_COLOUR;
    if (clearDepth) flags |= Graphics::CLEAR_DEPTH;
    if (clearStencil) flags |= Graphics::CLEAR_STENCIL;
    // Runs even when nothing is to be cleared, so a call with no flags still sends the queued
    // shapes.
    Graphics::Flush();
    if (flags) Graphics::Clear(colour, depth, stencil, flags);
}

void GR_Draw_Clear(unsigned int colour)
{
    // The queued shapes belong to the current viewport and must be drawn before it is widened.
    Graphics::Flush();
    int saved[4];
    const bool widened = GR_Surface_WidenViewPortForClear(saved);
    GR_Draw_Clear_Ext(true, colour, true, 1.0f, true, 0);
    // saved is used only if the viewport was widened; otherwise there is nothing to put back.
    if (widened) GR_D3D_Set_View_Port(saved[0], saved[1], saved[2], saved[3]);
}
// The alpha is ORed in, so the colour's top byte must be 0 for it to come through exactly.
void GR_Draw_Clear_Alpha(unsigned int colour, float alpha) { GR_Draw_Clear(colour | ConvertAlpha(alpha) << 24); }
void GR_Draw_Clear_Depth(float depth) { GR_Draw_Clear_Ext(false, 0, true, depth, false, 0); }
void GR_Draw_Clear_Stencil(int stencil) { GR_Draw_Clear_Ext(false, 0, false, 0, true, stencil); }

void QXQBL_draw_point(float x, float y)
{
    Alloc16(PT_POINTLIST, 1)[0] = {PX(x), PY(y), g_DrawingDepth, g_colour};
}

void QXQBL_draw_point_ext(float x, float y, unsigned int colour)
{
    Alloc16(PT_POINTLIST, 1)[0] = {PX(x), PY(y), g_DrawingDepth, WithAlpha(colour)};
}

void GR_Draw_Line_Ext(float x1, float y1, float x2, float y2, unsigned int c1, unsigned int c2)
{
    V16* v = Alloc16(PT_LINELIST, 2);
    v[0] = {PX(x1), PY(y1), g_DrawingDepth, WithAlpha(c1)};
    v[1] = {PX(x2), PY(y2), g_DrawingDepth, WithAlpha(c2)};
}

void GR_Draw_Line(float x1, float y1, float x2, float y2) { GR_Draw_Line_Ext(x1, y1, x2, y2, g_colour, g_colour); }

void GR_Draw_Line_Width(float x1, float y1, float x2, float y2, float width)
{
    WideLine(x1, y1, x2, y2, width, g_colour, g_colour);
}

void GR_Draw_Line_Width_Ext(float x1, float y1, float x2, float y2, float width, unsigned int c1, unsigned int c2)
{
    WideLine(x1, y1, x2, y2, width, WithAlpha(c1), WithAlpha(c2));
}

void GR_Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline)
{
    Triangle(x1, y1, x2, y2, x3, y3, g_colour, g_colour, g_colour, outline);
}

void GR_Draw_Triangle_Ext(float x1, float y1, float x2, float y2, float x3, float y3, unsigned int c1,
                          unsigned int c2, unsigned int c3, bool outline)
{
    Triangle(x1, y1, x2, y2, x3, y3, WithAlpha(c1), WithAlpha(c2), WithAlpha(c3), outline);
}

// Colours go clockwise from the top left of the sorted box, so c1 lands on the smallest x and y
// even if the caller gave the corners reversed.
void GR_Draw_Rectangle_Ext(float x1, float y1, float x2, float y2, unsigned int c1, unsigned int c2,
                           unsigned int c3, unsigned int c4, bool outline)
{
    const Box k = BoxRule(x1, y1, x2, y2);
    if (outline)
        OutlineBox(k, WithAlpha(c1), WithAlpha(c2), WithAlpha(c3), WithAlpha(c4));
    else
        FilledBox(k, WithAlpha(c1), WithAlpha(c2), WithAlpha(c3), WithAlpha(c4));
}

void QXQBL_draw_rectangle(float x1, float y1, float x2, float y2, bool outline)
{
    GR_Draw_Rectangle_Ext(x1, y1, x2, y2, g_colour, g_colour, g_colour, g_colour, outline);
}

void GR_Draw_Circle(float x, float y, float r, bool outline)
{
    Ellipse(x - r, y - r, x + r, y + r, g_colour, g_colour, outline);
}

void GR_Draw_Circle_Ext(float x, float y, float r, unsigned int centre, unsigned int edge, bool outline)
{
    Ellipse(x - r, y - r, x + r, y + r, WithAlpha(centre), WithAlpha(edge), outline);
}

void GR_Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline)
{
    Ellipse(x1, y1, x2, y2, g_colour, g_colour, outline);
}

void GR_Draw_Ellipse_Ext(float x1, float y1, float x2, float y2, unsigned int centre, unsigned int edge, bool outline)
{
    Ellipse(x1, y1, x2, y2, WithAlpha(centre), WithAlpha(edge), outline);
}

void GR_Draw_RoundRect(float x1, float y1, float x2, float y2, float cornerW, float cornerH, bool outline)
{
    SortedRoundRect(x1, y1, x2, y2, cornerW, cornerH, g_colour, g_colour, outline);
}

void GR_Draw_RoundRect_Ext(float x1, float y1, float x2, float y2, float cornerW, float cornerH, unsigned int centre,
                           unsigned int edge, bool outline)
{
    SortedRoundRect(x1, y1, x2, y2, cornerW, cornerH, WithAlpha(centre), WithAlpha(edge), outline);
}

void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float size)
{
    const float dx = x2 - x1, dy = y2 - y1, len = std::sqrt(dx * dx + dy * dy);
    if (len == 0 || !std::isfinite(len)) return;
    GR_Draw_Line(x1, y1, x2, y2);
    // The head is never longer than the shaft. From (0, 0) to (30, 0) with size 12, its base is at
    // (18, 0) and its corners are at (18, 4) and (18, -4): a third of the length to either side.
    const float s = std::min(size, len);
    const float bx = x2 - dx * s / len, by = y2 - dy * s / len;
    const float px = dy * s / len / 3, py = dx * s / len / 3;
    Triangle(bx - px, by + py, x2, y2, bx + px, by - py, g_colour, g_colour, g_colour, false);
}

// Two triangles split the rectangle along its diagonal into a top-left and a bottom-right half,
// and swapping their shades makes the button look pressed. The face must come last, as it covers
// all but the rim.
void GR_Draw_Button(float x1, float y1, float x2, float y2, bool raised)
{
    const uint32_t light = WithAlpha(0xFFFFFF), dark = WithAlpha(0x808080);
    const uint32_t first = raised ? light : dark, second = raised ? dark : light;
    Triangle(x1, y1, x2, y1, x1, y2, first, first, first, false);
    Triangle(x1, y2, x2, y1, x2, y2, second, second, second, false);
    FilledBox(BoxRule(x1 + 2, y1 + 2, x2 - 2, y2 - 2), g_colour, g_colour, g_colour, g_colour);
}

void GR_Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, unsigned int back, unsigned int c1,
                       unsigned int c2, unsigned int c3, int direction, bool showBack, bool showBorder)
{
    const uint32_t black = WithAlpha(0);
    if (showBack) {
        const uint32_t b = WithAlpha(back);
        FilledBox(BoxRule(x1, y1, x2, y2), b, b, b, b);
        if (showBorder) OutlineBox(BoxRule(x1, y1, x2, y2), black, black, black, black);
    }
    amount = std::clamp(amount, 0.0f, 100.0f);
    // Background and its border are already queued, so an empty bar still shows them. The negated
    // test also stops a NaN, which clamp lets through.
    if (!(amount > 0)) return;
    const float m = amount / 100;
    // Moves one edge so that the bar grows away from the opposite side. For x from 0 to 200 at
    // amount 25, the default fills 0 to 50 and direction 1 fills 150 to 200.
    switch (direction) {
    case 1: x1 = x2 - m * (x2 - x1); break;
    case 2: y2 = y1 + m * (y2 - y1); break;
    case 3: y1 = y2 - m * (y2 - y1); break;
    default: x2 = x1 + m * (x2 - x1); break;
    }
    // Two blends meeting at 50: an amount of 25 mixes c1 and c2 at 0.5, and 75 mixes c2 and c3 at
    // 0.5.
    const uint32_t mixed =
        amount > 50 ? GR_Color_Merge(c2, c3, (amount - 50) / 50) : GR_Color_Merge(c1, c2, amount / 50);
    const uint32_t c = WithAlpha(mixed);
    FilledBox(BoxRule(x1, y1, x2, y2), c, c, c, c);
    if (showBorder) OutlineBox(BoxRule(x1, y1, x2, y2), black, black, black, black);
}

bool GR_Draw_Primitive_Begin(int type, long texture)
{
    // Everything is reset before the texture is checked, so a refused Begin leaves no vertices or
    // texture from the primitive before it.
    g_primCount = 0;
    g_primType = type;
    g_primEntry = nullptr;
    g_primTexture = -1;
    if (texture == -1) return true;
    // One argument carries two kinds of value: 0 to 16384 is taken as a texture id, anything else
    // but -1 as an entry's address.
    if (texture >= 0 && texture <= 16384) {
        if (GR_Texture_Exists(static_cast<int>(texture), false, false, false, true)) {
            g_primTexture = static_cast<int>(texture);
            return true;
        }
    } else {
        // Only an entry handed to game code is read: any other number is
        // not an address to follow.
        const auto* e = reinterpret_cast<const QXTPageEntry*>(static_cast<uintptr_t>(texture));
        if (TPE_IsRegistered(e)) {
            RTexture* s = GR_Texture_Get(e->tp, false, false, false, true);
            // The page sizes become divisors in MapU and MapV, so zero must be ruled out here.
            if (s && s->textureWidth > 0 && s->textureHeight > 0) {
                g_primEntry = e;
                g_primTexture = e->tp;
                g_pageWidth = s->textureWidth, g_pageHeight = s->textureHeight;
                return true;
            }
        }
    }
    g_primType = 0;
    QXError("Illegal texture supplied.");
    return false;
}

void GR_Draw_Vertex(float x, float y) { AddVertex(x, y, g_colour, 0, 0); }

void GR_Draw_Vertex_Color(float x, float y, unsigned int colour, float alpha)
{
    AddVertex(x, y, ConvertAlpha(alpha) << 24 | (colour & 0xFFFFFFu), 0, 0);
}

void GR_Draw_Vertex_Texture(float x, float y, float u, float v) { AddVertex(x, y, g_colour, MapU(u), MapV(v)); }

void GR_Draw_Vertex_Texture_Color(float x, float y, float u, float v, unsigned int colour, float alpha)
{
    AddVertex(x, y, ConvertAlpha(alpha) << 24 | (colour & 0xFFFFFFu), MapU(u), MapV(v));
}

void GR_Draw_Primitive_End()
{
    const int n = g_primCount;
    int prims = 0;
    // prims just decides whether there is enough for one primitive: a strip of one point gives 0
    // and a fan of two gives 0, and both are skipped. The batch is given the vertex count n.
    switch (g_primType) {
    case PT_POINTLIST: prims = n; break;
    case PT_LINELIST: prims = n / 2; break;
    case PT_LINESTRIP: prims = n - 1; break;
    case PT_TRIANGLELIST: prims = n / 3; break;
    case PT_TRIANGLESTRIP:
    case PT_TRIANGLEFAN: prims = n - 2; break;
    default: return;
    }
    if (prims <= 0) return;
    // The texture is looked up again from its id at this point; if none is found, the primitive is
    // drawn with a null texture like the plain shapes.
    void* texture = nullptr;
    if (g_primTexture >= 0) {
        RTexture* s = GR_Texture_Get(g_primTexture, false, false, false, true);
        if (s) texture = s->texture;
    }
    auto* v = static_cast<V24*>(Graphics::AllocVerts(g_primType, texture, kLayoutTextured, n));
    // The collected vertices stay in place until the next Begin, so a second End would submit them
    // again.
    std::copy(g_primVerts, g_primVerts + n, v);
}
