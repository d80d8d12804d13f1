// The debugger link against a debugger written in Python from the wire
// format alone (debugger_client.py): the game pings it, waits for its
// breakpoint list before the global initialisation, and is paused, read and
// changed by it. The game's output afterwards is judged against a run
// without a debugger.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "gamedata/asm/Assembler.h"
#include "gamedata/description/Description.h"
#include "harness/GameHarness.h"
#include "net/NetFixture.h"

namespace {

using nettest::FreePort;
using nettest::PythonPeer;

// The texture page's pixels, RGBA bytes: texel i is (16 i, 255 - 16 i, i, 255)
// (debugger_client.py expects the same).
std::string TexelsHex()
{
    std::string hex;
    char texel[9];
    for (int i = 0; i < 16; ++i) {
        snprintf(texel, sizeof texel, "%02x%02x%02xff", 16 * i, 255 - 16 * i, i);
        hex += texel;
    }
    return hex;
}

// Global init calls the setup script, which makes what the debugger reads (a
// struct, an array, a buffer, a list, a surface that the first step clears
// to green, a surface of one 8-bit channel, a flex-panel node); each step prints the step and the list's first element, and step 40 ends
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
    pushi 4; conv.i.v; pushi 8; conv.i.v; call surface_create, 2; pop.v.v global.surf
    pushi 12; conv.i.v; pushi 2; conv.i.v; pushi 2; conv.i.v; call surface_create, 3; pop.v.v global.r8
    push.s "{\"name\":\"panel\",\"width\":40}"; conv.s.v; call json_parse, 1
    call flexpanel_create_node, 1; pop.v.v global.node
    exit
  } }
  entry "create" { asm { pushi 77; conv.i.v; pop.v.v self.hp; exit } }
  entry "step" { asm {
    push.v global.steps; pushi 1; add.i.v; pop.v.v global.steps
    push.v global.steps; push.d 1; conv.d.v; cmp.eq.v.v; bf painted
    push.v global.surf; call surface_set_target, 1; popnull.v
    pushi 1; conv.i.v; push.d 65280; conv.d.v; call draw_clear_alpha, 2; popnull.v
    call surface_reset_target, 0; popnull.v
  painted:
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
textures { texture { raw 4 4 )" + TexelsHex() + R"( } }
)";
}

