/*
 * Turns tilemap cells into textured quads, for a whole element or for one cell word. Both entry
 * points first check the tileset, then have its texture measured into a TilemapParams, whose
 * direct flag picks the path. On the direct path texture corners are computed per tile and quads
 * are written into vertices reserved from Graphics; on the other each cell goes to the tileset's
 * own drawer. The two paths must agree on what mirror, flip and rotate mean, so a change to the
 * orientation code of one needs the same change in the other.
 */
#include "room/TilemapDraw.h"

#include <algorithm>
#include <cmath>

#include "gfx/GraphicsMatrices.h"
#include "gfx/Primitives.h"
#include "gfx/TexturePage.h"
#include "gfx/VertexBatch.h"
#include "room/Layer.h"
#include "room/LayerElements.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "sprite/Tileset.h"
#include "sprite/TilesetTable.h"

namespace {

// Written straight into the memory AllocVerts returns for kLayoutTextured, so the order and size
// of the fields must match that layout.
struct Vertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

constexpr uint32_t kOpaqueWhite = 0xFFFFFFFF;

// The end column and row are exclusive. Either may come out at or below the first when nothing is
// in sight, which callers must check before using Cells().
struct Area {
    int firstColumn, firstRow, endColumn, endRow;
    // Widened before the multiplication, so that a large map can't overflow an int.
    int64_t Cells() const { return int64_t(endColumn - firstColumn) * (endRow - firstRow); }
};

// The cells the drawn area touches, one more column and row at the far
// edges for the part of a cell that starts before them.
Area VisibleCells(const tagQXRECT* rect, float baseX, float baseY, int tw, int th, int width, int height)
{
    Area a{0, 0, width, height};
    if (!rect || g_IgnoreSpriteCull) return a;
    const float bx0 = std::trunc(baseX), by0 = std::trunc(baseY);
    // Clamped while still a double, because converting an out-of-range value to int is undefined.
    auto cell = [](float v, int size) {
        const double q = std::trunc(double(v) / size);
        return int(std::clamp(q, double(INT32_MIN), double(INT32_MAX)));
    };
    a.firstColumn = std::max(cell(rect->left - bx0, tw), 0);
    a.firstRow = std::max(cell(rect->top - by0, th), 0);
    // With 16-wide tiles and the map at 0, a right edge of 100 gives 116 / 16, cut to 7, so column
    // 6 (96 to 112) is the last one drawn. A right edge of -40 gives -1, which leaves the area
    // empty.
    a.endColumn = std::min(cell(rect->right - bx0 + float(tw), tw), width);
    a.endRow = std::min(cell(rect->bottom - by0 + float(th), th), height);
    return a;
}

// Texture coordinates of tile t's four corners: top-left, top-right,
// bottom-left, bottom-right. Rotation turns the mirrored and flipped corners.
void TileCorners(const TilemapParams& p, int columns, uint32_t t, uint32_t cell, float u[4], float v[4])
{
    // With 8 images a row, tile 10 lies in column 2 of row 1.
    const uint32_t column = t % uint32_t(columns), row = t / uint32_t(columns);
    float l = p.uStart + float(column) * p.strideU, top = p.vStart + float(row) * p.strideV;
    float r = l + p.tileU, b = top + p.tileV;
    if (cell & kTileMirror) std::swap(l, r);
    if (cell & kTileFlip) std::swap(top, b);
    // The cell's top-left shows the image's bottom-left and its top-right the image's top-left,
    // which is a quarter turn clockwise. The swaps above come first, so the turn acts on the
    // mirrored and flipped image.
    if (cell & kTileRotate) {
        const float us[4] = {l, l, r, r}, vs[4] = {b, top, b, top};
        std::copy_n(us, 4, u), std::copy_n(vs, 4, v);
    } else {
        const float us[4] = {l, r, l, r}, vs[4] = {top, top, b, b};
        std::copy_n(us, 4, u), std::copy_n(vs, 4, v);
    }
}

// Two triangles (top-left, top-right, bottom-left) and (bottom-left,
// top-right, bottom-right); colours top-left, top-right, bottom-right,
// bottom-left.
void WriteQuad(Vertex* out, float x0, float y0, float x1, float y1, float z, const float u[4], const float v[4],
               const uint32_t colours[4])
{
    const float xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
    // Colours arrive going round the quad but corners are numbered row by row, so the last two
    // change places.
    const uint32_t cs[4] = {colours[0], colours[1], colours[3], colours[2]};
    const int order[6] = {0, 1, 2, 2, 1, 3};
    for (int i = 0; i < 6; ++i) {
        const int k = order[i];
        out[i] = {xs[k], ys[k], z, cs[k], u[k], v[k]};
    }
}

// A cell through the tileset's drawer: the tile's rectangle of the unpacked
// image, mirrored, flipped and turned about the cell.
void DrawGeneralCell(const CTileset& ts, const TilemapParams& p, uint32_t t, uint32_t cell, float x, float y,
                     int colour, float alpha)
{
    const int tw = ts.tileWidth, th = ts.tileHeight;
    const uint32_t column = t % uint32_t(ts.tileColumns), row = t / uint32_t(ts.tileColumns);
    const float sw = p.scaleX * float(tw), sh = p.scaleY * float(th);
    const float bxs = p.scaleX * float(ts.tileBorderX), bys = p.scaleY * float(ts.tileBorderY);
    // Each image has a border on both sides. With 16-wide tiles, a border of 2 and a scale of 0.5,
    // sw is 8 and bxs is 1, so column 3 starts at 3 * 10 + 1 = 31.
    const float srcX = float(column) * (2 * bxs + sw) + bxs, srcY = float(row) * (2 * bys + sh) + bys;
    const float sx = (cell & kTileMirror) ? -1.0f : 1.0f, sy = (cell & kTileFlip) ? -1.0f : 1.0f;
    const bool rotate = (cell & kTileRotate) != 0;
    // A negative scale or a turn makes the image grow away from its origin, so the origin moves to
    // the corner from which it covers the cell again. A mirrored 16-wide tile starts at x + 16 and
    // runs left; a plain rotated one starts at the top-right corner and runs down and left.
    const float ox = rotate ? float(th) / 2 * (1 + sy) : float(tw) / 2 * (1 - sx);
    const float oy = rotate ? float(tw) / 2 * (1 - sx) : float(th) / 2 * (1 - sy);
    // Dividing by the page scale brings the source rectangle back to full tile size: 8 page pixels
    // at a scale of 0.5 are drawn twice as large, 16 wide.
    ts.DrawGeneral(srcX, srcY, sw, sh, x + ox, y + oy, sx / p.scaleX, sy / p.scaleY, rotate ? -90.0f : 0.0f, colour,
                   colour, colour, colour, alpha);
}

// The tile size and the column count are divisors further on, so a zero in any of them must stop
// here.
bool Drawable(const CTileset* ts) { return ts && ts->tileWidth > 0 && ts->tileHeight > 0 && ts->tileColumns > 0; }

} // namespace

