// An instance placed somewhere against a tilemap's cells.
#include <algorithm>
#include <cmath>

#include "object/Instance.h"
#include "object/InstanceCollision.h"
#include "object/InstanceCollisionSprite.h"
#include "room/CollisionCommandsSearch.h"
#include "room/TilemapCollisionMap.h"

using namespace tilemap_collision;

namespace {

// The box and the cell overlap by more than a rounding of their edges.
bool BoxesMeet(float boxLow, float boxHigh, float cellLow, float cellHigh)
{
    // Box right 16.4 against a cell starting at 16 gives 16 on both sides, so there is no hit,
    // while 16.5 gives 16 against 17, a hit. Spans that lie clearly apart also compare unequal, so
    // this holds only for cells the box reaches, which the loop ranges below ensure.
    return std::floor(std::max(cellLow, boxLow) + 0.49999f) != std::floor(std::min(boxHigh, cellHigh) + 0.5f);
}

} // namespace

bool Tilemap_InstancePlace(CInstance* self, float x, float y, int32_t tilemapId, bool precise)
{
    CInstance* instance = InstanceOf(self);
    if (!instance) return false;
    Maybe_Compute_BoundingBox(instance, true);
    // The named guard lasts until the function returns, so each return after it also undoes the
    // placement.
    collision_search::PlacedAt at(instance, x, y);
    CSprite* own = CollisionSprite(instance);
    if (!own || own->m_numFrames <= 0) return false;
    TilemapView map;
    if (!OpenTilemap(tilemapId, "Tilemap_InstancePlace() - could not find tileset for this map", false, map))
        return false;

    const tagQXRECT& box = instance->m_bbox;
    const int32_t width = map.element->m_width, height = map.element->m_height;
    // With the origin at 0, 16-wide tiles and ten columns, a box from 20 to 50 gives first 1 and
    // last 3.125, so columns 1 to 3 are visited. A box left of the map gives a negative last, one
    // right of it a first above 9, and neither visits a cell.
    const int32_t firstColumn = int32_t(std::max((std::max(box.left, map.ox) - map.ox) / float(map.tw), 0.0f));
    const float lastColumn = std::min((std::min(map.ox + float(width * map.tw), box.right) - map.ox) / float(map.tw),
                                      float(width - 1));
    const int32_t firstRow = int32_t(std::max((std::max(box.top, map.oy) - map.oy) / float(map.th), 0.0f));
    const float lastRow = std::min((std::min(map.oy + float(height * map.th), box.bottom) - map.oy) / float(map.th),
                                   float(height - 1));
    const bool tilePrecise = map.sprite->m_collisionKind == COLLISION_PRECISE;
    // One precise side is enough for the pixel test, and the other then takes part with whatever
    // mask it has.
    const bool pixels = precise && (tilePrecise || own->m_collisionKind == COLLISION_PRECISE);
    for (int32_t column = firstColumn; float(column) <= lastColumn; ++column) {
        for (int32_t row = firstRow; float(row) <= lastRow; ++row) {
            uint32_t word = 0, image = 0;
            if (!map.Occupied(column, row, word, image)) continue;
            ColVertPos corners;
            map.Corners(column, row, corners);
            if (!pixels) {
                if (BoxesMeet(box.left, box.right, corners.x[0], corners.x[1]) &&
                    BoxesMeet(box.top, box.bottom, corners.y[0], corners.y[2]))
                    return true;
                continue;
            }
            ColVertTex tex;
            // Mirror, flip and rotation enter only through these image corners, as the cell's
            // place in the room is the same for each orientation.
            map.ImageCorners(word, image, tex);
            if (own->PreciseCollisionTilemap(int(std::trunc(instance->m_ImageIndex)), box, instance->x, instance->y,
                                             instance->m_ImageScaleX, instance->m_ImageScaleY, instance->m_ImageAngle,
                                             corners, tex, map.mask, map.sprite))
                return true;
        }
    }
    return false;
}
