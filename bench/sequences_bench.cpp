// The per-step sequence stage of a room full of playing sequences: 1,000
// sequence elements, each playing a looping sequence of 8 graphic tracks
// whose position and rotation sub-tracks blend between two keyframes. The
// game is packed and run in-process on the headless host; after its first
// frame, with the elements built, one iteration is one sequence stage
// (g_SequenceManager.UpdateInstancesForRoom): every head moves, so every
// track is evaluated again and every node's transform recomposed.
//
// The last line is "sequences: us_per_frame X", the stage's time per frame
// in microseconds. SEQUENCES_ELEMENTS (1000) sets the element count.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "GameFrame.h"
#include "core/RunGlobals.h"
#include "gamedata/description/Description.h"
#include "room/Room.h"
#include "sequence/SequenceInstance.h"
#include "sequence/SequenceManager.h"
#include "sequence/TrackEval.h"

namespace {

constexpr int kTracks = 8;

int EnvInt(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

std::string Description(int elements)
{
    std::string text = "header { version 17; room_order 0; speed 60 }\nsequences {\n"
                       "  sequence \"dance\" { loop 1; speed 1; speed_type 1; length 60\n";
    for (int t = 0; t < kTracks; ++t) {
        const std::string x = std::to_string(10 * t);
        text += "    track graphic \"part" + std::to_string(t) + "\" { key 0 60 { channel 0 -1 }\n"
                "      track real \"position\" { subtype 14; interpolation 1\n"
                "        key 0 1 { channel 0 " + x + " -1; channel 1 0 -1 }\n"
                "        key 59 1 { channel 0 " + x + " -1; channel 1 100 -1 } }\n"
                "      track real \"rotation\" { subtype 8; interpolation 1\n"
                "        key 0 1 { channel 0 0 -1 }; key 59 1 { channel 0 360 -1 } }\n"
                "    }\n";
    }
    text += "  }\n}\nrooms { room \"rm\" { size 640 480\n  layer \"L\" { id 5; depth 0\n";
    for (int e = 0; e < elements; ++e)
        text += "    sequence { sequence 0; at " + std::to_string(e % 640) + " " + std::to_string(e % 480) +
                "; head_position " + std::to_string(e % 60) + " }\n";
    text += "  }\n} }\n";
    return text;
}

int g_elements = 1000;
std::string g_problem;  // why the benchmark cannot run, or empty

// Why the running room is not what the benchmark expects, or empty: every
// element plays and one stage moves the heads and fills the node trees.
std::string CheckRoom()
{
    if (!g_RunningRoom || g_RunningRoom->m_sequenceInstances.m_count != g_elements)
        return "the room does not hold " + std::to_string(g_elements) + " sequence elements";
    g_SequenceManager.UpdateInstancesForRoom(g_RunningRoom);
    int nodes = 0;
    for (int32_t i = 0; i < g_SequenceManager.InstanceSlotCount(); ++i)
        if (CSequenceInstance* si = g_SequenceManager.GetInstanceFromID(i))
            for (TrackEvalNode* n = si->m_activeTracks; n; n = n->m_next) ++nodes;
    if (nodes != g_elements * kTracks) return "the stage left " + std::to_string(nodes) + " nodes";
    return {};
}

void Stage(benchmark::State& state)
{
    if (!g_problem.empty()) {
        state.SkipWithError(g_problem.c_str());
        return;
    }
    for (auto _ : state) g_SequenceManager.UpdateInstancesForRoom(g_RunningRoom);
}

class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        benchmark::ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Iteration) m_micros = run.GetAdjustedRealTime();
    }
    double micros() const { return m_micros; }

private:
    double m_micros = -1;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    g_elements = EnvInt("SEQUENCES_ELEMENTS", 1000);
    bench::PinToCurrentCpu();
    benchmark::RegisterBenchmark("sequences_stage", Stage)->Unit(benchmark::kMicrosecond);

    Reporter reporter;
    const std::string problem = bench::RunInFirstFrame(
        solvane::gamedata::PackDescription(Description(g_elements), "sequences"),
        [&] {
            g_problem = CheckRoom();
            if (!bench::CountingInstructions()) {
                benchmark::RunSpecifiedBenchmarks(&reporter);
            } else if (g_problem.empty()) {
                bench::CountedRun([] { g_SequenceManager.UpdateInstancesForRoom(g_RunningRoom); });
            }
        },
        false);
    if (!problem.empty()) {
        g_problem = problem;
        benchmark::RunSpecifiedBenchmarks(&reporter);
    }
    benchmark::Shutdown();
    std::fflush(stdout);
    if (bench::CountingInstructions()) {
        std::printf("sequences: %s\n", g_problem.empty() ? "counted" : g_problem.c_str());
        return g_problem.empty() ? 0 : 1;
    }
    if (reporter.micros() < 0) {
        std::printf("sequences: no figure, %s\n", g_problem.empty() ? "the benchmark did not run" : g_problem.c_str());
        return 1;
    }
    std::printf("sequences: us_per_frame %.1f\n", reporter.micros());
    return 0;
}
