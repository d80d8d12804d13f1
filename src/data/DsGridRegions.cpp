// The walks over a grid's rectangles and disks: cell operations, the
// statistics and the value searches.
#include <algorithm>
#include <cmath>

#include "core/RValue.h"
#include "data/DsCompare.h"
#include "data/DsGrid.h"
#include "data/DsProxy.h"
#include "data/DsTable.h"
#include "vm/ArgumentReaders.h"

namespace {

// Calls visit(x, y, cell) x outer, y inner, until it answers false.
template <typename Visit>
void WalkRect(const CDS_Grid& grid, const DsGridRect& rect, Visit visit)
{
    // Both bounds are inclusive, so a rectangle with x0 above x1, which is how Clip expresses an
    // empty overlap, runs no rounds. Going column by column also decides which of several equal
    // cells a search or an extreme reports.
    for (int32_t x = rect.x0; x <= rect.x1; ++x)
        for (int32_t y = rect.y0; y <= rect.y1; ++y)
            if (!visit(x, y, grid.Cell(x, y))) return;
}

// One axis of a disk's bounding box, clipped to 0..size-1 (lo > hi when empty).
void DiskSpan(double centre, double r, int32_t size, int32_t* lo, int32_t* hi)
{
    // Clipping is done while the bounds are still doubles, so a huge radius is cut to the grid
    // before the conversion to int32_t, which could not hold it. Rounding outward may take in too
    // much: centre 2.5 and r 1 in a size of 10 give 1..4, although 1 and 4 lie 1.5 away. The
    // distance test in WalkDisk drops those two.
    const double first = std::max(std::floor(centre - r), 0.0);
    const double last = std::min(std::ceil(centre + r), double(size) - 1);
    *lo = first > last ? 1 : int32_t(first);
    *hi = first > last ? 0 : int32_t(last);
}

// The cells within r of (xm, ym), the circle included, x outer, y inner.
template <typename Visit>
void WalkDisk(const CDS_Grid& grid, double xm, double ym, double r, Visit visit)
{
    // A NaN would pass through the std::max and std::min of DiskSpan into its integer conversion,
    // which is undefined for NaN.
    if (std::isnan(xm) || std::isnan(ym) || std::isnan(r)) return;
    int32_t x0, x1, y0, y1;
    DiskSpan(xm, r, grid.Width(), &x0, &x1);
    DiskSpan(ym, r, grid.Height(), &y0, &y1);
    const double r2 = r * r;
    for (int32_t x = x0; x <= x1; ++x) {
        for (int32_t y = y0; y <= y1; ++y) {
            const double dx = x - xm;
            const double dy = y - ym;
            if (dx * dx + dy * dy <= r2 && !visit(x, y, grid.Cell(x, y))) return;
        }
    }
}

bool IsString(const RValue* v) { return v->Kind() == VALUE_STRING; }

// Keeps the first strictly larger (sign 1) or smaller (sign -1) cell.
struct ExtremeKeeper {
    int sign;
    RValue* best = nullptr;
    bool mixed = false;
    bool operator()(int32_t, int32_t, RValue* cell)
    {
        if (!best) {
            best = cell;
            return true;
        }
        // Until mixed is set, best has the same string or non-string nature as the cells already
        // seen, so comparing with best alone finds a mixture anywhere in the walk.
        if (IsString(cell) != IsString(best)) mixed = true;
        // Cells equal within g_DsPrecision compare as 0 and leave the earlier one in place. A
        // result of -2 matches neither sign and changes nothing either.
        if (QXCompareVal(*cell, *best, g_DsPrecision, false) == sign) best = cell;
        return true;
    }
};

// Ends the walk at the first cell equal to value within g_DsPrecision. If none matches, x and y
// stay -1.
struct ValueFinder {
    RValue* value;
    int32_t x = -1;
    int32_t y = -1;
    bool operator()(int32_t cx, int32_t cy, RValue* cell)
    {
        if (QXCompareVal(*cell, *value, g_DsPrecision, false) != 0) return true;
        x = cx;
        y = cy;
        return false;
    }
};

} // namespace

