// Random sequences of the debugger's commands against a running game that
// collects as games do, young after every frame, in full every fourth
// step, and makes and destroys an instance every
// step: breakpoints with and without conditions (on instructions and
// between them), steps, pauses and resumes, watches (good ones, ones that
// name what the game lacks, ones whose sites fall outside their code),
// state, instance, struct, array, list and buffer reads and pokes at real
// and made-up ids and addresses, with frames passing in between. After each
// sequence the debugger lets go and checks that the game still steps; the
// run ends with the game's own end. Python plays the sequences
// (debugger_sequences.py), seeded, so a failing one can be replayed.
//
// SOLVANE_DEBUG_SEQUENCES sets the number of sequences (default 8),
// SOLVANE_DEBUG_SEQUENCE_SEED the first seed (default 1) and
// SOLVANE_DEBUG_SEQUENCE_SECONDS a time limit after which no new sequence
// starts (default 30).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "CompiledDebugScript.h"
#include "core/CoreModule.h"
#include "harness/GameHarness.h"
#include "net/NetFixture.h"

namespace {

using debugtest::CompiledScript;
using debugtest::ScriptArgs;
using nettest::FreePort;
using nettest::PythonPeer;

// The step event: the end asked for after maxSteps, a full collection
// every fourth step (the game also collects automatically), the count, a
// helper script called, an instance made and the one before it destroyed,
// the end test.
std::string Step(int64_t maxSteps)
{
    return R"(
    push.v global.steps; push.d )" + std::to_string(maxSteps) + R"(; conv.d.v; cmp.ge.v.v; bf on
    pushi 1; conv.i.v; pop.v.v global.quit
  on:
    push.v global.steps; pushi 4; mod.i.v; push.d 3; conv.d.v; cmp.eq.v.v; bf automatic
    call gc_collect, 0; popnull.v
  automatic:
    push.v global.steps; pushi 1; add.i.v; pop.v.v global.steps
    call helper, 0; popnull.v
    push.v global.temp; call instance_exists, 1; conv.v.b; bf fresh
    push.v global.temp; call instance_destroy, 1; popnull.v
  fresh:
    pushi 1; conv.i.v; pushi 0; conv.i.v; push.d 8; conv.d.v; push.d 8; conv.d.v; call instance_create_depth, 4
    pop.v.v global.temp
    push.v global.quit; conv.v.b; bf going
    call game_end, 0; popnull.v
  going:
    exit
)";
}

const char* const kHelper = R"(
    pushi 7; conv.i.v; pushi 0; conv.i.v; push.v global.list; call ds_list_set, 3; popnull.v
    push.v global.arr; call array_length, 1; ret.v
)";

// The game ends itself after maxSteps, should the debugger never tell it to.
std::string Game(int debuggerPort, int64_t maxSteps)
{
    return "header { version 17; room_order 0; debug on; debugger_port " + std::to_string(debuggerPort) + R"( }
scripts { script "helper" code "qbl_Script_helper" }
code {
  entry "create" { asm {
    pushi 1; conv.i.v; call gc_enable, 1; popnull.v
    pushi 77; conv.i.v; pop.v.v self.hp
    pushi 0; conv.i.v; pop.v.v global.quit
    pushi 0; conv.i.v; pop.v.v global.steps
    pushi -4; conv.i.v; pop.v.v global.temp
    push.s "{\"a\":1,\"b\":[1,2]}"; conv.s.v; call json_parse, 1; pop.v.v global.info
    push.s "[10,20,30]"; conv.s.v; call json_parse, 1; pop.v.v global.arr
    call ds_list_create, 0; pop.v.v global.list
    pushi 41; conv.i.v; push.v global.list; call ds_list_add, 2; popnull.v
    pushi 1; conv.i.v; pushi 1; conv.i.v; pushi 64; conv.i.v; call buffer_create, 3; pop.v.v global.buf
    exit
  } }
  entry "step" { asm { )" + Step(maxSteps) + R"( } }
  entry "qbl_Script_helper" { asm { )" + kHelper + R"( } }
  entry "plain" { asm { exit } }
  entry "unused" { asm { push.v self.never; popnull.v; push.v self.bag; popnull.v; exit } }
}
objects { object "obj" { event create 0 "create"; event step 0 "step" }
          object "plain" { event create 0 "plain" } }
rooms { room "only" { instance { at 10 20; object 0; id 100001 }; creation_order 100001 } }
)";
}

// The byte offsets of the instructions of an assembly text.
std::string Offsets(const std::string& assembly)
{
    std::string list;
    for (const auto& at : solvane::gamedata::assembly::AssembleText(assembly).instructions)
        list += (list.empty() ? "" : ",") + std::to_string(at.word * 4);
    return list;
}

