// Motion and placement queries as game code makes them. A packed game holds
// 2,000 walls (16 x 16 boxes) spread over a 4000 x 4000 room and a mover of
// the same size; one frame of work is 10,000 calls of place_meeting (x, y,
// wall) from the mover at positions drawn beforehand:
//
//   place_meeting:ours       through the built-in, as a script calls it:
//                            arguments read, the target dispatched, the
//                            collision tree searched
//   place_meeting:reference  the same places tested against every wall's
//                            box, then the instance test on the touching ones
//
// Manual time, microseconds per frame of 10,000 calls. And route finding:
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
// Microseconds per search. The last lines are "place_meeting: ratio R" and
// "mp_grid_path: ratio R".
#include <benchmark/benchmark.h>

#include <chrono>
#include <deque>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "GameFrame.h"
#include "core/RValue.h"
#include "core/RunGlobals.h"
#include "object/Instance.h"
#include "object/InstanceCollision.h"
#include "object/MotionPlanningGrid.h"
#include "object/Path.h"
#include "ratio.h"
#include "room/Room.h"
#include "vm/FunctionTable.h"

namespace {

constexpr int kWalls = 2000;
constexpr int kCallsPerFrame = 10000;
constexpr int kWallObject = 1;

std::string Description()
{
    std::string text = "header { version 17; room_order 0 }\n"
                       "sprites { sprite \"box\" { size 16 16; bbox 0 0 15 15; collision box; frames 1 } }\n"
                       "objects { object \"mover\" { sprite 0 }; object \"wall\" { sprite 0; solid on } }\n"
                       "rooms { room \"only\" {\n  size 4000 4000\n"
                       "  instance { at 0 0; object 0; id 100001 }\n";
    std::mt19937 random(4321);
    std::uniform_int_distribution<int> place(0, 4000 - 16);
    std::string ids = " 100001";
    for (int i = 0; i < kWalls; ++i) {
        const int id = 100002 + i;
        text += "  instance { at " + std::to_string(place(random)) + " " + std::to_string(place(random)) +
                "; object 1; id " + std::to_string(id) + " }\n";
        ids += " " + std::to_string(id);
    }
    text += "  layer \"Things\" { id 1; depth 0; instances" + ids + " }\n} }\n";
    return text;
}

CInstance* g_mover = nullptr;
std::vector<CInstance*> g_walls;
std::vector<float> g_places;  // x, y per call
std::string g_problem;
int64_t g_hits = 0;

template <typename Frame>
void Frames(benchmark::State& state, Frame frame)
{
    if (!g_problem.empty()) {
        state.SkipWithError(g_problem.c_str());
        return;
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        g_hits = frame();
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(spent.count());
    }
    state.counters["hits"] = double(g_hits);
}

int64_t BuiltinFrame()
{
    static const int index = Function_Find("place_meeting");
    const TRoutine routine = g_pFunctions[index].f_routine;
    int64_t hits = 0;
    RValue args[3];
    RValue result;
    for (int i = 0; i < kCallsPerFrame; ++i) {
        SetReal(&args[0], g_places[size_t(2 * i)]);
        SetReal(&args[1], g_places[size_t(2 * i + 1)]);
        SetReal(&args[2], kWallObject);
        SetUndefined(&result);
        routine(result, g_mover, nullptr, 3, args);
        hits += result.val != 0.0;
    }
    return hits;
}

// Every wall's box against the mover's box at the place.
int64_t ScanFrame()
{
    int64_t hits = 0;
    const float saveX = g_mover->x, saveY = g_mover->y;
    for (int i = 0; i < kCallsPerFrame; ++i) {
        g_mover->x = g_places[size_t(2 * i)];
        g_mover->y = g_places[size_t(2 * i + 1)];
        Compute_BoundingBox(g_mover, false);
        const tagQXRECT& m = g_mover->m_bbox;
        for (CInstance* w : g_walls) {
            const tagQXRECT& b = w->m_bbox;
            if (m.left > b.right || b.left > m.right || m.top > b.bottom || b.top > m.bottom) continue;
            if (Collision_Instance(w, g_mover, false)) {
                ++hits;
                break;
            }
        }
    }
    g_mover->x = saveX;
    g_mover->y = saveY;
    Compute_BoundingBox(g_mover, false);
    return hits;
}

void Ours(benchmark::State& state) { Frames(state, BuiltinFrame); }
void Reference(benchmark::State& state) { Frames(state, ScanFrame); }

std::string Prepare()
{
    if (!g_RunningRoom) return "no running room";
    if (Function_Find("place_meeting") < 0) return "place_meeting is not registered";
    g_mover = nullptr;
    g_walls.clear();
    for (CInstance* i = g_RunningRoom->m_active.m_pFirst; i; i = i->m_pNext) {
        Maybe_Compute_BoundingBox(i);
        if (i->m_ObjectIndex == kWallObject)
            g_walls.push_back(i);
        else
            g_mover = i;
    }
    if (!g_mover || int(g_walls.size()) != kWalls) return "the room does not hold the mover and the walls";
    std::mt19937 random(77);
    std::uniform_real_distribution<float> place(0.0f, 4000.0f - 16.0f);
    g_places.resize(size_t(2 * kCallsPerFrame));
    for (float& p : g_places) p = place(random);
    return {};
}


// Route finding ----------------------------------------------------------

constexpr int kCells = 256;
constexpr int kCellSize = 16;
constexpr int kStart = kCellSize / 2;
constexpr int kGoal = kCells * kCellSize - kCellSize / 2;

std::vector<char> g_gridWalls;  // column-major, as the grid keeps its cells
int g_grid = -1;

void BuildGrid()
{
    std::mt19937 random(2024);
    std::bernoulli_distribution wall(0.2);
    g_gridWalls.assign(size_t(kCells) * kCells, 0);
    g_grid = Motion_Grid_Create(0, 0, kCells, kCells, kCellSize, kCellSize);
    for (int h = 0; h < kCells; ++h) {
        for (int v = 0; v < kCells; ++v) {
            const bool corner = (h < 2 && v < 2) || (h >= kCells - 2 && v >= kCells - 2);
            if (corner || !wall(random)) continue;
            g_gridWalls[size_t(v + h * kCells)] = 1;
            Motion_Grid_AddCell(g_grid, h, v);
        }
    }
}

void GridOurs(benchmark::State& state)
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
        return h >= 0 && h < n && v >= 0 && v < n && !g_gridWalls[size_t(v + h * n)] && dist[size_t(v + h * n)] == 0;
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
            if (d.first && d.second && (!diagonal || g_gridWalls[size_t(v + hh * n)] || g_gridWalls[size_t(vv + h * n)]))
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

void GridReference(benchmark::State& state)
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
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RegisterBenchmark("place_meeting:ours", Ours)->UseManualTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("place_meeting:reference", Reference)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond)
        ->Iterations(10);
    benchmark::RegisterBenchmark("mp_grid_path:ours", GridOurs)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("mp_grid_path:reference", GridReference)->Unit(benchmark::kMicrosecond);
    solvane_bench::RatioReporter reporter;
    const std::string problem = bench::RunInFirstFrame(
        solvane::gamedata::PackDescription(Description()),
        [&] {
            BuildGrid();
            g_problem = Prepare();
            benchmark::RunSpecifiedBenchmarks(&reporter);
        },
        false);
    if (!problem.empty()) {
        g_problem = problem;
        benchmark::RunSpecifiedBenchmarks(&reporter);
    }
    benchmark::Shutdown();
    reporter.PrintRatios();
    return g_problem.empty() ? 0 : 1;
}
