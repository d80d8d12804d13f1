/*
 * Keeps a grid's cells in one block, row after row, and does the work that spans it: sizing,
 * copying, shuffling, sorting and the text form. A size change builds the new block first and
 * drops the old one only once that succeeded. Values are stored with ASSIGN_RValue under a
 * DsProxyContext, and a proxy the value needs is made before that context is built. Shuffle and
 * Sort only move cells about, so they need neither. Reading text fills a scratch grid that is
 * swapped in at the end.
 */
#include "data/DsGrid.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <utility>
#include <vector>

#include "core/CollectorHooks.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/Random.h"
#include "core/Stream.h"
#include "data/DsCompare.h"
#include "data/DsProxy.h"
#include "data/DsTable.h"
#include "data/DsText.h"

namespace {

constexpr int32_t kGridVersion = 603;
constexpr int32_t kGridProxyKind = 5;

void MarkGrid(void* owner, QXObjectBase* proxy)
{
    auto* grid = static_cast<CDS_Grid*>(owner);
    const int64_t n = grid->m_cells ? int64_t(grid->m_width) * grid->m_height : 0;
    for (int64_t i = 0; i < n; ++i) AddGCRefRValue(&grid->m_cells[i], proxy);
}

// width x height cells of the number 0 (all-zero bits), or null when the
// grid has no cells or they cannot be allocated.
RValue* AllocateCells(int32_t width, int32_t height, bool* failed)
{
    *failed = false;
    // Null with failed still false means an empty grid, which callers accept; only a failed
    // allocation sets the flag.
    if (width < 1 || height < 1) return nullptr;
    auto* cells = static_cast<RValue*>(
        MemoryManager::Alloc(sizeof(RValue) * uint64_t(width) * uint64_t(height), __FILE__, __LINE__, true));
    *failed = !cells;
    return cells;
}

void ReleaseAll(RValue* cells, int64_t n)
{
    // The values must be released before the block goes, or whatever they refer to would leak.
    for (int64_t i = 0; i < n; ++i) RELEASE_RValue(&cells[i]);
    MemoryManager::Free(cells);
}

} // namespace

bool CDS_Grid::SizeAllowed(int32_t width, int32_t height)
{
    // The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass.
    return width >= 0 && height >= 0 && int64_t(width) * height <= kMaxCells;
}

CDS_Grid::CDS_Grid(int32_t width, int32_t height)
{
    if (SizeAllowed(width, height)) SetSize(width, height);
}

CDS_Grid::~CDS_Grid()
{
    ReleaseCells();
    DsDetachProxy(m_proxy);
}

// Leaves m_width and m_height as they were, so a caller that keeps the grid must set them next;
// until then Cell() would index a null block.
void CDS_Grid::ReleaseCells()
{
    if (m_cells) ReleaseAll(m_cells, CellCount());
    m_cells = nullptr;
}

void CDS_Grid::EnsureProxy() { DsEnsureProxy(m_proxy, kGridProxyKind, this, MarkGrid); }

// Must run before the caller builds its DsProxyContext, so that the context is given the proxy
// made here.
void CDS_Grid::NoteStored(const RValue* value)
{
    if (DsIsCollectable(value)) EnsureProxy();
}

bool CDS_Grid::SetSize(int32_t width, int32_t height)
{
    if (!SizeAllowed(width, height)) return false;
    bool failed;
    RValue* cells = AllocateCells(width, height, &failed);
    if (failed) return false;
    ReleaseCells();
    m_cells = cells;
    m_width = width;
    m_height = height;
    return true;
}

bool CDS_Grid::Resize(int32_t width, int32_t height)
{
    if (!SizeAllowed(width, height)) return false;
    bool failed;
    RValue* cells = AllocateCells(width, height, &failed);
    if (failed) return false;
    // With either block null there is nothing to keep, and the resize only swaps blocks.
    if (cells && m_cells) {
        DsProxyContext context(m_proxy);
        const int32_t w = std::min(width, m_width);
        const int32_t h = std::min(height, m_height);
        // The target index uses the new width, Cell() the old one: going from 3 to 5 columns, cell
        // (0,1) moves from element 3 to element 5.
        for (int32_t x = 0; x < w; ++x)
            for (int32_t y = 0; y < h; ++y) ASSIGN_RValue(&cells[x + int64_t(y) * width], Cell(x, y));
    }
    // Has to precede the new sizes, because it counts the old cells with m_width and m_height.
    ReleaseCells();
    m_cells = cells;
    m_width = width;
    m_height = height;
    return true;
}

void CDS_Grid::Assign(CDS_Grid* source)
{
    // Assigning a grid to itself must stop here, since SetSize would zero the cells about to be
    // copied.
    if (!source || source == this || !SetSize(source->m_width, source->m_height)) return;
    // A source with a proxy may hold collectable values, so the proxy is made without testing the
    // cells one by one.
    if (source->m_proxy) EnsureProxy();
    DsProxyContext context(m_proxy);
    const int64_t n = m_cells ? CellCount() : 0;
    for (int64_t i = 0; i < n; ++i) ASSIGN_RValue(&m_cells[i], &source->m_cells[i]);
}

void CDS_Grid::Clear(RValue* value)
{
    if (!m_cells) return;
    NoteStored(value);
    DsProxyContext context(m_proxy);
    const int64_t n = CellCount();
    for (int64_t i = 0; i < n; ++i) ASSIGN_RValue(&m_cells[i], value);
}