DsGridRect CDS_Grid::Clip(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const
{
    // The corners may come in either order. In a grid 5 wide, columns 7 and 3 become 3..4, while 7
    // and 9 become 7..4, which WalkRect treats as empty.
    return {std::max(std::min(x1, x2), 0), std::max(std::min(y1, y2), 0), std::min(std::max(x1, x2), m_width - 1),
            std::min(std::max(y1, y2), m_height - 1)};
}

bool CDS_Grid::Cell_Operation(int op, int32_t x, int32_t y, RValue* value)
{
    RValue* cell = Cell(x, y);
    if (!cell) return false;
    // NoteStored comes before the context because the context is built from m_proxy.
    NoteStored(value);
    DsProxyContext context(m_proxy);
    DoOperation(op, cell, value);
    return true;
}

void CDS_Grid::Region_Operation(int op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, RValue* value)
{
    // One NoteStored and one context serve the whole walk, since the same value is applied to each
    // cell.
    NoteStored(value);
    DsProxyContext context(m_proxy);
    WalkRect(*this, Clip(x1, y1, x2, y2), [&](int32_t, int32_t, RValue* cell) {
        DoOperation(op, cell, value);
        return true;
    });
}

void CDS_Grid::Disk_Operation(int op, double xm, double ym, double r, RValue* value)
{
    NoteStored(value);
    DsProxyContext context(m_proxy);
    WalkDisk(*this, xm, ym, r, [&](int32_t, int32_t, RValue* cell) {
        DoOperation(op, cell, value);
        return true;
    });
}

void CDS_Grid::Grid_Operation(int op, CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t xpos,
                              int32_t ypos)
{
    // 64-bit arithmetic: the offsets of extreme corners must not wrap.
    int64_t sx0 = std::max(std::min(x1, x2), 0);
    int64_t sy0 = std::max(std::min(y1, y2), 0);
    // A negative target position skips the source columns that would land left of the grid. With
    // source columns 0..9, a target 5 wide and xpos -2, sx0 becomes 2, dx0 is 0 and sx1 is cut
    // from 9 to 6, so columns 2..6 land on 0..4.
    if (xpos < 0) sx0 -= xpos;
    if (ypos < 0) sy0 -= ypos;
    const int64_t dx0 = std::max(xpos, 0);
    const int64_t dy0 = std::max(ypos, 0);
    int64_t sx1 = std::min<int64_t>(std::max(x1, x2), source->m_width - 1);
    int64_t sy1 = std::min<int64_t>(std::max(y1, y2), source->m_height - 1);
    sx1 = std::min(sx1, sx0 + (m_width - 1 - dx0));
    sy1 = std::min(sy1, sy0 + (m_height - 1 - dy0));
    // The proxy has to exist before the context below is built from it.
    if (source->m_proxy) EnsureProxy();
    if (sx1 < sx0 || sy1 < sy0) return;
    DsProxyContext context(m_proxy);
    // Walking away from the destination makes a copy within one grid read
    // every source cell before it is overwritten.
    const bool xDown = sx0 < dx0;
    // Copying rows 0..2 onto rows 1..3 of the same column goes 2, 1, 0. Going upward would
    // overwrite row 1 before it had been read.
    const bool yDown = sy0 < dy0;
    for (int64_t i = 0; i <= sx1 - sx0; ++i) {
        const int64_t sx = xDown ? sx1 - i : sx0 + i;
        for (int64_t j = 0; j <= sy1 - sy0; ++j) {
            const int64_t sy = yDown ? sy1 - j : sy0 + j;
            RValue* from = source->Cell(int32_t(sx), int32_t(sy));
            RValue* to = Cell(int32_t(dx0 + sx - sx0), int32_t(dy0 + sy - sy0));
            if (from && to) DoOperation(op, to, from);
        }
    }
}

double CDS_Grid::GetSum(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const
{
    double sum = 0;
    WalkRect(*this, Clip(x1, y1, x2, y2), [&](int32_t, int32_t, RValue* cell) {
        sum += QXGetReal(cell, 0);
        return true;
    });
    return sum;
}

double CDS_Grid::GetMean(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const
{
    double sum = 0;
    int64_t visited = 0;
    WalkRect(*this, Clip(x1, y1, x2, y2), [&](int32_t, int32_t, RValue* cell) {
        sum += QXGetReal(cell, 0);
        ++visited;
        return true;
    });
    // The divisor counts the visited cells whatever their kind; an empty rectangle gives 0 instead
    // of a division by zero.
    return visited ? sum / double(visited) : 0;
}

RValue* CDS_Grid::GetExtreme(int sign, int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool* mixed) const
{
    ExtremeKeeper keeper{sign};
    // The walk takes its visitor by value, so the keeper is wrapped in a lambda that captures it
    // by reference; passed directly, its findings would be lost with the copy.
    WalkRect(*this, Clip(x1, y1, x2, y2), [&](int32_t x, int32_t y, RValue* cell) { return keeper(x, y, cell); });
    *mixed = keeper.mixed;
    // This points at the cell itself, not at a copy, and is null when the rectangle holds no
    // cells.
    return keeper.best;
}

double CDS_Grid::GetDiskSum(double xm, double ym, double r) const
{
    double sum = 0;
    WalkDisk(*this, xm, ym, r, [&](int32_t, int32_t, RValue* cell) {
        // Unlike GetSum, which converts through QXGetReal, the disk statistics skip a cell whose
        // kind is not exactly VALUE_REAL.
        if (cell->kind == VALUE_REAL) sum += cell->val;
        return true;
    });
    return sum;
}

double CDS_Grid::GetDiskMean(double xm, double ym, double r) const
{
    double sum = 0;
    int64_t added = 0;
    WalkDisk(*this, xm, ym, r, [&](int32_t, int32_t, RValue* cell) {
        if (cell->kind == VALUE_REAL) {
            sum += cell->val;
            ++added;
        }
        return true;
    });
    // Skipped cells do not count in the divisor: a disk holding 2, 4 and a string has the mean 3.
    return added ? sum / double(added) : 0;
}

RValue* CDS_Grid::GetDiskExtreme(int sign, double xm, double ym, double r, bool* mixed) const
{
    ExtremeKeeper keeper{sign};
    WalkDisk(*this, xm, ym, r, [&](int32_t x, int32_t y, RValue* cell) { return keeper(x, y, cell); });
    *mixed = keeper.mixed;
    return keeper.best;
}

bool CDS_Grid::FindValue(int32_t x1, int32_t y1, int32_t x2, int32_t y2, RValue* value, int32_t* x, int32_t* y) const
{
    ValueFinder finder{value};
    WalkRect(*this, Clip(x1, y1, x2, y2), [&](int32_t cx, int32_t cy, RValue* cell) { return finder(cx, cy, cell); });
    *x = finder.x;
    *y = finder.y;
    // Columns of visited cells start at 0, so a negative x can only mean that nothing matched.
    return finder.x >= 0;
}

bool CDS_Grid::FindDiskValue(double xm, double ym, double r, RValue* value, int32_t* x, int32_t* y) const
{
    ValueFinder finder{value};
    WalkDisk(*this, xm, ym, r, [&](int32_t cx, int32_t cy, RValue* cell) { return finder(cx, cy, cell); });
    *x = finder.x;
    *y = finder.y;
    return finder.x >= 0;
}
