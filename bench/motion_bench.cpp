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
// Manual time, microseconds per frame of 10,000 calls; the last line is
// "place_meeting: ratio R".
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "GameFrame.h"
#include "core/RValue.h"
#include "core/RunGlobals.h"
#include "object/Instance.h"
#include "object/InstanceCollision.h"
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
    solvane_bench::RatioReporter reporter;
    const std::string problem = bench::RunInFirstFrame(
        solvane::gamedata::PackDescription(Description()),
        [&] {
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
