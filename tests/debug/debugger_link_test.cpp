// The debugger link against a debugger written in Python from the wire
// format alone (debugger_client.py): the game pings it, waits for its
// breakpoint list before the global initialisation, and is paused, read and
// changed by it. The game's output afterwards is judged against a run
// without a debugger.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gamedata/asm/Assembler.h"
#include "harness/GameHarness.h"
#include "net/NetFixture.h"

namespace {

using nettest::FreePort;
using nettest::PythonPeer;

// Global init calls the setup script, which makes what the debugger reads;
// each step prints the step and the list's first element, and step 40 ends
// the game.
std::string Game(int debuggerPort, bool debug)
{
    return std::string("header { version 17; room_order 0; debug ") + (debug ? "on" : "off") +
           "; debugger_port " + std::to_string(debuggerPort) + R"( }
scripts { script "setup" code "qbl_Script_setup" }
global_init { code "init" }
code {
  entry "init" { asm { call setup, 0; popnull.v; exit } }
  entry "qbl_Script_setup" { asm {
    pushi 5; conv.i.v; pop.v.v global.points
    pushi 0; conv.i.v; pop.v.v global.steps
    push.s "{\"a\":1,\"b\":\"two\"}"; conv.s.v; call json_parse, 1; pop.v.v global.info
    push.s "[10,20,30]"; conv.s.v; call json_parse, 1; pop.v.v global.arr
    pushi 1; conv.i.v; pushi 1; conv.i.v; pushi 2500; conv.i.v; call buffer_create, 3; pop.v.v global.buf
    pushi 2500; conv.i.v; pushi 7; conv.i.v; pushi 1; conv.i.v; pushi 0; conv.i.v; push.v global.buf
    call buffer_fill, 5; popnull.v
    call ds_list_create, 0; pop.v.v global.list
    pushi 41; conv.i.v; push.v global.list; call ds_list_add, 2; popnull.v
    exit
  } }
  entry "create" { asm { pushi 77; conv.i.v; pop.v.v self.hp; exit } }
  entry "step" { asm {
    push.v global.steps; pushi 1; add.i.v; pop.v.v global.steps
    push.s "step "; conv.s.v
    push.v global.steps; call string, 1; add.v.v
    push.s " list "; conv.s.v; add.v.v
    pushi 0; conv.i.v; push.v global.list; call ds_list_find_value, 2; call string, 1; add.v.v
    call show_debug_message, 1; popnull.v
    push.v global.steps; push.d 40; conv.d.v; cmp.ge.v.v; bf done
    call game_end, 0; popnull.v
  done:
    exit
  } }
}
objects { object "obj" { event create 0 "create"; event step 0 "step" } }
rooms { room "only" { instance { at 32 48; object 0; id 100001 }; creation_order 100001 } }
)";
}

std::vector<std::string> StepLines(const solvane::harness::RunResult& run)
{
    std::vector<std::string> lines;
    for (const std::string& line : run.lines)
        if (line.rfind("step ", 0) == 0) lines.push_back(line);
    return lines;
}

std::string Hex(const std::vector<uint32_t>& words)
{
    std::string out;
    char byte[3];
    for (const uint32_t w : words)
        for (int i = 0; i < 4; ++i) {
            snprintf(byte, sizeof byte, "%02x", unsigned((w >> (8 * i)) & 0xFF));
            out += byte;
        }
    return out;
}

TEST(DebuggerLink, ADebuggerFindsTheGameSendsBreakpointsPausesReadsAndChangesIt)
{
    const int pingPort = FreePort(true);
    const int debugPort = FreePort();
    // The watch as a debugger's compiler gives it: its variable named, to be
    // patched by the game.
    const auto watch = solvane::gamedata::assembly::AssembleText("push.v global.points\nret.v");

    solvane::harness::RunOptions plainOptions;
    plainOptions.frames = -1;
    plainOptions.paced = true;
    const auto plain = solvane::harness::RunDescription(Game(debugPort, false), plainOptions);
    ASSERT_EQ(plain.exitStatus, 0) << plain.log;

    PythonPeer client(R"(exec(open(')" + std::string(SOLVANE_SOURCE_DIR) + R"(/tests/debug/debugger_client.py').read()))",
                      std::to_string(pingPort) + " " + std::to_string(debugPort) + " " + Hex(watch.words));
    ASSERT_TRUE(client.WaitFor("listening"));
    solvane::harness::RunOptions options = plainOptions;
    options.debugServer = true;
    options.bundleFiles = {{"games/options.ini", "[iOS]\ndebugIP=127.0.0.1:" + std::to_string(pingPort) + "\n"}};
    const auto run = solvane::harness::RunDescription(Game(debugPort, true), options);
    const std::string out = client.Output();
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(out.find("FAIL"), std::string::npos) << out;
    EXPECT_NE(out.find("done"), std::string::npos) << out << run.log;

    EXPECT_TRUE(run.Contains("[DbgServer]" + std::to_string(debugPort))) << run.log;
    EXPECT_TRUE(run.Contains("Waiting for debugger to connect...")) << run.log;
    EXPECT_TRUE(run.Contains("Debugger connected")) << run.log;
    EXPECT_TRUE(run.Contains("is no instruction of the game's code")) << run.log;
    EXPECT_TRUE(run.Contains("runs past its end: link closed")) << run.log;
    EXPECT_TRUE(run.Contains("Debugger disconnected")) << run.log;
    // The debugger connected before the global initialisation ran.
    EXPECT_LT(run.LineOf("Debugger connected"), run.LineOf("step 1 list")) << run.log;

    // The same steps as without a debugger, except that from the change on
    // the list's first element is 99.
    const std::vector<std::string> expected = StepLines(plain), got = StepLines(run);
    ASSERT_EQ(got.size(), expected.size()) << run.log;
    ASSERT_EQ(expected.back(), "step 40 list 41");
    bool changed = false;
    for (size_t i = 0; i < got.size(); ++i) {
        std::string back = got[i];
        const size_t at = back.find(" list 99");
        if (at != std::string::npos) back.replace(at, 8, " list 41");
        EXPECT_EQ(back, expected[i]);
        EXPECT_FALSE(changed && at == std::string::npos) << "the change was undone at " << got[i];
        changed = changed || at != std::string::npos;
    }
    EXPECT_TRUE(changed) << run.log;
    EXPECT_EQ(got.back(), "step 40 list 99");
}

} // namespace
