// The collision stage of one frame with 10,000 moving instances. A packed
// game holds 10,000 instances of "ball" (a 16 x 16 box sprite) with a
// collision event ball/ball, spread over a 4000 x 4000 room. Before every
// frame each instance moves by its own small step (which marks its box
// dirty, as the movement stage does); then the frame's collision stage runs:
//
//   collision_frame:ours       HandleCollision: the trees are updated and
//                              every moved instance searches its tree
//   collision_frame:reference  a scan: every pair of instances is box-tested
//                              and the touching pairs with an event are
//                              tested and their events run, as the stage does
//
// Only the stage is timed (manual time, microseconds per frame); the last
// lines are "collision_frame: ratio R" and "collision_frame_time: ratio R",
// the mean frame of ours against its limit of 5 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "GameFrame.h"
#include "core/RunGlobals.h"
#include "object/CollisionTree.h"
#include "object/EventDispatch.h"
#include "object/Instance.h"
#include "object/InstanceCollision.h"
#include "object/Object.h"
#include "ratio.h"
#include "room/Room.h"

namespace {

constexpr int kInstances = 10000;
constexpr float kRoomSize = 4000.0f;

std::string Description()
{
    std::string text =
        "header { version 17; room_order 0; max_instance_id 200000 }\n"
        "sprites { sprite \"ball\" { size 16 16; origin 0 0; bbox 0 0 15 15; collision box; frames 1 } }\n"
        "code { entry \"hit\" { asm {\npush.d 1; pop.v.d self.hit\nexit\n} } }\n"
        "objects { object \"ball\" { sprite 0; event collision \"ball\" \"hit\" } }\n"
        "rooms { room \"only\" {\n  size 4000 4000\n";
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> place(0.0f, kRoomSize - 16.0f);
    std::string ids;
    for (int i = 0; i < kInstances; ++i) {
        const int id = 100001 + i;
        text += "  instance { at " + std::to_string(int(place(random))) + " " + std::to_string(int(place(random))) +
                "; object 0; id " + std::to_string(id) + " }\n";
        ids += " " + std::to_string(id);
    }
    text += "  layer \"Balls\" { id 1; depth 0; instances" + ids + " }\n} }\n";
    return text;
}

std::vector<CInstance*> g_balls;
std::vector<float> g_steps;  // per instance: x step, y step
std::string g_problem;
int64_t g_pairs = 0;  // touching pairs of the last frame

// Moves every ball by its step, turning back at the room's edges.
void MoveAll()
{
    for (size_t i = 0; i < g_balls.size(); ++i) {
        CInstance* b = g_balls[i];
        float& sx = g_steps[2 * i];
        float& sy = g_steps[2 * i + 1];
        if (b->x + sx < 0 || b->x + sx > kRoomSize - 16) sx = -sx;
        if (b->y + sy < 0 || b->y + sy > kRoomSize - 16) sy = -sy;
        b->xprevious = b->x;
        b->yprevious = b->y;
        b->SetPosition(b->x + sx, b->y + sy);
    }
}

// The reference stage: all pairs by a scan of the boxes.
void ScanStage()
{
    int64_t pairs = 0;
    for (CInstance* b : g_balls) Maybe_Compute_BoundingBox(b, false);
    const size_t n = g_balls.size();
    for (size_t i = 0; i < n; ++i) {
        CInstance* a = g_balls[i];
        const tagQXRECT& ab = a->m_bbox;
        for (size_t j = i + 1; j < n; ++j) {
            CInstance* b = g_balls[j];
            const tagQXRECT& bb = b->m_bbox;
            if (ab.left > bb.right || bb.left > ab.right || ab.top > bb.bottom || bb.top > ab.bottom) continue;
            if (!Collision_Instance(a, b, false)) continue;
            ++pairs;
            Perform_Event(a, b, EVENT_COLLISION, b->m_ObjectIndex);
            Perform_Event(b, a, EVENT_COLLISION, a->m_ObjectIndex);
        }
    }
    g_pairs = pairs;
}

template <typename Stage>
void Frames(benchmark::State& state, Stage stage)
{
    if (!g_problem.empty()) {
        state.SkipWithError(g_problem.c_str());
        return;
    }
    for (auto _ : state) {
        MoveAll();
        const auto start = std::chrono::steady_clock::now();
        stage();
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(spent.count());
    }
}

// The stage's limit per frame, in milliseconds.
constexpr double kFrameLimitMs = 5.0;

void Ours(benchmark::State& state)
{
    double spent = 0;
    Frames(state, [&] {
        const auto start = std::chrono::steady_clock::now();
        HandleCollision();
        spent += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    });
    if (state.iterations() > 0)
        solvane_bench::ReportLimit("collision_frame_time", spent / double(state.iterations()), kFrameLimitMs);
}
void Reference(benchmark::State& state)
{
    Frames(state, ScanStage);
    state.counters["pairs"] = double(g_pairs);
}

std::string Prepare()
{
    g_balls.clear();
    if (!g_RunningRoom) return "no running room";
    for (CInstance* i = g_RunningRoom->m_active.m_pFirst; i; i = i->m_pNext) g_balls.push_back(i);
    if (int(g_balls.size()) != kInstances) return "the room holds " + std::to_string(g_balls.size()) + " instances";
    std::mt19937 random(99);
    std::uniform_real_distribution<float> step(-3.0f, 3.0f);
    g_steps.resize(g_balls.size() * 2);
    for (float& s : g_steps) s = step(random);
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // One processor throughout: a figure with a fixed limit must not
    // depend on which processors the system moves the run across.
    bench::PinToCurrentCpu();
    benchmark::RegisterBenchmark("collision_frame:ours", Ours)->UseManualTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("collision_frame:reference", Reference)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond)
        ->Iterations(20);
    solvane_bench::RatioReporter reporter;
    const std::string problem = bench::RunInFirstFrame(
        solvane::gamedata::PackDescription(Description()),
        [&] {
            g_problem = Prepare();
            if (!bench::CountingInstructions()) {
                benchmark::RunSpecifiedBenchmarks(&reporter);
            } else if (g_problem.empty()) {
                MoveAll();
                HandleCollision();
                MoveAll();
                bench::CountedRun([] { HandleCollision(); });
            }
        },
        false);
    if (!problem.empty()) {
        g_problem = problem;
        benchmark::RunSpecifiedBenchmarks(&reporter);
    }
    benchmark::Shutdown();
    if (bench::CountingInstructions()) {
        std::printf("collision_frame: %s\n", g_problem.empty() ? "counted" : g_problem.c_str());
        return g_problem.empty() ? 0 : 1;
    }
    reporter.PrintRatios();
    return g_problem.empty() ? 0 : 1;
}