void CDS_Grid::SetCell(int32_t x, int32_t y, RValue* value)
{
    // A cell outside the grid is ignored silently; ds_grid_set in release mode relies on this
    // check.
    RValue* cell = Cell(x, y);
    if (!cell) return;
    NoteStored(value);
    DsProxyContext context(m_proxy);
    ASSIGN_RValue(cell, value);
}

void CDS_Grid::Shuffle()
{
    if (!m_cells) return;
    // Draws that pick one cell twice still count towards the total.
    const int64_t draws = CellCount() * 8;
    // Eight draws per cell: a 3 x 2 grid makes 48. The order of the four random calls fixes the
    // result for a given random sequence.
    for (int64_t i = 0; i < draws; ++i) {
        const auto x1 = int32_t(QXRandom(m_width));
        const auto x2 = int32_t(QXRandom(m_width));
        const auto y1 = int32_t(QXRandom(m_height));
        const auto y2 = int32_t(QXRandom(m_height));
        if (x1 != x2 || y1 != y2) std::swap(*Cell(x1, y1), *Cell(x2, y2));
    }
}

void CDS_Grid::Sort(int32_t column, bool ascending)
{
    if (!m_cells || column < 0 || column >= m_width) return;
    std::vector<int32_t> order(static_cast<size_t>(m_height));
    std::iota(order.begin(), order.end(), 0);
    // Descending order negates the answer, so 1 (a orders after) becomes -1 and puts a first.
    // Equal rows answer 0 and keep their order both ways.
    const int direction = ascending ? 1 : -1;
    // A merge sort: comparisons of mixed kinds need not be consistent, and
    // it never reaches outside the rows whatever they answer.
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        return QXCompareVal(*Cell(column, a), *Cell(column, b), g_DsPrecision, false) * direction < 0;
    });
    // Rows are contiguous: each moves whole, its values' counts untouched.
    const size_t rowBytes = sizeof(RValue) * size_t(m_width);
    // Rows are read from a copy because a target may overwrite a row still needed. Sorting 5, 3, 4
    // gives order 1, 2, 0: row 0 is overwritten first, yet row 2 needs its old content.
    std::vector<uint8_t> copy(rowBytes * size_t(m_height));
    std::memcpy(copy.data(), m_cells, copy.size());
    for (int32_t i = 0; i < m_height; ++i)
        if (order[size_t(i)] != i)
            std::memcpy(Cell(0, i), copy.data() + rowBytes * size_t(order[size_t(i)]), rowBytes);
}

void CDS_Grid::WriteToString(char** out)
{
    CStream stream;
    stream.WriteInteger(kGridVersion);
    stream.WriteInteger(m_width);
    stream.WriteInteger(m_height);
    // ReadFromString expects this same order, x outer: (0,0), (0,1), (1,0), (1,1) for a 2 x 2
    // grid.
    if (m_cells)
        for (int32_t x = 0; x < m_width; ++x)
            for (int32_t y = 0; y < m_height; ++y) WriteValue(stream, *Cell(x, y));
    *out = DsStreamText(stream);
}

bool CDS_Grid::ReadFromString(const char* text, bool legacy)
{
    CStream stream;
    DsReadMode mode;
    if (!DsOpenText(stream, text, kGridVersion, legacy, &mode)) return false;
    int32_t width = 0;
    int32_t height = 0;
    // Every cell takes at least its 4-byte kind word: sizes that claim more
    // cells than that are damaged, and are never allocated.
    bool ok = DsReadI32(stream, &width) && DsReadI32(stream, &height) && SizeAllowed(width, height) &&
              int64_t(width) * height <= DsRemaining(stream) / 4;
    // Cells are read into this grid, so damage found halfway leaves the real one untouched; its
    // destructor frees whatever was read.
    CDS_Grid scratch(0, 0);
    ok = ok && scratch.SetSize(width, height);
    // A grid of no rows may still claim two billion columns: walk cells only.
    for (int32_t x = 0; ok && height > 0 && x < width; ++x) {
        for (int32_t y = 0; ok && y < height; ++y) {
            RValue value;
            // Gives the value a valid state, so the release below is right even when ReadValue
            // fails early.
            SetUndefined(&value);
            ok = ReadValue(value, stream, mode);
            if (ok) scratch.SetCell(x, y, &value);
            RELEASE_RValue(&value);
        }
    }
    if (!ok) return false;
    // The old cells and proxy leave with the scratch grid.
    std::swap(m_cells, scratch.m_cells);
    std::swap(m_width, scratch.m_width);
    std::swap(m_height, scratch.m_height);
    std::swap(m_proxy, scratch.m_proxy);
    // A proxy made while reading has the scratch grid as its owner, which is about to be
    // destroyed, so the owners must follow the swap.
    if (m_proxy) m_proxy->m_owner = this;
    if (scratch.m_proxy) scratch.m_proxy->m_owner = &scratch;
    return true;
}

int32_t DsGridCreate(int32_t width, int32_t height)
{
    // Starts empty and sizes in a second step because the constructor cannot report failure. A
    // refused grid is deleted before it takes a slot.
    auto* grid = new CDS_Grid(0, 0);
    if (!grid->SetSize(width, height)) {
        delete grid;
        return -1;
    }
    return DsTableOf(DS_CLASS_GRID).Allocate(grid);
}

CDS_Grid** GetTheGrids(int32_t* count)
{
    DsSlotTable& table = DsTableOf(DS_CLASS_GRID);
    *count = table.count;
    return reinterpret_cast<CDS_Grid**>(table.slots);
}

int32_t CountDsGridEntries(int32_t* highest, int32_t* tableCount)
{
    const DsSlotTable& table = DsTableOf(DS_CLASS_GRID);
    *tableCount = table.count;
    return table.CountLive(highest);
}
