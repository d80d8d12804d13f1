// Points, rectangles, ellipses and lines against a tilemap's cells.
#include "room/TilemapCollision.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/Console.h"
#include "core/Error.h"
#include "room/TilemapCollisionMap.h"
#include "sprite/Sprite.h"
#include "sprite/Tileset.h"

namespace tilemap_collision {

// Resolves the id in the target room and gathers what the cell tests need. The view is written
// only once every check has passed, and it borrows its pointers, so it is meant for use within a
// single test. A missing tileset is reported; the other failures are silent.
bool OpenTilemap(int32_t id, const char* missingTileset, bool missingIsError, TilemapView& out)
{
    CLayer* layer = nullptr;
    CLayerElementBase* base = CLayerManager::GetElementFromID(CLayerManager::GetTargetRoomObj(), id, &layer);
    const CLayerTilemapElement* element = ElementAs<CLayerTilemapElement>(base);
    // Cells still encoded in the game data belong to a room not entered.
    if (!element || !layer || !element->m_pCells || MemoryInWad(element->m_pCells)) return false;
    CTileset* tileset = Tileset_Data(element->m_tilesetIndex);
    if (!tileset) {
        if (missingIsError)
            QXError("%s", missingTileset);
        else
            dbg_csol.Output("%s\n", missingTileset);
        return false;
    }
    // An element's own collision sprite, when set, takes the place of the tileset's sprite.
    CSprite* sprite =
        Sprite_Data(element->m_collisionMaskSprite >= 0 ? element->m_collisionMaskSprite : tileset->spriteIndex);
    // A tile of no size holds no cell.
    if (!sprite || sprite->m_numFrames <= 0 || tileset->tileWidth <= 0 || tileset->tileHeight <= 0) return false;
    out.element = element;
    out.tileset = tileset;
    out.sprite = sprite;
    // Tile images are all looked up in the mask of the sprite's first frame.
    out.mask = sprite->GetMaskData(0);
    out.ox = element->m_x + layer->m_xOffset;
    out.oy = element->m_y + layer->m_yOffset;
    out.tw = tileset->tileWidth;
    out.th = tileset->tileHeight;
    // A bit cleared in either mask is ignored when a cell's tile index is read.
    out.cellMask = CLayerManager::m_TiledataMask & element->m_mask;
    // The fraction is dropped, so frame 2.7 reads as 2; a frame outside the tileset's range
    // becomes -1.
    const float whole = std::trunc(element->m_frame);
    out.frame = whole >= 0.0f && whole < float(tileset->frameCount) ? int32_t(whole) : -1;
    const int32_t step = tileset->tileWidth + tileset->tileHorizontalSeparator;
    // Images per row of the sprite: 144 pixels with 16-pixel tiles and a separator of 2 give 144 /
    // 18 = 8. A sprite narrower than one step gives 0, which ImageCell handles.
    out.columns = step > 0 ? sprite->m_width / step : 0;
    return true;
}

uint32_t TilemapView::Cell(int32_t column, int32_t row) const
{
    // No bounds check here: callers must keep column and row inside the map.
    return element->m_pCells[size_t(column) + size_t(row) * size_t(element->m_width)];
}

bool TilemapView::Occupied(int32_t column, int32_t row, uint32_t& word, uint32_t& image) const
{
    // The word goes out unmasked, so its mirror, flip and rotate bits reach GenerateTileMapUVs
    // whatever cellMask holds; the mask affects only the tile index.
    word = Cell(column, row);
    const uint32_t index = (word & cellMask) & kTileIndexMask;
    if (index == 0) return false;
    image = tileset->TileAt(index, frame);
    return image != 0;
}

void TilemapView::ImageCell(uint32_t image, int& column, int& row) const
{
    // Without this case the division below would be by zero; the images then count as one single
    // row.
    if (columns == 0) {
        column = int(image);
        row = 0;
        return;
    }
    // With 8 columns, image 10 is column 2 of row 1.
    column = int(image % uint32_t(columns));
    row = int(image / uint32_t(columns));
}

void TilemapView::Corners(int32_t column, int32_t row, ColVertPos& out) const
{
    // Corners run top left, top right, bottom right, bottom left, the order GenerateTileMapUVs
    // also uses, so corner i of the cell matches corner i of the image.
    const float left = ox + float(column * tw), top = oy + float(row * th);
    const float right = left + float(tw), bottom = top + float(th);
    out = {{left, right, right, left}, {top, top, bottom, bottom}};
}

void TilemapView::ImageCorners(uint32_t word, uint32_t image, ColVertTex& out) const
{
    int column = 0, row = 0;
    ImageCell(image, column, row);
    // Row comes before column in this call, the reverse of ImageCell.
    GenerateTileMapUVs(out, row, column, tw, th, word, tileset);
}

// Gives the cells under the shape's bounding box, cut to the map. The last column and row stay
// floats on purpose: with 16-pixel tiles and the map at 0, a shape from -40 to -10 gets first 0
// and last -0.625, so the loop never runs, while truncating to an integer would give 0 and visit
// column 0.
CellRange ShapeRange(const TilemapView& map, float x1, float y1, float x2, float y2)
{
    CellRange range;
    range.firstColumn = int32_t(std::max((std::min(x1, x2) - map.ox) / float(map.tw), 0.0f));
    range.lastColumn = std::min((std::max(x1, x2) - map.ox) / float(map.tw), float(map.element->m_width - 1));
    range.firstRow = int32_t(std::max((std::min(y1, y2) - map.oy) / float(map.th), 0.0f));
    range.lastRow = std::min((std::max(y1, y2) - map.oy) / float(map.th), float(map.element->m_height - 1));
    return range;
}

} // namespace tilemap_collision

