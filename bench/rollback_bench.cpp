// Rollback multiplayer's cost per frame: a room of 200 managed instances,
// each with ten variables (numbers, a text, an array of four and a struct
// holding an array), made inside the first frame of a small packed game.
//
//   rollback_save            writing the instance section of a state
//   rollback_load            bringing the room back to a saved state
//   rollback_synctest_frame  what a sync-test session adds to one frame:
//                            the state saved, the previous frame loaded and
//                            run again (with no game code), saved and
//                            checksummed again, and the comparison
//
// The last line is "rollback_synctest_frame: ratio R", the added time as a
// share of a 16.7 ms frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "GameFrame.h"
#include "core/ResultArrays.h"
#include "core/RunGlobals.h"
#include "gamedata/description/Description.h"
#include "net/bindings/RollbackInput.h"
#include "net/bindings/RollbackListener.h"
#include "net/bindings/RollbackStateFormat.h"
#include "net/rollback/Session.h"
#include "object/Instance.h"
#include "room/Room.h"
#include "vm/StringResult.h"
#include "vm/StructRuntime.h"

namespace {

constexpr int kInstances = 200;
constexpr double kFrameMicros = 1e6 / 60.0;

const char* kGame = R"(
header { version 17; room_order 0 }
objects { object "unit" { managed on } }
rooms { room "rm" { size 320 240; layer "Instances" { id 1; depth 0 } } }
)";

std::string g_problem;

void MakeInstances()
{
    for (int i = 0; i < kInstances; ++i) {
        CInstance* instance = g_RunningRoom->AddInstance(float(i), float(i * 2), 0);
        if (!instance) {
            g_problem = "an instance could not be made";
            return;
        }
        for (int k = 0; k < 6; ++k) instance->Add(("n" + std::to_string(k)).c_str(), double(i * k), 0);
        instance->Add("name", "unit", 0);
        RValue list;
        CreateArray(&list, 4, 1.0, 2.0, 3.0, 4.0);
        instance->Add("list", list, 0);
        RValue st;
        QXObjectBase* s = JS_NewPlainStruct(&st);
        s->Add("hp", 100.0, 0);
        s->Add("items", list, 0);
        instance->Add("st", st, 0);
        RELEASE_RValue(&list);
    }
}

// The sync test's own work with the runner's listener: re-running a frame
// runs no game code, only the input hand-out and the advance.
struct BenchListener : Rollback::QBSessionListener {
    RollbackLib::Session* session = nullptr;
    bool advance_frame() override
    {
        uint8_t input[2] = {};
        session->synchronize_input(input, 2, nullptr);
        session->advance_frame();
        return true;
    }
    bool on_event(const RollbackLib::Event&) override { return true; }
};

void Save(benchmark::State& state)
{
    if (!g_problem.empty()) return state.SkipWithError(g_problem.c_str());
    std::vector<uint8_t> bytes;
    std::vector<int32_t> ids;
    for (auto _ : state) {
        bytes.clear();
        Rollback::SaveManagedInstances(bytes, ids);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["bytes"] = double(bytes.size());
    bench::EndOfRun();
}

void Load(benchmark::State& state)
{
    if (!g_problem.empty()) return state.SkipWithError(g_problem.c_str());
    std::vector<uint8_t> bytes;
    std::vector<int32_t> ids;
    Rollback::SaveManagedInstances(bytes, ids);
    for (auto _ : state) {
        Rollback::StateReader in(bytes.data(), bytes.size());
        Rollback::LoadManagedInstances(in, ids.data(), int(ids.size()));
    }
    bench::EndOfRun();
}

void SyncTestFrame(benchmark::State& state)
{
    if (!g_problem.empty()) return state.SkipWithError(g_problem.c_str());
    Rollback::InitInputBuffers(1);
    BenchListener listener;
    RollbackLib::Session session;
    listener.session = &session;
    session.start_synctest(&listener, "bench", 1, 2, false, false);
    session.idle();
    uint8_t input[2] = {1, 0};
    for (auto _ : state) {
        session.add_local_input(0, input, 2);
        listener.advance_frame();
    }
    bench::EndOfRun();
}

class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        benchmark::ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Iteration &&
                run.run_name.function_name == "rollback_synctest_frame")
                m_frameMicros = run.GetAdjustedRealTime();
    }
    double frameMicros() const { return m_frameMicros; }

private:
    double m_frameMicros = -1;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::PinToCurrentCpu();
    benchmark::RegisterBenchmark("rollback_save", Save)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("rollback_load", Load)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("rollback_synctest_frame", SyncTestFrame)->Unit(benchmark::kMicrosecond);
    Reporter reporter;
    const std::string problem = bench::RunInFirstFrame(
        solvane::gamedata::PackDescription(kGame, "rollback.game"),
        [&] {
            if (g_RunningRoom) MakeInstances();
            else g_problem = "the room did not start";
            benchmark::RunSpecifiedBenchmarks(&reporter);
        },
        true);
    if (!problem.empty()) {
        g_problem = problem;
        benchmark::RunSpecifiedBenchmarks(&reporter);
    }
    benchmark::Shutdown();
    std::fflush(stdout);
    if (reporter.frameMicros() < 0) {
        std::printf("rollback_synctest_frame: no figure, %s\n", g_problem.empty() ? "the benchmark did not run" : g_problem.c_str());
        return 1;
    }
    std::printf("rollback_synctest_frame: us_per_frame %.1f\n", reporter.frameMicros());
    std::printf("rollback_synctest_frame: ratio %.3f\n", reporter.frameMicros() / kFrameMicros);
    return 0;
}
