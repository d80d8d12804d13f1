// The grid search: breadth first over the cells, the distance marks kept in
// the cells themselves (the start holds 1, a reached cell its step count
// plus 1), a ring-buffer queue shared by every search and kept at its
// largest size, and one pass at the end that frees every marked cell again.
#include <cstdlib>

#include "object/MotionPlanningGrid.h"
#include "object/Path.h"

namespace {

constexpr float kGridPathPointSpeed = 100.0f;

// The search queue: capacity a power of two (-1 before first use); indices
// advance by masking with capacity - 1.
int32_t* g_pPathBuff = nullptr;
int32_t g_path_currsize = -1;
int32_t g_path_head = 0;
int32_t g_path_tail = 0;
int32_t g_path_queue_count = 0;

// Twice the capacity (4096 at first), the queued items moved to the start
// in queue order.
void PathQueue_Grow()
{
    const int32_t size = g_path_currsize < 0 ? 4096 : g_path_currsize * 2;
    auto* buffer = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * size_t(size)));
    if (!buffer) std::abort();
    for (int32_t i = 0; i < g_path_queue_count; ++i)
        buffer[i] = g_pPathBuff[(g_path_tail + i) & (g_path_currsize - 1)];
    std::free(g_pPathBuff);
    g_pPathBuff = buffer;
    g_path_currsize = size;
    g_path_tail = 0;
    g_path_head = g_path_queue_count;
}

void PathQueue_Clear()
{
    g_path_head = 0;
    g_path_tail = 0;
    g_path_queue_count = 0;
}

void PathQueue_Push(int32_t cell)
{
    if (g_path_currsize < 0 || ((g_path_head + 1) & (g_path_currsize - 1)) == g_path_tail) PathQueue_Grow();
    g_pPathBuff[g_path_head] = cell;
    g_path_head = (g_path_head + 1) & (g_path_currsize - 1);
    ++g_path_queue_count;
}

int32_t PathQueue_Pop()
{
    const int32_t cell = g_pPathBuff[g_path_tail];
    g_path_tail = (g_path_tail + 1) & (g_path_currsize - 1);
    --g_path_queue_count;
    return cell;
}

} // namespace

bool CMotionGrid::ComputePath(CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool diagonal)
{
    if (!path) return false;
    const int64_t hs = ColumnOf(xs), vs = RowOf(ys), hg = ColumnOf(xg), vg = RowOf(yg);
    const auto inside = [this](int64_t h, int64_t v) { return h >= 0 && h < m_hcells && v >= 0 && v < m_vcells; };
    if (!inside(hs, vs) || !inside(hg, vg)) return false;
    const int32_t start = int32_t(vs + hs * m_vcells);
    const int32_t goal = int32_t(vg + hg * m_vcells);
    if (m_cells[start] == kBlocked || m_cells[goal] == kBlocked) return false;

    int32_t* const cells = m_cells;
    const int32_t rows = m_vcells;
    cells[start] = 1;
    PathQueue_Clear();
    PathQueue_Push(start);
    bool found = false;
    while (g_path_queue_count > 0) {
        const int32_t c = PathQueue_Pop();
        if (c == goal) {
            found = true;
            break;
        }
        const int32_t h = c / rows;
        const int32_t v = c % rows;
        // Open: inside the grid, free and not reached yet. Every test is
        // made before any neighbour is marked.
        const bool w = h > 0 && cells[c - rows] == 0;
        const bool e = h < m_hcells - 1 && cells[c + rows] == 0;
        const bool n = v > 0 && cells[c - 1] == 0;
        const bool s = v < rows - 1 && cells[c + 1] == 0;
        const bool sw = diagonal && w && s && cells[c - rows + 1] == 0;
        const bool nw = diagonal && w && n && cells[c - rows - 1] == 0;
        const bool se = diagonal && e && s && cells[c + rows + 1] == 0;
        const bool ne = diagonal && e && n && cells[c + rows - 1] == 0;
        const int32_t mark = cells[c] + 1;
        const auto reach = [&](bool open, int32_t cell) {
            if (!open) return;
            cells[cell] = mark;
            PathQueue_Push(cell);
        };
        reach(w, c - rows);
        reach(e, c + rows);
        reach(n, c - 1);
        reach(s, c + 1);
        reach(sw, c - rows + 1);
        reach(nw, c - rows - 1);
        reach(se, c + rows + 1);
        reach(ne, c + rows - 1);
    }
    if (found) WritePath(path, start, goal, xs, ys, xg, yg, diagonal);
    for (int32_t i = 0; i < m_cellCount; ++i)
        if (cells[i] > 0) cells[i] = kFree;
    return found;
}

// Walks back from the goal over the marks, one step less each time, and
// writes start, the centres of the cells between, and goal.
void CMotionGrid::WritePath(CPath* path, int32_t startCell, int32_t goalCell, int32_t xs, int32_t ys, int32_t xg,
                            int32_t yg, bool diagonal) const
{
    path->Clear();
    path->SetKind(CPath::kStraight);
    path->SetClosed(false);
    path->AddPoint(float(xg), float(yg), kGridPathPointSpeed);
    const auto value = [this](int32_t h, int32_t v) {
        const int32_t* cell = Cell(h, v);
        return cell ? *cell : kBlocked;
    };
    int32_t h = goalCell / m_vcells;
    int32_t v = goalCell % m_vcells;
    const int32_t hs = startCell / m_vcells;
    const int32_t vs = startCell % m_vcells;
    while (h != hs || v != vs) {
        const int32_t want = value(h, v) - 1;
        static constexpr int kSteps[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        static constexpr int kDiagonals[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
        bool moved = false;
        for (const auto& d : kSteps) {
            if (value(h + d[0], v + d[1]) != want) continue;
            h += d[0];
            v += d[1];
            moved = true;
            break;
        }
        for (int i = 0; diagonal && !moved && i < 4; ++i) {
            const int dh = kDiagonals[i][0], dv = kDiagonals[i][1];
            if (value(h + dh, v + dv) != want || value(h + dh, v) == kBlocked || value(h, v + dv) == kBlocked)
                continue;
            h += dh;
            v += dv;
            moved = true;
        }
        // Every reached cell has a neighbour one step nearer the start.
        if (!moved) break;
        if (h == hs && v == vs) break;
        path->AddPoint(float(double(m_left) + double(h) * m_cellWidth + m_cellWidth * 0.5),
                       float(double(m_top) + double(v) * m_cellHeight + m_cellHeight * 0.5), kGridPathPointSpeed);
    }
    path->AddPoint(float(xs), float(ys), kGridPathPointSpeed);
    path->Reverse();
}
