// Families of workload pairs timed against Lua 5.4: every pair
// bench/FAMILY/NAME.game (assembly) and bench/FAMILY/NAME.lua found there is
// one workload, so a workload is added by adding its two files.
//
// The Lua file returns its work function, which returns a number; Lua runs
// it through bench/vm/run.lua, which times it in-process with os.clock and
// prints seconds per run and the number one run returns. Ours: the game is
// packed, loaded in-process on the headless host, and code entry 0 runs
// through Code_Execute once per iteration, after one run whose result must
// equal Lua's (a string result by its byte length), with the collector's
// turn after each millisecond of runs (kCollectorTurnSeconds), then timed as run.lua
// times Lua: the process's processor time, in batches of at least 10 ms for
// about a round's time, the fastest batch's time per run. Both sides run on
// one processor, in alternating rounds. The last lines are "FAMILY_NAME: ratio
// R", our fastest round's time per run / Lua's. A family may also time each
// Lua file on LuaJIT's interpreter (luajit -joff, its compiler off), in the
// same rounds; that ratio follows on the line.
//
// Words after the benchmark library's flags name the workloads to run (all
// when none): bench/run.sh vm fib loop
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/RValue.h"
#include "gamedata/description/Description.h"
#include "harness/GameHarness.h"
#include "GameFrame.h"
#include "ProcessTime.h"
#include "ratio.h"
#include "vm/Code.h"

namespace {

namespace fs = std::filesystem;

// The family: its folder bench/FAMILY and the prefix of its benchmark names.
std::string g_family;

struct Workload {
    std::string name;      // bench/FAMILY/NAME.game and NAME.lua
    double expected = 0;   // what one Lua run returns
    std::string problem;   // why the Lua side cannot be measured, or empty
};

std::vector<Workload> FindWorkloads(const fs::path& dir)
{
    std::vector<Workload> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".game") continue;
        fs::path lua = entry.path();
        lua.replace_extension(".lua");
        if (fs::exists(lua)) found.push_back({entry.path().stem().string()});
    }
    std::sort(found.begin(), found.end(), [](const Workload& a, const Workload& b) { return a.name < b.name; });
    return found;
}

bool Matches(double got, double want) { return std::fabs(got - want) <= 1e-9 * std::fmax(1.0, std::fabs(want)); }

// Why our result differs from the expected one, or empty.
std::string CheckResult(const RValue& r, double expected)
{
    double got;
    switch (r.Kind()) {
    case VALUE_STRING: got = r.pRefString ? double(r.pRefString->m_size & 0x7FFFFFFFu) : 0; break;
    case VALUE_REAL:
    case VALUE_BOOL: got = r.val; break;
    case VALUE_INT32: got = r.v32; break;
    case VALUE_INT64: got = double(r.v64); break;
    default: return "a result of kind " + std::to_string(r.Kind());
    }
    return Matches(got, expected) ? "" : "the result " + std::to_string(got) + " (Lua " + std::to_string(expected) + ")";
}

// The last line of a message that may span lines.

// ---------------------------------------------------------------- ours

// Each side runs for about this long per round, the rounds alternating
// between ours and Lua; each side's fastest round counts.
constexpr double kRoundSeconds = 0.05;
constexpr int kRounds = 15;

// The collector takes its turn (a frame's step) after each millisecond of
// runs, and within the timed batches. A game gives it one turn a frame, 16.7
// ms at 60 fps; a turn after every run (some microseconds) counted its fixed
// cost per turn, waking the collector thread and switching to it on the one
// processor the bench keeps to, hundreds of times as often as a game pays it.
constexpr double kCollectorTurnSeconds = 0.001;

CCode* g_code = nullptr;
std::string g_loadProblem;
std::vector<std::string> g_skipped;

std::set<std::string> g_skippedNames;

void Skip(benchmark::State& state, const Workload& w, const std::string& why)
{
    state.SkipWithError(why.c_str());
    if (!g_skippedNames.insert(w.name).second) return;
    g_skipped.push_back(g_family + "_" + w.name + ": no ratio, " + why);
}

