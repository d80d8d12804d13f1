// Every registered built-in called from game code with no arguments, with
// too few, and with exactly its registered count of arguments of every kind
// it does not expect, both as a compiled call and through method_call. Each
// call sits in its own try block: an error or a result is fine, a signal or
// a sanitizer report ends the program. Under AddressSanitizer a handler sees
// no slot past those its call offers (vm/BuiltinCall.h), so one that reads
// beyond its registered count is reported. The built-ins are read from the
// running game's table, so a function registered later is swept without
// this file changing.
#include <gtest/gtest.h>

#include "support/SanitizerOptions.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "InterpreterFixture.h"
#include "harness/GameHarness.h"
#include "vm/FunctionTable.h"

namespace {

struct Builtin {
    std::string name;
    int argc;  // -1: any number
};

// The table as a game sees it, read once from a running game.
const std::vector<Builtin>& Registry()
{
    static const std::vector<Builtin> table = [] {
        std::vector<Builtin> read;
        solvane::harness::RunOptions options;
        options.frames = 1;
        options.afterTick = [&](int64_t) {
            if (!read.empty()) return;
            for (int i = 0; i < g_FunctionCount; ++i) read.push_back({g_pFunctions[i].f_name, g_pFunctions[i].f_argnumb});
        };
        vmtest::RunOnScriptThread([&] { solvane::harness::RunDescription("header { version 17 }\n", options); });
        return read;
    }();
    return table;
}

int IndexOf(const std::string& name)
{
    const std::vector<Builtin>& table = Registry();
    for (size_t i = table.size(); i-- > 0;)
        if (table[i].name == name) return int(i);
    return -1;
}

// Assembly that pushes one value of each kind a handler may be handed,
// with the numbers that most often break a count or an index.
std::vector<std::string> ArgumentKinds()
{
    const std::string anyFunction = std::to_string(std::max(IndexOf("is_real"), 0));
    return {
        "push.d -1; conv.d.v",
        "push.d 2147483647; conv.d.v",
        "push.d -1e300; conv.d.v",
        "push.s \"sweep\"; conv.s.v",
        "push.s \"3\"; conv.s.v",
        "push.d 0; conv.d.v; pushi 2; conv.i.v; call array_create, 2",
        "pushi 0; conv.i.v; call \"@@delete@@\", 1",  // undefined
        "call \"@@NewQBLObject@@\", 0",               // a struct
        "call \"@@NullObject@@\", 0",                 // a struct holding no object
        "call \"@@This@@\", 0",                       // the instance as a struct
        "push.i -2147483648; conv.i.v",
        "push.l 0x7fffffffffffffff; conv.l.v",
        "push.b true; conv.b.v",
        "push.v builtin.pointer_invalid",
        "call \"@@Null@@\", 0",
        "push.v self.id",  // an instance reference
        "push.i " + anyFunction + "; conv.i.v; pushi 0; conv.i.v; call \"@@delete@@\", 1; call method, 2",
    };
}

const std::string kZero = "push.d 0; conv.d.v";

// Generates the sweep's code: one try block per call, and a marker line
// before each built-in's calls so that a run the built-in ended can go on
// after it.
class SweepCode {
public:
    void Marker(int index) { m_text += Print("sweep> " + std::to_string(index)); }
    // "sweep> end N": N errors were caught.
    void End()
    {
        m_text += "push.s \"sweep> end \"; conv.s.v; push.v global.sweep_caught; call string, 1; add.v.v\n"
                  "call show_debug_message, 1; popnull.v\n";
    }

    // NAME(value x count) as a compiled call.
    void Compiled(const Builtin& builtin, int count, const std::string& value)
    {
        std::string call;
        for (int i = 0; i < count; ++i) call += value + "\n";
        Guarded(call + "call \"" + builtin.name + "\", " + std::to_string(count) + "\npopnull.v\n");
    }
    // method_call(index) when count is negative, else
    // method_call(index, array_create(count, value)).
    void ThroughMethodCall(int index, int count, const std::string& value)
    {
        const std::string callee = "push.i " + std::to_string(index) + "; conv.i.v\n";
        if (count < 0) {
            Guarded(callee + "call method_call, 1\npopnull.v\n");
            return;
        }
        Guarded(value + "\npush.i " + std::to_string(count) + "; conv.i.v; call array_create, 2\n" + callee +
                "call method_call, 2\npopnull.v\n");
    }

    const std::string& Text() const { return m_text; }

private:
    static std::string Print(const std::string& text)
    {
        return "push.s \"" + text + "\"; conv.s.v; call show_debug_message, 1; popnull.v\n";
    }

    void Guarded(const std::string& body)
    {
        const std::string n = std::to_string(m_blocks++);
        m_text += "pushi -1; conv.i.v; push.i @c" + n + "; conv.i.v; call \"@@try_hook@@\", 2; popnull.v\n" + body +
                  "call \"@@try_unhook@@\", 0; popnull.v\nb d" + n + "\nc" + n +
                  ":\npop.v.v local.e\ncall \"@@try_unhook@@\", 0; popnull.v\n"
                  "push.v global.sweep_caught; pushi 1; add.i.v; pop.v.v global.sweep_caught\n"
                  "call \"@@finish_catch@@\", 0; popnull.v\nd" +
                  n + ":\n";
    }