using namespace tilemap_collision;

void GenerateTileMapUVs(ColVertTex& out, int row, int column, int tileWidth, int tileHeight, uint32_t cell,
                        const CTileset* tileset)
{
    // Corners are in pixels of the sprite, not fractions of it.
    const float left = float(column * (tileWidth + tileset->tileHorizontalSeparator));
    const float top = float(row * (tileHeight + tileset->tileVerticalSeparator));
    float l = left, r = left + float(tileWidth), t = top, b = top + float(tileHeight);
    // The order is fixed: mirror, then flip, then rotate. Rotating earlier would make mirror and
    // flip act along the other axis.
    if (cell & kTileMirror) std::swap(l, r);
    out = {{l, r, r, l}, {t, t, b, b}};
    if (cell & kTileFlip) {
        const ColVertTex old = out;
        // Reversing the corner order puts the bottom left corner at the top left and so on, which
        // turns the image upside down.
        for (int i = 0; i < 4; ++i) {
            out.x[i] = old.x[3 - i];
            out.y[i] = old.y[3 - i];
        }
    }
    if (cell & kTileRotate) {
        const ColVertTex old = out;
        // Each corner takes the one before it: the cell's top left shows the image's bottom left,
        // a quarter turn clockwise.
        for (int i = 0; i < 4; ++i) {
            out.x[i] = old.x[(i + 3) % 4];
            out.y[i] = old.y[(i + 3) % 4];
        }
    }
}

