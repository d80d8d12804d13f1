// The motion-grid record, its table of slots and the cell and rectangle
// operations.
#include "object/MotionPlanningGrid.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

// The grid table: an empty slot holds null; a destroyed grid empties its
// slot, which the next creation reuses.
CMotionGrid** gridstruct = nullptr;
// Counts slots, empty ones included. Destroying a grid does not lower it; only
// FINALIZE_Motion_Grid sets it back to 0.
int32_t gridcount = 0;

// Takes 64 bits so that a large value is limited before it is narrowed, not cut off by the
// conversion.
int32_t Clamp32(int64_t value, int32_t low, int32_t high)
{
    return int32_t(std::min<int64_t>(std::max<int64_t>(value, low), high));
}

} // namespace

// The product is taken in 64 bits, because 100000 by 100000 cells would overflow 32. Zero is
// allowed for counts and cell sizes.
bool CMotionGrid::SizeAllowed(int32_t hcells, int32_t vcells, int32_t cellWidth, int32_t cellHeight)
{
    if (hcells < 0 || vcells < 0 || cellWidth < 0 || cellHeight < 0) return false;
    return int64_t(hcells) * vcells <= kMaxCells;
}

// SizeAllowed has to be asked first, since the cell count is multiplied here in 32 bits. A failed
// allocation leaves m_cells null, which Motion_Grid_Create tests.
CMotionGrid::CMotionGrid(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth,
                         int32_t cellHeight)
    : m_left(left), m_top(top), m_cellWidth(cellWidth), m_cellHeight(cellHeight), m_hcells(hcells),
      m_vcells(vcells), m_cells(nullptr), m_cellCount(hcells * vcells)
{
    // One spare element so that an empty grid still owns an array.
    m_cells = new (std::nothrow) int32_t[size_t(m_cellCount) + 1]();
}

CMotionGrid::~CMotionGrid() { delete[] m_cells; }

void CMotionGrid::SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value)
{
    // The corners may come in any order. In a grid of 10 columns, columns -3 to 4 fill 0 to 4.
    // Columns 12 to 15 give h0 = 12 and h1 = 9, and columns -5 to -2 give 0 and -1, so in both
    // cases the loop does not run.
    const int32_t h0 = Clamp32(ColumnOf(std::min(x1, x2)), 0, INT32_MAX);
    const int32_t h1 = Clamp32(ColumnOf(std::max(x1, x2)), -1, m_hcells - 1);
    const int32_t v0 = Clamp32(RowOf(std::min(y1, y2)), 0, INT32_MAX);
    const int32_t v1 = Clamp32(RowOf(std::max(y1, y2)), -1, m_vcells - 1);
    for (int32_t h = h0; h <= h1; ++h)
        for (int32_t v = v0; v <= v1; ++v) *Cell(h, v) = value;
}

// Null covers both an index outside the table and an empty slot; the functions below rely on this
// one test.
CMotionGrid* Motion_Grid_Get(int32_t index) { return index >= 0 && index < gridcount ? gridstruct[index] : nullptr; }

int32_t Motion_Grid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth,
                           int32_t cellHeight)
{
    if (!CMotionGrid::SizeAllowed(hcells, vcells, cellWidth, cellHeight)) return -1;
    // Takes the lowest empty slot: with 0 and 2 in use the new grid gets 1. An index kept after
    // its grid was destroyed may therefore name a different grid.
    int32_t slot = 0;
    while (slot < gridcount && gridstruct[slot]) ++slot;
    if (slot == gridcount) {
        // When realloc fails the old table is still valid, so gridstruct is replaced only after
        // the test.
        auto** grown = static_cast<CMotionGrid**>(std::realloc(gridstruct, sizeof(CMotionGrid*) * size_t(gridcount + 1)));
        if (!grown) return -1;
        gridstruct = grown;
        // The new slot is emptied at once, so that it reads as unused if creating the grid fails
        // below.
        gridstruct[gridcount++] = nullptr;
    }
    auto* grid = new CMotionGrid(left, top, hcells, vcells, cellWidth, cellHeight);
    if (!grid->m_cells) {
        delete grid;
        return -1;
    }
    gridstruct[slot] = grid;
    return slot;
}

void Motion_Grid_Destroy(int32_t index)
{
    CMotionGrid* grid = Motion_Grid_Get(index);
    if (!grid) return;
    // With the slot empty, destroying the same index again does nothing until the slot is reused.
    gridstruct[index] = nullptr;
    delete grid;
}

void Motion_Grid_ClearAll(int32_t index)
{
    if (CMotionGrid* grid = Motion_Grid_Get(index)) std::fill_n(grid->m_cells, grid->m_cellCount, CMotionGrid::kFree);
}

void Motion_Grid_ClearCell(int32_t index, int32_t h, int32_t v)
{
    CMotionGrid* grid = Motion_Grid_Get(index);
    if (int32_t* cell = grid ? grid->Cell(h, v) : nullptr) *cell = CMotionGrid::kFree;
}

void Motion_Grid_AddCell(int32_t index, int32_t h, int32_t v)
{
    CMotionGrid* grid = Motion_Grid_Get(index);
    if (int32_t* cell = grid ? grid->Cell(h, v) : nullptr) *cell = CMotionGrid::kBlocked;
}

int32_t Motion_Grid_GetCell(int32_t index, int32_t h, int32_t v)
{
    CMotionGrid* grid = Motion_Grid_Get(index);
    const int32_t* cell = grid ? grid->Cell(h, v) : nullptr;
    // A missing grid or cell reads as blocked, so a caller looking for free cells does not take it
    // for open ground.
    return cell ? *cell : CMotionGrid::kBlocked;
}

void Motion_Grid_ClearRectangle(int32_t index, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (CMotionGrid* grid = Motion_Grid_Get(index)) grid->SetRectangle(x1, y1, x2, y2, CMotionGrid::kFree);
}

void Motion_Grid_AddRectangle(int32_t index, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (CMotionGrid* grid = Motion_Grid_Get(index)) grid->SetRectangle(x1, y1, x2, y2, CMotionGrid::kBlocked);
}

bool Motion_Grid_Path(int32_t index, CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool diagonal)
{
    CMotionGrid* grid = Motion_Grid_Get(index);
    return grid && grid->ComputePath(path, xs, ys, xg, yg, diagonal);
}

// With slots 0 and 2 in use out of 3, the result is 2, highest is 2 and slotCount is 3. Without
// any grid highest is -1. Either pointer may be null.
int32_t CountMpGridEntries(int32_t* highest, int32_t* slotCount)
{
    int32_t live = 0;
    int32_t top = -1;
    for (int32_t i = 0; i < gridcount; ++i) {
        if (!gridstruct[i]) continue;
        ++live;
        top = i;
    }
    if (highest) *highest = top;
    if (slotCount) *slotCount = gridcount;
    return live;
}

void FINALIZE_Motion_Grid()
{
    // Deleting an empty slot's null does nothing, so no test is needed.
    for (int32_t i = 0; i < gridcount; ++i) delete gridstruct[i];
    std::free(gridstruct);
    // Resetting both lets grids be created again afterwards, as realloc on a null pointer
    // allocates a new table.
    gridstruct = nullptr;
    gridcount = 0;
}
