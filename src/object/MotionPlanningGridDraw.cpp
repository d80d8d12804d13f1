// Drawing a motion grid: every cell a filled rectangle, red when blocked and
// dark green when free.
#include "gfx/Primitives.h"
#include "object/MotionPlanningGrid.h"

namespace {

// Colours keep red in the lowest byte, so 0x0000FF is red and 0x008000 a half-bright green.
constexpr unsigned int kBlockedColour = 0x0000FF;
constexpr unsigned int kFreeColour = 0x008000;

} // namespace

void Motion_Grid_Draw(int32_t index)
{
    const CMotionGrid* grid = Motion_Grid_Get(index);
    if (!grid) return;
    for (int32_t h = 0; h < grid->m_hcells; ++h) {
        const float x1 = float(grid->m_left + int64_t(h) * grid->m_cellWidth);
        // The right edge is the next column's left edge, so neighbours meet without a gap: with
        // left 10 and width 32, column 1 spans 42 to 74.
        const float x2 = float(grid->m_left + int64_t(h + 1) * grid->m_cellWidth);
        for (int32_t v = 0; v < grid->m_vcells; ++v) {
            const float y1 = float(grid->m_top + int64_t(v) * grid->m_cellHeight);
            const float y2 = float(grid->m_top + int64_t(v + 1) * grid->m_cellHeight);
            // Both loops stay inside the grid, so Cell never answers null here.
            const unsigned int c = *grid->Cell(h, v) < 0 ? kBlockedColour : kFreeColour;
            GR_Draw_Rectangle_Ext(x1, y1, x2, y2, c, c, c, c, false);
        }
    }
}
