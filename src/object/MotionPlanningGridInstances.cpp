// Blocking the cells an instance occupies.
#include <algorithm>
#include <cmath>

#include "core/GameOptions.h"
#include "object/Instance.h"
#include "object/InstanceCollision.h"
#include "object/MotionPlanningGrid.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteTable.h"

namespace {

// The cell range of a box edge pair, clipped to [0, cells - 1]; computed in
// float as the box is, truncated towards zero.
void CellRange(float low, float high, int32_t origin, int32_t size, int32_t cells, int32_t* first, int32_t* last)
{
    // A zero cell size puts every point into cell 0.
    const float a = size ? std::trunc((low - float(origin)) / float(size)) : 0.0f;
    const float b = size ? std::trunc((high - float(origin)) / float(size)) : 0.0f;
    *first = a < 0.0f ? 0 : a < float(cells) ? int32_t(a) : cells;
    *last = b >= float(cells) ? cells - 1 : b >= 0.0f ? int32_t(b) : -1;
}

} // namespace

void Motion_Grid_AddInstance(int32_t index, CInstance* instance, bool precise)
{
    CMotionGrid* grid = Motion_Grid_Get(index);
    if (!grid || !instance) return;
    // The margin keeps a box edge lying exactly on a cell border out of the
    // next cell.
    const float e = g_CollisionCompatibility ? 0.0f : 0.0001f;
    Maybe_Compute_BoundingBox(instance);
    const tagQXRECT& box = instance->m_bbox;
    int32_t h0, h1, v0, v1;
    CellRange(box.left + e, box.right - e, grid->m_left, grid->m_cellWidth, grid->m_hcells, &h0, &h1);
    CellRange(box.top + e, box.bottom - e, grid->m_top, grid->m_cellHeight, grid->m_vcells, &v0, &v1);
    if (h0 > h1 || v0 > v1) return;

    const CSprite* sprite = instance->m_MaskIndex < 0 ? Sprite_Data(instance->m_SpriteIndex) : nullptr;
    const bool rotatedBox = sprite && sprite->m_collisionKind == COLLISION_ROTATED_BBOX;
    for (int32_t h = h0; h <= h1; ++h) {
        for (int32_t v = v0; v <= v1; ++v) {
            int32_t* cell = grid->Cell(h, v);
            if (!precise && !rotatedBox) {
                *cell = CMotionGrid::kBlocked;
                continue;
            }
            if (*cell == CMotionGrid::kBlocked) continue;
            const float x = float(grid->m_left) + float(h) * float(grid->m_cellWidth);
            const float y = float(grid->m_top) + float(v) * float(grid->m_cellHeight);
            if (Collision_Rectangle(instance, x, y, x + float(grid->m_cellWidth) - 1.0f,
                                    y + float(grid->m_cellHeight) - 1.0f, true))
                *cell = CMotionGrid::kBlocked;
        }
    }
}