bool CalcLayerTilemapParams(const CTileset* ts, TilemapParams& out)
{
    // Reset first, so that a false return leaves no texture from an earlier use.
    out = TilemapParams{};
    if (!ts) return false;
    if (!ts->pageEntry) {
        if (ts->texture < 0 || !GR_Texture_Exists(ts->texture, false, false, false, true)) return false;
        const RTexture* rt = GR_Texture_Get(ts->texture, false, false, false, true);
        if (!rt) return false;
        out.texture = rt->texture;
        out.tileU = rt->texelWidth * float(ts->tileWidth);
        out.tileV = rt->texelHeight * float(ts->tileHeight);
        out.uStart = rt->texelWidth * float(ts->tileBorderX);
        out.vStart = rt->texelHeight * float(ts->tileBorderY);
        // A step spans one tile and the borders on both its sides. With a texel of 1/256, 16-wide
        // tiles and a border of 2, tileU is 16/256, uStart 2/256 and strideU 20/256.
        out.strideU = 2 * out.uStart + out.tileU;
        out.strideV = 2 * out.vStart + out.tileV;
        out.direct = true;
        return true;
    }
    const QXTPageEntry* e = ts->pageEntry;
    const RTexture* rt = GR_Texture_Get(e->tp, false, false, false, true);
    if (!rt) return false;
    out.texture = rt->texture;
    // The page may hold the image scaled: on-page size over the size it
    // stands for. A trimmed entry's on-page size is that of its cropped
    // part, so it too is measured against the crop, not the whole frame
    // (which would shift every tile of a trimmed tileset).
    out.scaleX = e->CropWidth ? float(e->w) / float(e->CropWidth) : 1.0f;
    out.scaleY = e->CropHeight ? float(e->h) / float(e->CropHeight) : 1.0f;
    const bool trimmed = e->XOffset != 0 || e->YOffset != 0 || e->CropWidth != e->ow || e->CropHeight != e->oh;
    // Trimming can cut into the outer borders and tiles, so a regular grid from the entry's corner
    // would no longer fit. The scales are already set at this point, as DrawGeneralCell divides by
    // them.
    if (trimmed) {
        out.direct = false;
        return true;
    }
    out.tileU = rt->texelWidth * float(ts->tileWidth) * out.scaleX;
    out.tileV = rt->texelHeight * float(ts->tileHeight) * out.scaleY;
    const float bu = rt->texelWidth * float(ts->tileBorderX) * out.scaleX;
    const float bv = rt->texelHeight * float(ts->tileBorderY) * out.scaleY;
    // The entry's position is already in page pixels, so only the border and tile sizes take the
    // scale.
    out.uStart = float(e->x) * rt->texelWidth + bu;
    out.vStart = float(e->y) * rt->texelHeight + bv;
    out.strideU = 2 * bu + out.tileU;
    out.strideV = 2 * bv + out.tileV;
    out.direct = true;
    return true;
}

