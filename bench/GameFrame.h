// Shared by the benchmark families that run a packed game: finds the
// repository, runs a game's first frame in-process and measures inside it
// (for the Lua pairs: with code entry 0 of the loaded game); runs the Lua
// twin of a workload.
#pragma once

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "gamedata/description/Description.h"
#include "harness/GameHarness.h"
#include "core/CollectorState.h"
#include "vm/Code.h"

namespace bench {

// Keeps this process, and the Lua processes it starts, on the processor it
// runs on now: on a shared machine some processors are slowed by their
// neighbours, and both sides of a ratio must meet the same one.
inline void PinToCurrentCpu()
{
    const int cpu = sched_getcpu();
    if (cpu < 0) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    sched_setaffinity(0, sizeof set, &set);
}

// The last line of a message that may span lines ("Error on load\nUnable
// to find function fib\n" gives its last part).
inline std::string LastMessage(const std::string& text)
{
    const size_t end = text.find_last_not_of("\n ");
    if (end == std::string::npos) return text;
    const size_t begin = text.rfind('\n', end);
    const size_t from = begin == std::string::npos ? 0 : begin + 1;
    return text.substr(from, end + 1 - from);
}

// Instruction counts (bench/callgrind.sh): with SOLVANE_BENCH_COUNT set, a
// family runs each workload's measured work once more inside CountedRun,
// after a first run that warms caches and tables; callgrind counts only
// what runs inside it. Nothing is timed then.
inline bool CountingInstructions() { return std::getenv("SOLVANE_BENCH_COUNT") != nullptr; }

[[gnu::noinline]] inline void CountedRun(const std::function<void()>& work)
{
    work();
    asm volatile("" ::: "memory");  // keeps the call a call, never a tail jump
}

// What the frame loop does after a frame's work: the collector's turn, so
// that what one run of the benchmark dropped is reclaimed, in its time.
inline void EndOfRun() { DoGenerationalGC(-1); }

// The repository root, the first of SOLVANE_SOURCE_DIR, the working folder
// (bench/run.sh runs from the repository) and the program's place in
// build/bench/bench that holds every one of the given paths; empty when none.
inline std::filesystem::path RepositoryRoot(std::initializer_list<std::filesystem::path> needed)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> roots;
    if (const char* env = std::getenv("SOLVANE_SOURCE_DIR")) roots.emplace_back(env);
    roots.push_back(fs::current_path());
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) roots.push_back(exe.parent_path().parent_path().parent_path().parent_path());
    for (const fs::path& root : roots)
        if (std::all_of(needed.begin(), needed.end(), [&](const fs::path& p) { return fs::exists(root / p); }))
            return root;
    return {};
}

// Calls inFrame() once, inside the first frame of the packed game. With
// collect the collector runs as in a played game (the benchmark gives it a
// frame's turn with EndOfRun); without it the game is headless.
// Empty on success, else why it could not run.
inline std::string RunInFirstFrame(const solvane::gamedata::PackResult& packed, const std::function<void()>& inFrame,
                                   bool collect)
{
    if (!packed.ok()) return "packing failed: " + packed.error;
    bool ran = false;
    solvane::harness::RunOptions options;
    options.frames = 1;
    if (collect) options.runnerArgs.clear();
    options.afterTick = [&](int64_t) {
        if (ran) return;
        ran = true;
        inFrame();
    };
    solvane::harness::RunResult run = solvane::harness::RunGameBytes(packed.bytes, options);
    if (ran) return {};
    std::string problem = "the game did not reach its first frame (exit status " + std::to_string(run.exitStatus) + ")";
    if (!run.lines.empty()) problem += ": " + LastMessage(run.lines.back());
    return problem;
}

// Calls inFrame(code) once, inside the first frame of the game packed from
// the description file, with the collector on; code is entry 0 of the game.
inline std::string RunInFirstFrame(const std::string& descriptionPath, const std::function<void(CCode*)>& inFrame)
{
    return RunInFirstFrame(
        solvane::gamedata::PackDescriptionFile(descriptionPath),
        [&] {
            auto code = std::make_unique<CCode>(0u, false);
            inFrame(code.get());
        },
        true);
}

// Runs a Lua script through the runner script (bench/vm/run.lua) for about
// budget seconds; it prints the seconds per run and the result. Empty on
// success, else why it failed. interpreter is the command that runs Lua
// (its program and options).
inline std::string RunLua(const std::filesystem::path& runner, const std::filesystem::path& script, double budget,
                          double* seconds, double* result, const std::string& interpreter = "lua5.4")
{
    const std::string command = interpreter + " '" + runner.string() + "' '" + script.string() + "' " +
                                std::to_string(budget) + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "cannot start " + interpreter;
    char line[256] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    const int status = pclose(pipe);
    if (!read || status != 0 || std::sscanf(line, "%lf %lf", seconds, result) != 2 || *seconds <= 0)
        return interpreter + " failed: " + std::string(line);
    return "";
}

} // namespace bench