// The Python debugger named, run from its folder (it imports the wire helpers).
std::string Client(const char* name)
{
    const std::string dir = std::string(SOLVANE_SOURCE_DIR) + "/tests/debug";
    return "import runpy, sys\nsys.path.insert(0, '" + dir + "')\nrunpy.run_path('" + dir + "/" + name +
           "', run_name='__main__')\n";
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

    PythonPeer client(Client("debugger_client.py"), std::to_string(pingPort) + " " + std::to_string(debugPort) + " " + Hex(watch.words));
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

namespace {

// The stepping game: the step event calls inner twice, then risky, which
// throws inside a try block and catches, then prints. Line starts (bytes):
//   inner: 0 | 12;  risky: 0 try hook | 32 k = 9, throw | 68 catch | 100 return 7;
//   event: 0 call inner | 12 call inner | 24 call risky | 36 print, exit.
std::string StepGame(int debuggerPort)
{
    return "header { version 17; room_order 0; debug on; debugger_port " + std::to_string(debuggerPort) + R"( }
scripts { script "inner" code "qbl_Script_inner"; script "risky" code "qbl_Script_risky" }
code {
  entry "qbl_Script_inner" { asm {
    pushi 1; conv.i.v; popnull.v
    pushi 2; conv.i.v; ret.v
  } }
  entry "qbl_Script_risky" { locals 2
  asm {
    pushi -1; conv.i.v; push.i @catch; conv.i.v; call "@@try_hook@@", 2; popnull.v
    pushi 9; conv.i.v; pop.v.v local.k; pushi 5; conv.i.v; call "@@throw@@", 1; popnull.v
    catch: pop.v.v local.e; call "@@try_unhook@@", 0; popnull.v; call "@@finish_catch@@", 0; popnull.v
    pushi 7; conv.i.v; ret.v
  } }
  entry "qbl_Object_obj_Step_0" { asm {
    call inner, 0; popnull.v
    call inner, 0; popnull.v
    call risky, 0; popnull.v
    push.s "done"; conv.s.v; call show_debug_message, 1; popnull.v
    exit
  } }
  entry "create" { asm { pushi 77; conv.i.v; pop.v.v self.hp; pushi 0; conv.i.v; pop.v.v global.gate; exit } }
}
objects { object "obj" { event create 0 "create"; event step 0 "qbl_Object_obj_Step_0" } }
rooms { room "only" { instance { object 0; id 100001 }; creation_order 100001 } }
)";
}

// The side file: per code index the byte offsets where lines 1, 2, ... begin
// in a source text "a\nb\nc\nd\n" (line n at character 2(n-1)).
std::string StepDebugFile(const std::vector<std::vector<int>>& lineStarts)
{
    const size_t n = lineStarts.size();
    std::string slots, records, sources;
    for (size_t i = 0; i < n; ++i) {
        slots += " " + std::to_string(i);
        records += "; offset r" + std::to_string(i);
        sources += "; offset h" + std::to_string(i);
    }
    std::string text = "chunk DBGI { u32 " + std::to_string(n) + "; s32" + slots + "; u32 " + std::to_string(n) + records;
    for (size_t i = 0; i < n; ++i) {
        text += "\nlabel r" + std::to_string(i) + "; u32 " + std::to_string(2 * lineStarts[i].size()) + "; u32";
        for (size_t line = 0; line < lineStarts[i].size(); ++line)
            text += " " + std::to_string(lineStarts[i][line]) + " " + std::to_string(2 * line);
    }
    text += " }\nchunk SCPT { u32 " + std::to_string(n) + sources;
    for (size_t i = 0; i < n; ++i) text += "\nlabel h" + std::to_string(i) + "; offset t" + std::to_string(i);
    for (size_t i = 0; i < n; ++i) text += "\nlabel t" + std::to_string(i) + "; bytes \"a\\nb\\nc\\nd\\n\"; u8 0";
    text += " }\nchunk INST { u32 0 }\n";
    solvane::gamedata::PackResult packed = solvane::gamedata::PackDescription(text, "<test>");
    if (!packed.ok()) throw std::runtime_error(packed.error);
    return std::string(packed.bytes.begin(), packed.bytes.end());
}

TEST(DebuggerLink, ADebuggerStopsAtBreakpointsAndStepsThroughCallsAndACatch)
{
    const int debugPort = FreePort();
    namespace assembly = solvane::gamedata::assembly;
    const std::string watch = Hex(assembly::AssembleText("push.v self.hp\nret.v").words);
    const std::string holds = Hex(assembly::AssembleText("push.v self.hp\nret.v").words);
    const std::string never = Hex(assembly::AssembleText("push.v global.gate\nret.v").words);
    PythonPeer client(Client("debugger_steps.py"),
                      std::to_string(debugPort) + " " + watch + " " + holds + " " + never);
    solvane::harness::RunOptions options;
    options.frames = 3;
    options.debugServer = true;
    options.bundleFiles = {{"games/game.qxdebug", StepDebugFile({{0, 12}, {0, 32, 68, 100}, {0, 12, 24, 36}, {0}})}};
    const auto run = solvane::harness::RunDescription(StepGame(debugPort), options);
    const std::string out = client.Output();
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(out.find("FAIL"), std::string::npos) << out;
    std::vector<std::string> stops;
    for (size_t at = out.find("stop "); at != std::string::npos; at = out.find("stop ", at + 1))
        stops.push_back(out.substr(at + 5, out.find('\n', at) - at - 5));
    EXPECT_EQ(stops, (std::vector<std::string>{
                         "event:1",  // the breakpoint
                         "inner:1",  // into the call
                         "inner:2",  // over: the next line
                         "event:1",  // over the return: back in the caller
                         "event:2",
                         "event:3",  // over a call: not inside it
                         "risky:1",  // into
                         "risky:2",
                         "risky:3",  // over the throw: into the catch
                         "event:3",  // out: back in the caller; the false condition on risky's line 4 never stopped
                         "event:4",  // the condition that holds
                     }))
        << out << run.log;
    EXPECT_NE(out.find("done"), std::string::npos) << out;
    // Three frames of the event, and only the first one stopped.
    size_t printed = 0;
    for (const std::string& line : run.lines) printed += line == "done";
    EXPECT_EQ(printed, 3u) << run.log;
}

} // namespace

namespace {

TEST(DebuggerLink, ADebuggerThatStopsReadingLosesTheLinkAndTheGameGoesOn)
{
    const int debugPort = FreePort();
    PythonPeer client(Client("debugger_flood.py"), std::to_string(debugPort));
    // A second of frames, each ending with a tick that serves what arrived:
    // enough replies to fill every buffer between the game and a debugger
    // that reads none.
    solvane::harness::RunOptions options;
    options.frames = 60;
    options.paced = true;
    options.debugServer = true;
    const auto start = std::chrono::steady_clock::now();
    const auto run = solvane::harness::RunDescription(StepGame(debugPort), options);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string out = client.Output();
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    size_t closed = 0;
    for (const std::string& line : run.lines) closed += line == "Debugger stopped reading: link closed";
    EXPECT_EQ(closed, 1u) << out << run.log;
    EXPECT_TRUE(run.Contains("Debugger disconnected")) << run.log;
    size_t printed = 0;
    for (const std::string& line : run.lines) printed += line == "done";
    EXPECT_EQ(printed, 60u) << run.log;
    // The game waited for the debugger's list, not for it to read again.
    EXPECT_LT(seconds, 30.0);
}

} // namespace
