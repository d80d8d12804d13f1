// CDS_Grid: the two-dimensional table of script values behind the ds_grid
// functions. Cell (x, y) is element x + y * width, but every walk over cells
// (rectangles, disks, the text form) runs x outer and y inner. A grid with
// no cells (a side of 0) is empty for every operation. New cells hold the
// number 0.
#pragma once

#include <cstdint>

#include "core/RValue.h"

class DS_GCProxy;

// Cell operations of the region, disk and grid-region functions.
enum DsGridOp : int { DS_GRID_SET = 1, DS_GRID_ADD = 2, DS_GRID_MULTIPLY = 3 };

// A rectangle of cells, both corners inclusive, already clipped to a grid
// (empty when x1 < x0 or y1 < y0).
struct DsGridRect {
    int32_t x0, y0, x1, y1;
};

class CDS_Grid {
public:
    // The most cells a grid may have: 2 GiB of cells. Larger sizes come only
    // from mistakes or damaged data and are refused, never allocated.
    static constexpr int64_t kMaxCells = int64_t(1) << 27;
    // Whether a grid of that size may be made: no negative side, no more
    // than kMaxCells cells.
    static bool SizeAllowed(int32_t width, int32_t height);

    // An empty grid (0 x 0) when the size is refused or its cells cannot be
    // allocated: makers that must know use SetSize.
    CDS_Grid(int32_t width, int32_t height);
    ~CDS_Grid();
    CDS_Grid(const CDS_Grid&) = delete;
    CDS_Grid& operator=(const CDS_Grid&) = delete;

    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }

    // Every cell released and the grid made width x height zeros. False,
    // the grid as it was, for a refused size or cells that cannot be
    // allocated.
    bool SetSize(int32_t width, int32_t height);
    // As SetSize, keeping the cells that both sizes share.
    bool Resize(int32_t width, int32_t height);
    // A copy of the source's size and cells.
    void Assign(CDS_Grid* source);
    // Every cell set to a copy of the value.
    void Clear(RValue* value);

    // The cell, or null outside the grid.
    RValue* Cell(int32_t x, int32_t y) const
    {
        return x >= 0 && x < m_width && y >= 0 && y < m_height ? &m_cells[x + int64_t(y) * m_width] : nullptr;
    }
    // Stores a copy of the value in a cell inside the grid.
    void SetCell(int32_t x, int32_t y, RValue* value);

    // The cell operation on one cell; false (nothing done) outside the grid.
    bool Cell_Operation(int op, int32_t x, int32_t y, RValue* value);
    void Region_Operation(int op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, RValue* value);
    void Disk_Operation(int op, double xm, double ym, double r, RValue* value);
    // The source's rectangle applied to this grid at (xpos, ypos); safe when
    // the source is this grid.
    void Grid_Operation(int op, CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t xpos,
                        int32_t ypos);

    // The rectangle of two corners in either order, clipped to the grid.
    DsGridRect Clip(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;

    // Every cell read as a number (a cell that is not one raises the
    // number reader's error); the mean divides by the cells visited, 0 for
    // none.
    double GetSum(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    double GetMean(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    // The first largest (sign 1) or smallest (sign -1) cell, null for an
    // empty rectangle; *mixed tells whether a string met a non-string.
    RValue* GetExtreme(int sign, int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool* mixed) const;
    // Disk statistics count plain numbers only.
    double GetDiskSum(double xm, double ym, double r) const;
    double GetDiskMean(double xm, double ym, double r) const;
    RValue* GetDiskExtreme(int sign, double xm, double ym, double r, bool* mixed) const;

    // The first cell equal to the value: its coordinates, false for none.
    bool FindValue(int32_t x1, int32_t y1, int32_t x2, int32_t y2, RValue* value, int32_t* x, int32_t* y) const;
    bool FindDiskValue(double xm, double ym, double r, RValue* value, int32_t* x, int32_t* y) const;

    void Shuffle();
    // Rows reordered by the cells of a column; a column outside the grid
    // changes nothing.
    void Sort(int32_t column, bool ascending);

    // Width, height, then the cells column by column.
    void WriteToString(char** out);
    // False, with the grid unchanged, for text that is not a grid's or is
    // damaged (sizes that are negative, too large, or claim more cells than
    // the text holds).
    bool ReadFromString(const char* text, bool legacy);

    RValue* m_cells = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
    DS_GCProxy* m_proxy = nullptr;

private:
    int64_t CellCount() const { return int64_t(m_width) * m_height; }
    void NoteStored(const RValue* value);
    void EnsureProxy();
    void ReleaseCells();
};

// A new grid of zeros in the first free slot: its index, or -1 (nothing
// made) when the size is refused or its cells cannot be allocated.
int32_t DsGridCreate(int32_t width, int32_t height);

// The grid in a slot, the number of live grids and the table, as the
// debugger and debug_event see them.
CDS_Grid** GetTheGrids(int32_t* count);
int32_t CountDsGridEntries(int32_t* highest, int32_t* tableCount);
