// Motion grids: a room rectangle cut into equal cells, each free (0) or
// blocked (-1), kept in a table of slots by index. A breadth-first search
// over the cells finds the shortest route in cell steps between two points
// and writes it into a path. Grids live until destroyed or shut-down; they
// belong to no room. Main thread only.
#pragma once

#include <cstdint>

class CInstance;
class CPath;
struct RValue;

class CMotionGrid {
public:
    static constexpr int32_t kFree = 0;
    static constexpr int32_t kBlocked = -1;
    // The most cells a grid may have (256 MiB of cells); larger sizes come
    // only from mistakes and are refused, never allocated.
    static constexpr int64_t kMaxCells = int64_t(1) << 26;
    // Whether a grid of those sizes may be made: no negative count or cell
    // size, no more than kMaxCells cells.
    static bool SizeAllowed(int32_t hcells, int32_t vcells, int32_t cellWidth, int32_t cellHeight);

    // All cells free; the sizes must be allowed.
    CMotionGrid(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth, int32_t cellHeight);
    virtual ~CMotionGrid();
    CMotionGrid(const CMotionGrid&) = delete;
    CMotionGrid& operator=(const CMotionGrid&) = delete;

    // Cell (h, v) is element v + h * vcells: columns are runs of rows.
    int32_t* Cell(int32_t h, int32_t v) const
    {
        return h >= 0 && h < m_hcells && v >= 0 && v < m_vcells ? &m_cells[v + int64_t(h) * m_vcells] : nullptr;
    }
    // The column or row holding a room coordinate, truncated towards zero,
    // so a point less than a cell before the grid falls into column or row
    // 0. A zero cell size puts every point into 0.
    int64_t ColumnOf(int64_t x) const { return m_cellWidth ? (x - m_left) / m_cellWidth : 0; }
    int64_t RowOf(int64_t y) const { return m_cellHeight ? (y - m_top) / m_cellHeight : 0; }

    // Sets every cell of the block the rectangle touches (both edges count).
    void SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value);
    // The shortest route from (xs, ys) to (xg, yg) written into the path;
    // false, path untouched, when a point lies outside the grid or in a
    // blocked cell or the goal cannot be reached. Diagonal steps never cut
    // the corner of a blocked cell.
    bool ComputePath(CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool diagonal);

    int32_t m_left;
    int32_t m_top;
    int32_t m_cellWidth;
    int32_t m_cellHeight;
    int32_t m_hcells;
    int32_t m_vcells;
    int32_t* m_cells;
    int32_t m_cellCount;

private:
    void WritePath(CPath* path, int32_t startCell, int32_t goalCell, int32_t xs, int32_t ys, int32_t xg, int32_t yg,
                   bool diagonal) const;
};

// The grid in a slot, or null for an index that names none.
CMotionGrid* Motion_Grid_Get(int32_t index);

// A new grid, all cells free, in the first empty slot (the table grows by
// one when none is empty): its index, or -1 (nothing made) for sizes that
// SizeAllowed refuses.
int32_t Motion_Grid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth,
                           int32_t cellHeight);
// The operations below ignore an index naming no grid and cells outside it.
void Motion_Grid_Destroy(int32_t index);
void Motion_Grid_ClearAll(int32_t index);
void Motion_Grid_ClearCell(int32_t index, int32_t h, int32_t v);
void Motion_Grid_AddCell(int32_t index, int32_t h, int32_t v);
// The cell's value; -1 for an unknown grid or a cell outside it.
int32_t Motion_Grid_GetCell(int32_t index, int32_t h, int32_t v);
// Frees or blocks every cell the rectangle (corners in any order) touches.
void Motion_Grid_ClearRectangle(int32_t index, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void Motion_Grid_AddRectangle(int32_t index, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Blocks the cells the instance occupies: its whole box, or only the cells
// its mask touches when precise is asked or its sprite is a rotated box.
void Motion_Grid_AddInstance(int32_t index, CInstance* instance, bool precise);
// True when a route was found and written into the path.
bool Motion_Grid_Path(int32_t index, CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool diagonal);
// Draws every cell as a filled rectangle: red when blocked, dark green when free.
void Motion_Grid_Draw(int32_t index);

// Copies the cells into a ds_grid of the same size (0 or -1 as numbers);
// raises a script error for a missing grid or sizes that differ.
void Motion_Grid_to_dsGrid(int32_t index, int32_t dsGrid);
// Sets the cells from a ds_grid of the same size: blocked where the cell is
// not 0, or where the function (called with the cell's value, column and
// row) answers true. Raises "ds_grid_to_mp_grid :: Invalid source or
// destination grid" for a missing grid and "ds_grid_to_mp_grid :: Error,
// grid sizes do not match" for sizes that differ.
void Motion_Grid_from_dsGrid(int32_t index, int32_t dsGrid, RValue* method);
// Hands the ds_grid functions the copy above (data/DsGridServices.h);
// start-up calls it before any code runs.
void MotionGrid_ConnectDsGrids();

// Live grids; the highest live index (-1 when none) and the slot count
// through the out arguments.
int32_t CountMpGridEntries(int32_t* highest, int32_t* slotCount);
// At shut-down: every grid deleted, the table freed.
void FINALIZE_Motion_Grid();
