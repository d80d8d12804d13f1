// Motion: route finding on a motion grid.
//
//   mp_grid_path:ours        Motion_Grid_Path on a 256 x 256 grid of 16-unit
//                            cells with walls (about a fifth of the cells,
//                            fixed seed), corner to corner, the route
//                            written into a path; once with diagonal steps
//                            and once without, in turn
//   mp_grid_path:reference   the same searches as a textbook breadth-first
//                            search: a separate distance array, a std::deque
//                            and the route collected into a vector
//
// Microseconds per search; the last line is "mp_grid_path: ratio R".
#include <benchmark/benchmark.h>

#include <deque>
#include <random>
#include <utility>
#include <vector>

#include "object/MotionPlanningGrid.h"
#include "object/Path.h"
#include "ratio.h"

namespace {

constexpr int kCells = 256;
constexpr int kCellSize = 16;
constexpr int kStart = kCellSize / 2;
constexpr int kGoal = kCells * kCellSize - kCellSize / 2;

std::vector<char> g_walls;  // column-major, as the grid keeps its cells
int g_grid = -1;

void Build()
{
    std::mt19937 random(2024);
    std::bernoulli_distribution wall(0.2);
    g_walls.assign(size_t(kCells) * kCells, 0);
    g_grid = Motion_Grid_Create(0, 0, kCells, kCells, kCellSize, kCellSize);
    for (int h = 0; h < kCells; ++h) {
        for (int v = 0; v < kCells; ++v) {
            const bool corner = (h < 2 && v < 2) || (h >= kCells - 2 && v >= kCells - 2);
            if (corner || !wall(random)) continue;
            g_walls[size_t(v + h * kCells)] = 1;
            Motion_Grid_AddCell(g_grid, h, v);
        }
    }
}

void Ours(benchmark::State& state)
{
    CPath path;
    bool diagonal = false;
    int64_t points = 0;
    for (auto _ : state) {
        diagonal = !diagonal;
        if (!Motion_Grid_Path(g_grid, &path, kStart, kStart, kGoal, kGoal, diagonal)) {
            state.SkipWithError("no route");
            return;
        }
        points += path.GetCount();
    }
    state.counters["points"] = double(points) / double(state.iterations());
}

// Breadth first with the same neighbour rules, kept apart from the cells.
bool ReferenceSearch(bool diagonal, std::vector<int>& dist, std::deque<int>& queue,
                     std::vector<std::pair<float, float>>& route)
{
    const int n = kCells;
    dist.assign(size_t(n) * n, 0);
    queue.clear();
    route.clear();
    const int start = 0, goal = (n - 1) + (n - 1) * n;
    const auto open = [&](int h, int v) {
        return h >= 0 && h < n && v >= 0 && v < n && !g_walls[size_t(v + h * n)] && dist[size_t(v + h * n)] == 0;
    };
    dist[size_t(start)] = 1;
    queue.push_back(start);
    bool found = false;
    while (!queue.empty()) {
        const int c = queue.front();
        queue.pop_front();
        if (c == goal) {
            found = true;
            break;
        }
        const int h = c / n, v = c % n;
        const bool w = open(h - 1, v), e = open(h + 1, v), no = open(h, v - 1), s = open(h, v + 1);
        const bool steps[8] = {w, e, no, s, diagonal && w && s && open(h - 1, v + 1),
                               diagonal && w && no && open(h - 1, v - 1), diagonal && e && s && open(h + 1, v + 1),
                               diagonal && e && no && open(h + 1, v - 1)};
        static constexpr int kD[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, 1}, {-1, -1}, {1, 1}, {1, -1}};
        for (int i = 0; i < 8; ++i) {
            if (!steps[i]) continue;
            const int next = (v + kD[i][1]) + (h + kD[i][0]) * n;
            dist[size_t(next)] = dist[size_t(c)] + 1;
            queue.push_back(next);
        }
    }
    if (!found) return false;
    int h = n - 1, v = n - 1;
    route.emplace_back(float(kGoal), float(kGoal));
    while (h != 0 || v != 0) {
        const int want = dist[size_t(v + h * n)] - 1;
        for (const auto& d : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, 1}, {1, 1}, {-1, -1}, {1, -1}}) {
            const int hh = h + d.first, vv = v + d.second;
            if (hh < 0 || hh >= n || vv < 0 || vv >= n || dist[size_t(vv + hh * n)] != want) continue;
            if (d.first && d.second && (!diagonal || g_walls[size_t(v + hh * n)] || g_walls[size_t(vv + h * n)]))
                continue;
            h = hh;
            v = vv;
            break;
        }
        if (h || v) route.emplace_back(float(h * kCellSize + kCellSize / 2), float(v * kCellSize + kCellSize / 2));
    }
    route.emplace_back(float(kStart), float(kStart));
    return true;
}

void Reference(benchmark::State& state)
{
    std::vector<int> dist;
    std::deque<int> queue;
    std::vector<std::pair<float, float>> route;
    bool diagonal = false;
    for (auto _ : state) {
        diagonal = !diagonal;
        if (!ReferenceSearch(diagonal, dist, queue, route)) {
            state.SkipWithError("no route");
            return;
        }
        benchmark::DoNotOptimize(route.data());
    }
}

} // namespace

int main(int argc, char** argv)
{
    Build();
    benchmark::RegisterBenchmark("mp_grid_path:ours", Ours)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("mp_grid_path:reference", Reference)->Unit(benchmark::kMicrosecond);
    const int status = solvane_bench::RunBenchmarksWithRatios(argc, argv);
    FINALIZE_Motion_Grid();
    return status;
}
