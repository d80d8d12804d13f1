// Step events of many instances: bench/instances/instances.game makes
// 10,000 instances of one object whose step event does x += hspeed and
// counter += 1. The game is packed and loaded in-process on the headless
// host; after its first frame, with the room and its instances in place:
//
//   instances_step   the step stage alone (HandleStep(0)): 10,000 events
//   instances_frame  a whole frame (every stage, headless drawing included)
//
// Each reports "us_per_event", its time per iteration divided by the
// instance count; the last lines are "instances_step: us_per_event X" and
// "instance_event: ratio R", X against its limit of 0.12 microseconds.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "GameFrame.h"
#include "gamedata/description/Description.h"
#include "object/Instance.h"
#include "object/InstanceIdTable.h"
#include "runner/EventStages.h"
#include "runner/Startup.h"

namespace {

namespace fs = std::filesystem;

constexpr int kInstances = 10000;
// The step stage's limit per instance event, in microseconds.
constexpr double kEventLimitMicros = 0.12;
// Made instances take ids after the highest room id (none here: 100000).
constexpr int kFirstId = 100001;

// Why the loaded game is not what the benchmark expects, or empty: every
// instance exists and one step stage moves the first and the last by hspeed.
std::string CheckGame()
{
    CInstance* first = CInstance::ms_ID2Instance.Find(kFirstId);
    CInstance* last = CInstance::ms_ID2Instance.Find(kFirstId + kInstances - 1);
    if (!first || !last) return "the room does not hold " + std::to_string(kInstances) + " instances";
    if (CInstance::ms_ID2Instance.Find(kFirstId + kInstances)) return "the room holds more instances than expected";
    const float before[2] = {first->x, last->x};
    HandleStep(0);
    if (first->x != before[0] + 0.5f || last->x != before[1] + 0.5f) return "a step event did not move its instance";
    // A frame moves them twice: the step event and the motion by hspeed.
    iPad_Process();
    if (first->x != before[0] + 1.5f || last->x != before[1] + 1.5f) return "a frame did not run the step events";
    return {};
}

std::string g_problem;  // why the benchmarks cannot run, or empty

// Runs work once per iteration and reports the wall time per instance.
template <typename Work>
void PerEvent(benchmark::State& state, Work work)
{
    if (!g_problem.empty()) {
        state.SkipWithError(g_problem.c_str());
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) work();
    const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
    state.counters["us_per_event"] = spent.count() / (double(state.iterations()) * kInstances);
}

void StepStage(benchmark::State& state) { PerEvent(state, [] { HandleStep(0); }); }

void WholeFrame(benchmark::State& state) { PerEvent(state, [] { iPad_Process(); }); }

// Keeps the step stage's time per iteration for the last line.
class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        benchmark::ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Iteration &&
                run.run_name.function_name == "instances_step")
                m_stepMicros = run.GetAdjustedRealTime();  // in the benchmark's unit, microseconds
    }
    double stepMicros() const { return m_stepMicros; }

private:
    double m_stepMicros = -1;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const fs::path game = "bench/instances/instances.game";
    const fs::path root = bench::RepositoryRoot({game});
    if (root.empty()) {
        std::fprintf(stderr, "bench_instances: cannot find bench/instances (run from the repository or set SOLVANE_SOURCE_DIR)\n");
        return 1;
    }
    // One processor throughout: a figure with a fixed limit must not
    // depend on which processors the system moves the run across.
    bench::PinToCurrentCpu();
    benchmark::RegisterBenchmark("instances_step", StepStage)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("instances_frame", WholeFrame)->Unit(benchmark::kMicrosecond);

    Reporter reporter;
    const std::string problem = bench::RunInFirstFrame(
        solvane::gamedata::PackDescriptionFile((root / game).string()),
        [&] {
            g_problem = CheckGame();
            if (!bench::CountingInstructions()) {
                benchmark::RunSpecifiedBenchmarks(&reporter);
            } else if (g_problem.empty()) {
                HandleStep(0);
                bench::CountedRun([] { HandleStep(0); });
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
        std::printf("instances_step: %s\n", g_problem.empty() ? "counted" : g_problem.c_str());
        return g_problem.empty() ? 0 : 1;
    }
    if (reporter.stepMicros() < 0) {
        std::printf("instances_step: no figure, %s\n", g_problem.empty() ? "the benchmark did not run" : g_problem.c_str());
        return 1;
    }
    std::printf("instances_step: us_per_event %.4f\n", reporter.stepMicros() / kInstances);
    std::printf("instance_event: ratio %.2f\n", reporter.stepMicros() / kInstances / kEventLimitMicros);
    return 0;
}
