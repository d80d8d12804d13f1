// The interpreter against Lua 5.4 on five workloads: a numeric loop on
// locals, recursive script calls, string concatenation, array fill and read,
// and variable access on an object (global variables here). Each workload
// is written twice: bench/vm/NAME.game in assembly and bench/vm/NAME.lua.
//
// Ours: the game is packed, loaded in-process on the headless host, and
// code entry 0 runs through Code_Execute once per iteration (after one run
// whose result is checked). Reference: lua5.4 runs bench/vm/run.lua, which
// times the same work in-process with os.clock and prints seconds per run
// and the result (checked the same way). The last lines are
// "vm_NAME: ratio R", our time / Lua's.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/RValue.h"
#include "gamedata/description/Description.h"
#include "harness/GameHarness.h"
#include "GameFrame.h"
#include "ratio.h"
#include "vm/Code.h"

namespace {

namespace fs = std::filesystem;

struct Workload {
    const char* name;   // bench/vm/NAME.game and NAME.lua
    double expected;    // the number one run returns (a string result: its length)
    bool stringResult;
};

const Workload kWorkloads[] = {
    {"loop", 9999900000.0, false},  // sum of i * 2 for i below 100000
    {"fib", 6765.0, false},         // fib(20)
    {"concat", 1000.0, true},       // 1000 appends of "x"
    {"array", 499500.0, false},     // sum of 0 .. 999
    {"fields", 30000.0, false},     // px 10000 + py 20000
};

// bench/vm, from SOLVANE_SOURCE_DIR, the working folder (bench/run.sh runs
// from the repository) or the program's place in build/bench/bench.
fs::path WorkloadDir()
{
    std::vector<fs::path> roots;
    if (const char* env = std::getenv("SOLVANE_SOURCE_DIR")) roots.emplace_back(env);
    roots.push_back(fs::current_path());
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) roots.push_back(exe.parent_path().parent_path().parent_path().parent_path());
    for (const fs::path& root : roots)
        if (fs::exists(root / "bench" / "vm" / "run.lua")) return root / "bench" / "vm";
    return {};
}

bool Matches(double got, double want) { return std::fabs(got - want) <= 1e-9 * std::fmax(1.0, std::fabs(want)); }

// Why a run's result is wrong, or empty.
std::string CheckResult(const RValue& r, const Workload& w)
{
    if (w.stringResult) {
        if (r.Kind() != VALUE_STRING || !r.pRefString) return "expected a string result";
        const double length = double(r.pRefString->m_size & 0x7FFFFFFFu);
        return Matches(length, w.expected) ? "" : "a string of length " + std::to_string(length);
    }
    double got;
    switch (r.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: got = r.val; break;
    case VALUE_INT32: got = r.v32; break;
    case VALUE_INT64: got = double(r.v64); break;
    default: return "a result of kind " + std::to_string(r.Kind());
    }
    return Matches(got, w.expected) ? "" : "the result " + std::to_string(got);
}


// ---------------------------------------------------------------- ours

// The loaded game's code while its benchmark runs (inside the harness tick).
CCode* g_code = nullptr;
std::string g_loadProblem;
// Workloads without a ratio, and why: printed just before the ratios.
std::vector<std::string> g_skipped;

void Skip(benchmark::State& state, const Workload& w, const std::string& why)
{
    state.SkipWithError(why.c_str());
    g_skipped.push_back(std::string("vm_") + w.name + ": no ratio, " + why);
}

void Ours(benchmark::State& state, const Workload* w)
{
    if (!g_code) {
        Skip(state, *w, g_loadProblem);
        return;
    }
    RValue result{};
    result.kind = VALUE_UNDEFINED;
    if (!Code_Execute(nullptr, nullptr, g_code, &result, 0)) {
        RELEASE_RValue(&result);
        Skip(state, *w, "Code_Execute did not run the code");
        return;
    }
    const std::string wrong = CheckResult(result, *w);
    RELEASE_RValue(&result);
    if (!wrong.empty()) {
        Skip(state, *w, "our run gave " + wrong);
        return;
    }
    for (auto _ : state) {
        RValue r{};
        r.kind = VALUE_UNDEFINED;
        Code_Execute(nullptr, nullptr, g_code, &r, 0);
        RELEASE_RValue(&r);
    }
}

// Runs the workload's benchmark inside one frame of its loaded game.
void RunOurs(const Workload& w, const fs::path& dir, benchmark::BenchmarkReporter& reporter)
{
    const std::string filter = std::string("^vm_") + w.name + ":ours";
    g_loadProblem.clear();
    const std::string problem = bench::RunInFirstFrame((dir / (std::string(w.name) + ".game")).string(), [&](CCode* code) {
        g_code = code;
        benchmark::RunSpecifiedBenchmarks(&reporter, filter);
        g_code = nullptr;
    });
    if (problem.empty()) return;
    g_loadProblem = problem;
    benchmark::RunSpecifiedBenchmarks(&reporter, filter);
}

// ---------------------------------------------------------------- Lua

void Reference(benchmark::State& state, const Workload* w, fs::path dir)
{
    for (auto _ : state) {
        double seconds = 0, result = 0;
        const std::string problem =
            bench::RunLua(dir / "run.lua", dir / (std::string(w->name) + ".lua"), 0.3, &seconds, &result);
        if (!problem.empty()) {
            Skip(state, *w, problem);
            return;
        }
        if (!Matches(result, w->expected)) {
            Skip(state, *w, "Lua gave the result " + std::to_string(result));
            return;
        }
        state.SetIterationTime(seconds);
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const fs::path dir = WorkloadDir();
    if (dir.empty()) {
        std::fprintf(stderr, "bench_vm: cannot find bench/vm (run from the repository or set SOLVANE_SOURCE_DIR)\n");
        return 1;
    }
    for (const Workload& w : kWorkloads) {
        const std::string name = std::string("vm_") + w.name;
        benchmark::RegisterBenchmark((name + ":ours").c_str(), Ours, &w)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((name + ":reference").c_str(), Reference, &w, dir)
            ->Unit(benchmark::kMicrosecond)
            ->UseManualTime()
            ->Iterations(3);
    }
    solvane_bench::RatioReporter reporter;
    for (const Workload& w : kWorkloads) {
        RunOurs(w, dir, reporter);
        benchmark::RunSpecifiedBenchmarks(&reporter, std::string("^vm_") + w.name + ":reference");
    }
    benchmark::Shutdown();
    std::fflush(stdout);
    for (const std::string& line : g_skipped) std::printf("%s\n", line.c_str());
    reporter.PrintRatios();
    return 0;
}