std::string Scripts()
{
    return ScriptArgs({
        {"w:hp", CompiledScript("push.v self.hp\nret.v", true)},
        {"w:hp=5", CompiledScript("pushi 5\nconv.i.v\npop.v.v self.hp\npush.v self.hp\nret.v", true)},
        {"w:bag", CompiledScript("pushi 7\nconv.i.v\npushi 3\nconv.i.v\ncall array_create, 2\npop.v.v self.bag\n"
                                 "push.v self.bag\nret.v",
                                 true)},
        {"w:bag[2]", CompiledScript("pushi 2\nconv.i.v\npush.v self.bag\ncall array_get, 2\nret.v", true)},
        {"w:never", CompiledScript("push.v self.never\nret.v", true)},
        {"w:local", CompiledScript("push.v local.hp\nret.v", true)},
        {"w:steps", CompiledScript("push.v global.steps\nret.v", true)},
        {"w:info", CompiledScript("push.v global.info\nret.v", true)},
        {"w:unknown", CompiledScript("push.v global.no_such_name\nret.v", true)},
        {"w:text", CompiledScript("push.s \"seen\"\nconv.s.v\nret.v", true, {4})},
        {"w:collect", CompiledScript("call gc_collect, 0\nret.v", true)},
        {"w:nofunc", CompiledScript("call no_such_function, 0\nret.v", true)},
        {"w:outside", CompiledScript("push.v self.hp\nret.v", true, {}, 4000)},
        {"w:unaligned", CompiledScript("push.v self.hp\nret.v", true, {}, 2)},
        {"w:badpush", CompiledScript("push.v self.hp\nret.v", true, {0, 12, 4000})},
        {"c:hp", CompiledScript("push.v self.hp\nret.v", false)},
        {"c:never", CompiledScript("push.v self.never\nret.v", false)},
        {"c:unknown", CompiledScript("push.v global.no_such_name\nret.v", false)},
        {"c:div0", CompiledScript("pushi 1\npushi 0\ndiv.i.i\nconv.i.v\nret.v", false)},
        {"c:half", CompiledScript("push.d 0.5\nconv.d.v\nret.v", false)},
        {"c:collect", CompiledScript("call gc_collect, 0\nret.v", false)},
        {"c:outside", CompiledScript("push.v self.hp\nret.v", false, {}, 4000)},
        {"quit", CompiledScript("pushi 1\nconv.i.v\npop.v.v global.quit\npushi 1\nconv.i.v\nret.v", true)},
    });
}

int64_t Setting(const char* name, int64_t fallback)
{
    const char* text = std::getenv(name);
    return text && *text ? std::atoll(text) : fallback;
}

std::string Client()
{
    const std::string dir = std::string(SOLVANE_SOURCE_DIR) + "/tests/debug";
    return "import runpy, sys\nsys.path.insert(0, '" + dir + "')\nrunpy.run_path('" + dir +
           "/debugger_sequences.py', run_name='__main__')\n";
}

// Plays count sequences from seed on; the client's and the game's output.
void Play(int64_t seed, int64_t count, int64_t seconds)
{
    const int port = FreePort();
    const int64_t maxSteps = 60 * (seconds + 10);
    const std::string args = std::to_string(port) + " " + std::to_string(seed) + " " + std::to_string(count) + " " +
                             std::to_string(seconds) + " " + Offsets(Step(maxSteps)) + " " + Offsets(kHelper) + Scripts();
    PythonPeer peer(Client(), args, int(seconds) + 60);
    solvane::harness::RunOptions options;
    options.frames = -1;
    options.paced = true;
    options.debugServer = true;
    // A young collection after every frame besides the game's own: the
    // game destroys an instance every step, which makes its own cycles
    // older ones, and what a debugger made since the last one must survive.
    options.afterTick = [](int64_t) { DoGenerationalGC(0); };
    const auto run = solvane::harness::RunDescription(Game(port, maxSteps), options);
    const std::string out = peer.Output();
    EXPECT_EQ(run.exitStatus, 0) << out << run.log;
    EXPECT_EQ(out.find("FAIL"), std::string::npos) << out;
    EXPECT_NE(out.find("done"), std::string::npos) << out << run.log;
    const size_t played = out.rfind("played");
    if (played != std::string::npos) std::printf("%s", out.substr(played).c_str());
}

TEST(DebuggerSequences, RandomCommandSequencesLeaveTheGameRunning)
{
    Play(Setting("SOLVANE_DEBUG_SEQUENCE_SEED", 1), Setting("SOLVANE_DEBUG_SEQUENCES", 8),
         Setting("SOLVANE_DEBUG_SEQUENCE_SECONDS", 30));
}

} // namespace