void Ours(benchmark::State& state, const Workload* w)
{
    if (!w->problem.empty()) {
        Skip(state, *w, w->problem);
        return;
    }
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
    const std::string wrong = CheckResult(result, w->expected);
    RELEASE_RValue(&result);
    if (!wrong.empty()) {
        Skip(state, *w, "our run gave " + wrong);
        return;
    }
    // As bench/vm/run.lua times the Lua side (os.clock is the process's
    // processor time), so that neither a busy neighbour nor the way the
    // figure is taken counts against one side only.
    const auto processSeconds = solvane_bench::ProcessSeconds;
    for (auto _ : state) {
        double best = HUGE_VAL;
        const double start = processSeconds();
        do {
            int runs = 0;
            const double batch = processSeconds();
            double now = batch;
            double sinceTurn = 0;
            do {
                RValue r{};
                r.kind = VALUE_UNDEFINED;
                Code_Execute(nullptr, nullptr, g_code, &r, 0);
                RELEASE_RValue(&r);
                if (sinceTurn >= kCollectorTurnSeconds) {
                    bench::EndOfRun();
                    sinceTurn = 0;
                }
                ++runs;
                const double was = now;
                now = processSeconds();
                sinceTurn += now - was;
            } while (now - batch < 0.01);
            best = std::min(best, (now - batch) / runs);
        } while (processSeconds() - start < kRoundSeconds);
        state.SetIterationTime(best);
    }
}

// Runs the workload's benchmark inside one frame of its loaded game.
void RunOurs(const Workload& w, const fs::path& dir, benchmark::BenchmarkReporter& reporter)
{
    const std::string filter = "^" + g_family + "_" + w.name + ":ours";
    g_loadProblem.clear();
    const std::string problem = bench::RunInFirstFrame((dir / (w.name + ".game")).string(), [&](CCode* code) {
        g_code = code;
        benchmark::RunSpecifiedBenchmarks(&reporter, filter);
        g_code = nullptr;
    });
    if (problem.empty()) return;
    g_loadProblem = problem;
    benchmark::RunSpecifiedBenchmarks(&reporter, filter);
}

// Runs entry 0 once to warm up, then once inside CountedRun (no Lua, no
// timing: bench/callgrind.sh counts the instructions).
int CountOurs(const std::vector<Workload>& workloads, const fs::path& dir)
{
    const auto runOnce = [] {
        RValue r{};
        r.kind = VALUE_UNDEFINED;
        Code_Execute(nullptr, nullptr, g_code, &r, 0);
        RELEASE_RValue(&r);
    };
    int failed = 0;
    for (const Workload& w : workloads) {
        const std::string problem = bench::RunInFirstFrame((dir / (w.name + ".game")).string(), [&](CCode* code) {
            g_code = code;
            runOnce();
            bench::EndOfRun();
            bench::CountedRun(runOnce);
            bench::EndOfRun();
            g_code = nullptr;
        });
        std::printf("%s_%s: %s\n", g_family.c_str(), w.name.c_str(), problem.empty() ? "counted" : problem.c_str());
        if (!problem.empty()) ++failed;
    }
    return failed == 0 ? 0 : 1;
}

// ---------------------------------------------------------------- Lua

void Reference(benchmark::State& state, const Workload* w, fs::path runner, fs::path script)
{
    if (!w->problem.empty()) {
        Skip(state, *w, w->problem);
        return;
    }
    for (auto _ : state) {
        double seconds = 0, result = 0;
        const std::string problem = bench::RunLua(runner, script, kRoundSeconds, &seconds, &result);
        if (!problem.empty()) {
            Skip(state, *w, problem);
            return;
        }
        state.SetIterationTime(seconds);
    }
}

// The second reference: LuaJIT with its compiler off. A failure is noted
// once and leaves the other sides running.
constexpr const char* kLuaJitInterpreter = "luajit -joff";
std::set<std::string> g_luaJitProblems;