bool Tilemap_PointPlace(float x, float y, int32_t tilemapId)
{
    TilemapView map;
    if (!OpenTilemap(tilemapId, "Tilemap_PointPlace() - could not find tileset for this map", false, map))
        return false;
    const float cx = (x - map.ox) / float(map.tw);
    const float cy = (y - map.oy) / float(map.th);
    // Checked before the casts, since -0.5 would truncate to column 0. Written as a negation so
    // that a NaN position is refused too.
    if (!(cx >= 0.0f && cy >= 0.0f && cx < float(map.element->m_width) && cy < float(map.element->m_height)))
        return false;
    const int32_t column = int32_t(cx), row = int32_t(cy);
    uint32_t word = 0, image = 0;
    if (!map.Occupied(column, row, word, image)) return false;
    // Other collision kinds count the whole cell as solid.
    if (map.sprite->m_collisionKind != COLLISION_PRECISE) return true;

    ColVertTex tex;
    map.ImageCorners(word, image, tex);
    // The image pixel under the point: the centre of the cell's pixel that
    // holds it, carried through the tile's corners.
    const float fx = (std::floor((cx - float(column)) * float(map.tw)) + 0.5f) / float(map.tw);
    const float fy = (std::floor((cy - float(row)) * float(map.th)) + 0.5f) / float(map.th);
    // fx runs along the top edge and fy down the left edge, so the corner order alone carries
    // mirror, flip and rotation. For a mirrored 16-pixel tile at 0, the cell's pixel 4 gives fx =
    // 4.5 / 16 and u = floor(16 - 4.5) = 11, its mirror image. Without the half pixel it would
    // come out as 12.
    float u = std::floor(tex.x[0] + fx * (tex.x[1] - tex.x[0]) + fy * (tex.x[3] - tex.x[0]));
    float v = std::floor(tex.y[0] + fx * (tex.y[1] - tex.y[0]) + fy * (tex.y[3] - tex.y[0]));
    // Kept inside the tile's own image (separators lie between images).
    int imageColumn = 0, imageRow = 0;
    map.ImageCell(image, imageColumn, imageRow);
    const float left = float(imageColumn * (map.tw + map.tileset->tileHorizontalSeparator));
    const float top = float(imageRow * (map.th + map.tileset->tileVerticalSeparator));
    u = std::clamp(u, left, left + float(map.tw - 1));
    v = std::clamp(v, top, top + float(map.th - 1));
    return map.sprite->ColMaskSet(u, v, map.mask, 1.0f, 1.0f, false);
}