    std::string m_text;
    int m_blocks = 0;
};

// The game that sweeps built-ins first .. last-1: the one room instance
// does it in its create event, once (instances the sweep creates run the
// same event).
std::string SweepGame(int first, int last)
{
    const std::vector<Builtin>& table = Registry();
    const std::vector<std::string> kinds = ArgumentKinds();
    SweepCode code;
    for (int index = first; index < last; ++index) {
        const Builtin& builtin = table[size_t(index)];
        code.Marker(index);
        code.Compiled(builtin, 0, "");
        code.ThroughMethodCall(index, -1, "");
        code.ThroughMethodCall(index, 0, kZero);
        for (int count = 1; count < builtin.argc; ++count) {
            code.Compiled(builtin, count, kZero);
            code.ThroughMethodCall(index, count, kZero);
        }
        // A built-in that takes any number gets one argument as "too few" and
        // three of each kind.
        if (builtin.argc < 0) {
            code.Compiled(builtin, 1, kZero);
            code.ThroughMethodCall(index, 1, kZero);
        }
        const int full = builtin.argc > 0 ? builtin.argc : (builtin.argc < 0 ? 3 : 1);
        for (const std::string& kind : kinds) {
            code.Compiled(builtin, full, kind);
            code.ThroughMethodCall(index, full, kind);
        }
    }
    code.End();
    return "header { version 17; room_order 0 }\ncode {\n"
           "entry \"init\" { asm {\npushi 0; conv.i.v; pop.v.v global.sweep_started\n"
           "pushi 0; conv.i.v; pop.v.v global.sweep_caught\nexit\n} }\n"
           "entry \"sweep\" { locals 2\nasm {\n"
           "push.v global.sweep_started; pushi 0; cmp.eq.i.v; bt go\nexit\n"
           "go: pushi 1; conv.i.v; pop.v.v global.sweep_started\n" +
           code.Text() +
           "exit\n} }\n}\n"
           "global_init { code \"init\" }\n"
           "objects { object \"sweeper\" { event create 0 \"sweep\" } }\n"
           "rooms { room \"only\" { instance { object 0; id 100001 }; creation_order 100001 } }\n";
}

// Where a run got to: the last built-in whose calls began, or the number
// of errors caught when it printed the end line.
struct Progress {
    bool ended = false;
    int last = -1;
    int caught = 0;
};

Progress ProgressOf(const solvane::harness::RunResult& run)
{
    Progress progress;
    for (const std::string& line : run.lines) {
        if (line.rfind("sweep> ", 0) != 0) continue;
        if (line.rfind("sweep> end ", 0) == 0) {
            progress.ended = true;
            progress.caught = std::atoi(line.c_str() + 11);
        } else {
            progress.last = std::atoi(line.c_str() + 7);
        }
    }
    return progress;
}

// The names of other platforms' functions: they answer a fixed value
// whatever they are given, so they refuse nothing (stub_answers.txt).
const std::set<std::string>& NeverRefusing()
{
    static const std::set<std::string> names = [] {
        std::set<std::string> out;
        std::ifstream in(std::string(SOLVANE_SOURCE_DIR) + "/tests/vm/stub_answers.txt");
        std::string line;
        while (std::getline(in, line))
            if (!line.empty() && line[0] != '#' && line.rfind("answer ", 0) != 0) out.insert(line);
        return out;
    }();
    return names;
}

// Slices of the table, each its own test, to keep each one short.
constexpr int kSlices = 8;

class BuiltinSweep : public ::testing::TestWithParam<int> {};

TEST_P(BuiltinSweep, EveryCallGivesAnErrorOrAResult)
{
    const int count = int(Registry().size());
    ASSERT_GT(count, 0);
    const int first = count * GetParam() / kSlices;
    const int last = count * (GetParam() + 1) / kSlices;
    int from = first;
    std::vector<std::string> ended;
    while (from < last) {
        solvane::harness::RunOptions options;
        options.frames = 1;
        solvane::harness::RunResult run;
        vmtest::RunOnScriptThread([&] { run = solvane::harness::RunDescription(SweepGame(from, last), options); });
        const Progress progress = ProgressOf(run);
        if (progress.ended) {
            // Every built-in but the fixed-answer stubs refuses some of
            // these calls: no caught error would mean the try blocks, not
            // the built-ins, were tested.
            bool refuses = false;
            for (int i = from; i < last; ++i) refuses |= !NeverRefusing().count(Registry()[size_t(i)].name);
            if (refuses) { EXPECT_GT(progress.caught, 0) << run.log; }
            break;
        }
        // A built-in ended the run (an error no try block catches): the
        // sweep goes on after it in a fresh game.
        ASSERT_GE(progress.last, from) << "the sweep did not start\n" << run.log;
        ended.push_back(Registry()[size_t(progress.last)].name);
        from = progress.last + 1;
    }
    for (const std::string& name : ended) std::printf("ended the run: %s\n", name.c_str());
}

INSTANTIATE_TEST_SUITE_P(Slices, BuiltinSweep, ::testing::Range(0, kSlices));

} // namespace

// The runtime refuses a block larger than the machine's memory with a
// script error (array_create of two thousand million elements asks for
// 32 GiB). On a machine that has that much, the sanitizer's allocator
// refuses it too, with null as the system's would, so the sweep never
// clears such a block.
extern "C" const char* SolvaneProgramSanitizerOptions() { return "allocator_may_return_null=1:max_allocation_size_mb=4096"; }
