// Watches and break conditions against a running game whose every step asks
// for a full collection: the spare instance that watches run in when no
// script is held lives on, keeps what a watch stored on it, and reads that
// are not set give undefined instead of failing. Each Python debugger
// (debugger_spare.py, debugger_conditions.py) judges the replies itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CompiledDebugScript.h"
#include "harness/GameHarness.h"
#include "net/NetFixture.h"

namespace {

using debugtest::CompiledScript;
using debugtest::ScriptArgs;
using nettest::FreePort;
using nettest::PythonPeer;

// The game collects automatically, as a game does, and every fourth step
// asks for a full collection too; every step counts itself and passes five
// lines of 12 bytes each (at 36, 48, 60, 72, 84) that a debugger can break
// on; a watch that sets global.quit ends the game, and 2400 steps end it
// anyway. "never" and "bag" are variables the game names but never sets;
// the script "probe" answers 9.
std::string Game(int debuggerPort)
{
    return "header { version 17; room_order 0; debug on; debugger_port " + std::to_string(debuggerPort) + R"( }
scripts { script "probe" code "qbl_Script_probe" }
code {
  entry "qbl_Script_probe" { asm { pushi 9; conv.i.v; ret.v } }
  entry "create" { asm {
    pushi 1; conv.i.v; call gc_enable, 1; popnull.v
    pushi 77; conv.i.v; pop.v.v self.hp
    pushi 0; conv.i.v; pop.v.v global.quit
    pushi 0; conv.i.v; pop.v.v global.steps
    exit
  } }
  entry "step" { asm {
    pushi 0; conv.i.v; popnull.v
    push.v global.steps; pushi 1; add.i.v; pop.v.v global.steps
    pushi 1; conv.i.v; popnull.v
    pushi 2; conv.i.v; popnull.v
    pushi 3; conv.i.v; popnull.v
    pushi 4; conv.i.v; popnull.v
    pushi 5; conv.i.v; popnull.v
    push.v global.quit; conv.v.b; bt ending
    push.v global.steps; push.d 2400; conv.d.v; cmp.ge.v.v; bf going
  ending:
    call game_end, 0; popnull.v
  going:
    push.v global.steps; pushi 4; mod.i.v; push.d 3; conv.d.v; cmp.eq.v.v; bf done
    call gc_collect, 0; popnull.v
  done:
    exit
  } }
  entry "unused" { asm { push.v self.never; popnull.v; push.v self.bag; popnull.v; exit } }
}
objects { object "obj" { event create 0 "create"; event step 0 "step" } }
rooms { room "only" { instance { at 10 20; object 0; id 100001 }; creation_order 100001 } }
)";
}

std::string Client(const char* name)
{
    const std::string dir = std::string(SOLVANE_SOURCE_DIR) + "/tests/debug";
    return "import runpy, sys\nsys.path.insert(0, '" + dir + "')\nrunpy.run_path('" + dir + "/" + name +
           "', run_name='__main__')\n";
}

solvane::harness::RunResult RunWith(const std::string& client, int port, const std::string& args)
{
    PythonPeer peer(Client(client.c_str()), std::to_string(port) + args);
    solvane::harness::RunOptions options;
    options.frames = -1;
    options.paced = true;
    options.debugServer = true;
    auto run = solvane::harness::RunDescription(Game(port), options);
    const std::string out = peer.Output();
    EXPECT_EQ(out.find("FAIL"), std::string::npos) << out << run.log;
    EXPECT_NE(out.find("done"), std::string::npos) << out << run.log;
    return run;
}

// Watches at a stop inside the step event, then, with the game paused
// between frames, in the spare instance: the game has collected dozens of
// times in between. What a watch stores on the spare instance is still
// there a second of collections later; an unset variable reads undefined.
TEST(DebuggerWatches, TheSpareInstanceOutlivesCollectionsAndKeepsWhatAWatchStoresOnIt)
{
    const int port = FreePort();
    const auto run = RunWith("debugger_spare.py", port,
                             ScriptArgs({
                                 {"hp", CompiledScript("push.v self.hp\nret.v", true)},
                                 {"hp=5", CompiledScript("pushi 5\nconv.i.v\npop.v.v self.hp\npush.v self.hp\nret.v", true)},
                                 {"bag=[7,7,7]", CompiledScript("pushi 7\nconv.i.v\npushi 3\nconv.i.v\ncall array_create, 2\n"
                                                                "pop.v.v self.bag\npush.v self.bag\ncall array_length, 1\nret.v",
                                                                true)},
                                 {"bag[2]", CompiledScript("pushi 2\nconv.i.v\npush.v self.bag\ncall array_get, 2\nret.v", true)},
                                 {"never", CompiledScript("push.v self.never\nret.v", true)},
                                 {"steps", CompiledScript("push.v global.steps\nret.v", true)},
                                 {"quit", CompiledScript("pushi 1\nconv.i.v\npop.v.v global.quit\npushi 1\nconv.i.v\nret.v", true)},
                             }));
    EXPECT_EQ(run.exitStatus, 0) << run.log;
}

// Break conditions on the five lines: reading a variable that has no value
// or a name the game does not know, and 0.5, do not stop; dividing by zero
// and 0.6 do. The last line breaks without a condition.
TEST(DebuggerWatches, BreakConditionsStopOnlyWhenTheyHoldOrFail)
{
    const int port = FreePort();
    const auto run = RunWith("debugger_conditions.py", port,
                             ScriptArgs({
                                 {"unset", CompiledScript("push.v self.never\nret.v", false)},
                                 {"unknown", CompiledScript("push.v global.no_such_name\nret.v", false)},
                                 {"div0", CompiledScript("pushi 1\npushi 0\ndiv.i.i\nconv.i.v\nret.v", false)},
                                 {"half", CompiledScript("push.d 0.5\nconv.d.v\nret.v", false)},
                                 {"more", CompiledScript("push.d 0.6\nconv.d.v\nret.v", false)},
                                 {"quit", CompiledScript("pushi 1\nconv.i.v\npop.v.v global.quit\npushi 1\nconv.i.v\nret.v", true)},
                             }));
    EXPECT_EQ(run.exitStatus, 0) << run.log;
}

// A watch sent after the debugger asked for a pause while the game was held
// in a script, and a watch that calls a script holding a breakpoint, answer
// at once: the pause waits for the held script, and the breakpoint does not
// stop inside the watch.
TEST(DebuggerWatches, AWatchNeverStopsForAPauseOrABreakpointItReaches)
{
    const int port = FreePort();
    const auto run = RunWith("debugger_nested.py", port,
                             ScriptArgs({
                                 {"hp", CompiledScript("push.v self.hp\nret.v", true)},
                                 {"probe()", CompiledScript("call probe, 0\nret.v", true)},
                                 {"quit", CompiledScript("pushi 1\nconv.i.v\npop.v.v global.quit\npushi 1\nconv.i.v\nret.v", true)},
                             }));
    EXPECT_EQ(run.exitStatus, 0) << run.log;
}

} // namespace