void DrawLayerTilemapElement(const tagQXRECT* rect, const CLayer* layer, const CLayerTilemapElement* element, float x,
                             float y, float depth)
{
    if (!element || !element->m_pCells || element->m_width <= 0 || element->m_height <= 0) return;
    // A template's cells are still run-length encoded in the game data;
    // only a running copy holds them as words.
    if (MemoryInWad(element->m_pCells)) return;
    const CTileset* ts = Tileset_Data(element->m_tilesetIndex);
    if (!Drawable(ts)) return;
    TilemapParams p;
    if (!CalcLayerTilemapParams(ts, p)) return;
    const float baseX = layer ? layer->m_xOffset + element->m_x : x;
    const float baseY = layer ? layer->m_yOffset + element->m_y : y;
    const float z = layer ? g_DrawingDepth : depth;
    const int tw = ts->tileWidth, th = ts->tileHeight;
    const uint32_t mask = element->m_mask & CLayerManager::m_TiledataMask;
    // A counter outside the frame table (set by hand or read from a saved
    // game) draws nothing rather than another tile's frames.
    const float whole = std::trunc(element->m_frame);
    // The range is tested on the float before the cast, so a NaN or a huge counter also ends as
    // -1.
    const int32_t frame = whole >= 0.0f && whole < float(ts->frameCount) ? int32_t(whole) : -1;
    const uint32_t white[4] = {kOpaqueWhite, kOpaqueWhite, kOpaqueWhite, kOpaqueWhite};

    if (!p.direct) {
        for (int row = 0; row < element->m_height; ++row)
            for (int column = 0; column < element->m_width; ++column) {
                const uint32_t cell = element->m_pCells[size_t(column) + size_t(row) * size_t(element->m_width)] & mask;
                const uint32_t t = ts->TileAt(cell & kTileIndexMask, frame);
                if ((cell & kTileIndexMask) == 0 || t == 0) continue;
                DrawGeneralCell(*ts, p, t, cell, baseX + float(column * tw), baseY + float(row * th), 0xFFFFFF, 1.0f);
            }
        return;
    }

    const Area area = VisibleCells(rect, baseX, baseY, tw, th, element->m_width, element->m_height);
    if (area.endColumn <= area.firstColumn || area.endRow <= area.firstRow) return;
    // At least one quad, else a reservation could be empty and the write after it would have no
    // room.
    const int64_t perBatch = std::max(Graphics::GetMaxDynamicVertexCount() / 6, 1);
    int64_t toVisit = area.Cells();
    Vertex* out = nullptr;
    int64_t room = 0;  // quads reserved and not yet written
    for (int row = area.firstRow; row < area.endRow; ++row)
        for (int column = area.firstColumn; column < area.endColumn; ++column) {
            if (room == 0) {
                // toVisit still counts the current cell, and a cell writes at most one quad, so
                // this is enough for all that is left. With 1000 cells and 300 quads a batch, 300
                // are reserved; with 40 cells left, only 40.
                room = std::min(toVisit, perBatch);
                out = static_cast<Vertex*>(Graphics::AllocVerts(PT_TRIANGLELIST, p.texture, kLayoutTextured, int(room * 6)));
            }
            --toVisit;
            const uint32_t cell = element->m_pCells[size_t(column) + size_t(row) * size_t(element->m_width)] & mask;
            const uint32_t index = cell & kTileIndexMask;
            if (index == 0) continue;
            const uint32_t t = ts->TileAt(index, frame);
            if (t == 0) continue;
            float u[4], v[4];
            TileCorners(p, ts->tileColumns, t, cell, u, v);
            const float x0 = baseX + float(column * tw), y0 = baseY + float(row * th);
            WriteQuad(out, x0, y0, x0 + float(tw), y0 + float(th), z, u, v, white);
            out += 6;
            // Empty cells skip this, so a batch is replaced only once it is full and just the last
            // one can have quads left over.
            --room;
        }
    // Hands back the unwritten tail of the last batch, whose vertices would otherwise hold no
    // valid quad.
    if (room > 0) Graphics::FreeVerts(int(room * 6));
}