namespace {

enum class Shape { kRectangle, kEllipse, kLine };

// The segment's y at x (the segment not vertical).
float LineYAt(float x1, float y1, float x2, float y2, float x) { return y1 + (x - x1) * (y2 - y1) / (x2 - x1); }

// Walks the occupied cells under the shape's bounding box and stops at the first hit. The
// coordinates are opposite corners for a rectangle or ellipse, and the two ends for a line.
bool ShapeTest(Shape shape, float x1, float y1, float x2, float y2, int32_t id, bool precise, const char* missing)
{
    TilemapView map;
    // Only the ellipse test treats a missing tileset as a script error.
    if (!OpenTilemap(id, missing, shape == Shape::kEllipse, map)) return false;
    const CellRange range = ShapeRange(map, x1, y1, x2, y2);
    const float minX = std::min(x1, x2), maxX = std::max(x1, x2);
    const float minY = std::min(y1, y2), maxY = std::max(y1, y2);
    // The line's ends ordered by x.
    float lx1 = x1, ly1 = y1, lx2 = x2, ly2 = y2;
    // The clipping below takes the first end as the left one.
    if (lx2 < lx1) {
        std::swap(lx1, lx2);
        std::swap(ly1, ly2);
    }
    // Pixels are compared only when the caller asks and the sprite has a precise mask; otherwise a
    // cell counts as a full box.
    const bool pixels = precise && map.sprite->m_collisionKind == COLLISION_PRECISE;
    for (int32_t column = range.firstColumn; float(column) <= range.lastColumn; ++column) {
        for (int32_t row = range.firstRow; float(row) <= range.lastRow; ++row) {
            uint32_t word = 0, image = 0;
            if (!map.Occupied(column, row, word, image)) continue;
            ColVertPos corners;
            map.Corners(column, row, corners);
            if (!pixels) {
                // ShapeRange has already limited the cells to those under the rectangle, so being
                // occupied is enough.
                if (shape == Shape::kRectangle) return true;
                if (shape == Shape::kEllipse && CSprite::CollisionTilemapEllipse(corners, minX, minY, maxX, maxY))
                    return true;
                if (shape == Shape::kLine && CSprite::CollisionTilemapLine(corners, lx1, ly1, lx2, ly2)) return true;
                continue;
            }
            const float left = corners.x[0], right = corners.x[1], top = corners.y[0], bottom = corners.y[2];
            // A cell owns its left and top edges but not its right and bottom ones: for a cell
            // from 16 to 32, a shape starting at 32 is skipped, while one ending at 16 is still
            // tested.
            if (right <= minX || maxX < left || bottom <= minY || maxY < top) continue;
            float sx1 = lx1, sy1 = ly1, sx2 = lx2, sy2 = ly2;
            // A vertical segment is left whole, as LineYAt would divide by zero.
            if (shape == Shape::kLine && lx1 != lx2) {
                // The part of the segment over this column of cells.
                sx1 = std::max(lx1, left);
                sx2 = std::min(lx2, right);
                // For a line from (0, 0) to (64, 32) over a cell from 16 to 32, the part kept runs
                // from y 8 to y 16.
                sy1 = LineYAt(lx1, ly1, lx2, ly2, sx1);
                sy2 = LineYAt(lx1, ly1, lx2, ly2, sx2);
                // Both ends on the same side of the cell mean the segment passes above or below
                // it.
                if ((sy1 < top && sy2 < top) || (sy1 >= bottom && sy2 >= bottom)) continue;
            }
            ColVertTex tex;
            map.ImageCorners(word, image, tex);
            bool hit = false;
            switch (shape) {
            case Shape::kRectangle:
                hit = map.sprite->PreciseCollisionTilemapRect(map.mask, corners, tex, minX, minY, maxX, maxY);
                break;
            case Shape::kEllipse:
                hit = map.sprite->PreciseCollisionTilemapEllipse(map.mask, corners, tex, minX, minY, maxX, maxY);
                break;
            case Shape::kLine:
                // The line hands over its clipped part, where the other shapes hand over their
                // whole box.
                hit = map.sprite->PreciseCollisionTilemapLine(map.mask, corners, tex, sx1, sy1, sx2, sy2);
                break;
            }
            if (hit) return true;
        }
    }
    return false;
}

} // namespace

bool Tilemap_CollisionRect(float x1, float y1, float x2, float y2, int32_t tilemapId, bool precise)
{
    return ShapeTest(Shape::kRectangle, x1, y1, x2, y2, tilemapId, precise,
                     "Tilemap_CollisionRect() - could not find tileset for this map");
}

bool Tilemap_CollisionEllipse(float x1, float y1, float x2, float y2, int32_t tilemapId, bool precise)
{
    return ShapeTest(Shape::kEllipse, x1, y1, x2, y2, tilemapId, precise,
                     "Tilemap_CollisionEllipse() - could not find tileset for this map");
}

bool Tilemap_CollisionLine(float x1, float y1, float x2, float y2, int32_t tilemapId, bool precise)
{
    return ShapeTest(Shape::kLine, x1, y1, x2, y2, tilemapId, precise,
                     "Tilemap_CollisionLine() - could not find tileset for this map");
}

// Gives the element's own position without the layer offsets that OpenTilemap adds. Cells still
// encoded are accepted, as only their presence is checked. On failure x and y are left alone.
bool Tilemap_ElementPosition(int32_t tilemapId, float& x, float& y)
{
    CLayer* layer = nullptr;
    CLayerElementBase* base = CLayerManager::GetElementFromID(CLayerManager::GetTargetRoomObj(), tilemapId, &layer);
    const CLayerTilemapElement* element = ElementAs<CLayerTilemapElement>(base);
    if (!element || !layer || !element->m_pCells) return false;
    x = element->m_x;
    y = element->m_y;
    return true;
}