void LuaJitReference(benchmark::State& state, const Workload* w, fs::path runner, fs::path script)
{
    for (auto _ : state) {
        double seconds = 0, result = 0;
        std::string problem = bench::RunLua(runner, script, kRoundSeconds, &seconds, &result, kLuaJitInterpreter);
        if (problem.empty() && !Matches(result, w->expected)) problem = "LuaJIT gave " + std::to_string(result);
        if (!problem.empty()) {
            state.SkipWithError(problem.c_str());
            if (g_luaJitProblems.insert(w->name).second)
                g_skipped.push_back(g_family + "_" + w->name + ": no LuaJIT ratio, " + bench::LastMessage(problem));
            return;
        }
        state.SetIterationTime(seconds);
    }
}

// Runs every workload pair of bench/FAMILY, ours against Lua (and against
// LuaJIT's interpreter when withLuaJit).
inline int RunPairBench(const char* family, int argc, char** argv, bool withLuaJit = false)
{
    g_family = family;
    benchmark::Initialize(&argc, argv);
    const fs::path root = bench::RepositoryRoot({fs::path("bench") / g_family, "bench/vm/run.lua"});
    if (root.empty()) {
        std::fprintf(stderr, "bench_%s: cannot find bench/%s (run from the repository or set SOLVANE_SOURCE_DIR)\n", family,
                     family);
        return 1;
    }
    const fs::path dir = root / "bench" / g_family;
    const fs::path runner = root / "bench" / "vm" / "run.lua";
    std::vector<Workload> workloads = FindWorkloads(dir);
    const std::vector<std::string> chosen(argv + 1, argv + argc);
    for (const std::string& name : chosen) {
        if (std::none_of(workloads.begin(), workloads.end(), [&](const Workload& w) { return w.name == name; })) {
            std::fprintf(stderr, "bench_%s: no workload named \"%s\"\n", family, name.c_str());
            return 1;
        }
    }
    if (!chosen.empty())
        workloads.erase(std::remove_if(workloads.begin(), workloads.end(),
                                       [&](const Workload& w) {
                                           return std::find(chosen.begin(), chosen.end(), w.name) == chosen.end();
                                       }),
                        workloads.end());
    if (bench::CountingInstructions()) return CountOurs(workloads, dir);
    // One quick Lua run gives the result our run must match.
    for (Workload& w : workloads) {
        double seconds = 0;
        w.problem = bench::RunLua(runner, dir / (w.name + ".lua"), 0.01, &seconds, &w.expected);
    }
    for (const Workload& w : workloads) {
        const std::string name = g_family + "_" + w.name;
        benchmark::RegisterBenchmark((name + ":ours").c_str(), Ours, &w)
            ->Unit(benchmark::kMicrosecond)
            ->UseManualTime()
            ->Iterations(1);
        benchmark::RegisterBenchmark((name + ":reference").c_str(), Reference, &w, runner, dir / (w.name + ".lua"))
            ->Unit(benchmark::kMicrosecond)
            ->UseManualTime()
            ->Iterations(1);
        if (withLuaJit)
            benchmark::RegisterBenchmark((name + ":luajit").c_str(), LuaJitReference, &w, runner, dir / (w.name + ".lua"))
                ->Unit(benchmark::kMicrosecond)
                ->UseManualTime()
                ->Iterations(1);
    }
    bench::PinToCurrentCpu();
    solvane_bench::RatioReporter reporter;
    for (const Workload& w : workloads) {
        for (int round = 0; round < kRounds && g_skippedNames.count(w.name) == 0; ++round) {
            RunOurs(w, dir, reporter);
            benchmark::RunSpecifiedBenchmarks(&reporter, "^" + g_family + "_" + w.name + ":reference");
            if (withLuaJit && g_luaJitProblems.count(w.name) == 0)
                benchmark::RunSpecifiedBenchmarks(&reporter, "^" + g_family + "_" + w.name + ":luajit");
        }
    }
    benchmark::Shutdown();
    std::fflush(stdout);
    for (const std::string& line : g_skipped) std::printf("%s\n", line.c_str());
    reporter.PrintRatios();
    return 0;
}

} // namespace