void DrawTile(const tagQXRECT* rect, int tilesetIndex, uint32_t cell, int frame, float x, float y, float depth)
{
    const CTileset* ts = Tileset_Data(tilesetIndex);
    if (!rect || !Drawable(ts) || ts->frameCount <= 0) return;
    // Frame 9 of a 4-frame tileset shows frame 1. The frameCount test above keeps this from
    // dividing by zero.
    frame %= ts->frameCount;
    cell &= CLayerManager::m_TiledataMask;
    const uint32_t index = cell & kTileIndexMask;
    if (index == 0) return;
    const uint32_t t = ts->TileAt(index, frame);
    if (t == 0) return;
    TilemapParams p;
    if (!CalcLayerTilemapParams(ts, p)) return;
    const int colour = int(GR_Draw_Get_Color() & 0xFFFFFF);
    const float alpha = GR_Draw_Get_Alpha();
    if (!p.direct) {
        DrawGeneralCell(*ts, p, t, cell, x, y, colour, alpha);
        return;
    }
    uint32_t colours[4];
    std::copy_n(Graphics::GetColourArray(unsigned(colour), alpha), 4, colours);
    float u[4], v[4];
    TileCorners(p, ts->tileColumns, t, cell, u, v);
    auto* out = static_cast<Vertex*>(Graphics::AllocVerts(PT_TRIANGLELIST, p.texture, kLayoutTextured, 6));
    WriteQuad(out, x, y, x + float(ts->tileWidth), y + float(ts->tileHeight), depth, u, v, colours);
}
