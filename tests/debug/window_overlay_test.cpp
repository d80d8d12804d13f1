// The overlay in a real window under a virtual X server, driven by xdotool:
// F1 (the game's own key for it) opens the log console; a click inside the
// console stays with the overlay while one beside it reaches the game's
// mouse events;
// a typed command completes with Tab, runs with Return and runs again from
// the history with Up; the game's keyboard events never see the keys the
// console took; the last command, game_end, ends the game.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "gamedata/description/Description.h"
#include "harness/GameHarness.h"
#include "platform/ProgramRun.h"

using namespace solvane;
namespace fs = std::filesystem;

namespace {

constexpr const char* kGame = R"(header { version 17; room_order 0; window 640 480 }
code {
entry "open" { asm {
  pushi 1; conv.i.v; call show_debug_log, 1; popnull.v
  push.s "> overlay opened"; conv.s.v; call show_debug_message, 1; popnull.v
  exit
} }
entry "entered" { asm {
  push.s "> game saw enter"; conv.s.v; call show_debug_message, 1; popnull.v
  exit
} }
entry "clicked" { asm {
  push.s "> game saw click at "; conv.s.v; push.v builtin.mouse_x; call string, 1; add.v.v
  push.s ","; conv.s.v; add.v.v; push.v builtin.mouse_y; call string, 1; add.v.v
  call show_debug_message, 1; popnull.v
  exit
} }
}
objects { object "watcher" { event keypress 112 "open"; event keypress 13 "entered"; event mouse 53 "clicked" } }
rooms { room "only" { size 640 480; instance { object 0; id 100001 }; creation_order 100001 } }
)";

} // namespace

TEST(WindowOverlay, XdotoolDrivesTheConsole)
{
    const fs::path program = fs::path(SOLVANE_BINARY_DIR) / "solvane";
    if (!fs::exists(program)) GTEST_SKIP() << "solvane is not built at " << program;
    if (!OnPath("xvfb-run") || !OnPath("Xvfb")) GTEST_SKIP() << "no Xvfb to open a window on";
    if (!OnPath("xdotool")) GTEST_SKIP() << "no xdotool to send X input with";

    harness::TempFolder dir("solvane-xoverlay");
    fs::create_directories(dir.path / "bundle" / "games");
    const gamedata::PackResult packed = gamedata::PackDescription(kGame, "<window overlay>");
    ASSERT_TRUE(packed.ok()) << packed.error;
    std::ofstream(dir.path / "bundle" / "games" / "game.ios", std::ios::binary)
        .write(reinterpret_cast<const char*>(packed.bytes.data()), static_cast<std::streamsize>(packed.bytes.size()));

    // Frames on a loaded machine can be slow enough that input sent in one
    // go lands in one frame, where a frame's input state keeps only the last
    // position and one press. So each step whose effect the game logs waits
    // (bounded) for that line before the next is sent; the others wait a
    // little. The whole run is bounded by one deadline, and a game still
    // running then is stopped (the checks below then fail with its log).
    const std::string script =
        "W() { t=$(( $(date +%s) + 30 )); "
        "until [ $(grep -cF -- \"$2\" log) -ge $1 ] || [ $(date +%s) -ge $t ]; do sleep 0.2; done; }; "
        "'" + program.string() + "' --bundle bundle --host window --exit-on-end --frames 6000 -headless "
        ">log 2>&1 & game=$!; "
        "win=$(timeout 120 xdotool search --sync --onlyvisible --class '^solvane$' 2>/dev/null | head -n1); "
        "if [ -n \"$win\" ]; then "
        "X='timeout 20 xdotool'; "
        "$X windowfocus --sync $win; sleep 1; "
        "$X key F1; W 1 '> overlay opened'; sleep 0.5; "
        "$X mousemove --window $win 20 300 click 1; W 1 '> game saw click at'; "
        "$X mousemove --window $win 100 150 click 1; sleep 0.5; "
        "$X mousemove --window $win 300 200 click 1; sleep 0.5; "
        "$X type --delay 60 'show_debug_me'; sleep 0.5; "
        "$X key Tab; sleep 0.5; $X key Return; sleep 0.5; "
        "$X type --delay 60 ' \"from xdotool\"'; sleep 0.5; $X key Return; W 2 'from xdotool'; "
        "$X key Up; sleep 0.5; $X key Return; W 4 'from xdotool'; "
        "$X type --delay 60 'game_end'; sleep 0.5; $X key Return; "
        "fi; "
        "end=$(( $(date +%s) + 60 )); "
        "while kill -0 $game 2>/dev/null && [ $(date +%s) -lt $end ]; do sleep 0.2; done; "
        "kill -0 $game 2>/dev/null && kill -9 $game; wait $game; status=$?; cat log; exit $status";
    std::string output;
    // The session bus library SDL starts keeps a block past the end of the
    // process (a leak report would fail the run).
    const std::string command = "cd '" + dir.path.string() + "' && XDG_DATA_HOME='" + (dir.path / "data").string() +
                                "' ASAN_OPTIONS=detect_leaks=0 '" SOLVANE_SOURCE_DIR "/tests/support/xvfb-run-once-more.sh' -s '-screen 0 800x600x24' sh -c \"" +
                                ShellDoubleQuoted(script) + "\" 2>&1";
    ASSERT_EQ(RunCommand(command, output), 0) << output;
    auto count = [&](const std::string& text) {
        int n = 0;
        for (size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_NE(output.find("> overlay opened"), std::string::npos) << output;
    EXPECT_NE(output.find("> game saw click at 20,300"), std::string::npos) << "a click beside the console\n" << output;
    EXPECT_EQ(output.find("> game saw click at 100,150"), std::string::npos) << "the console took it\n" << output;
    EXPECT_EQ(count(">show_debug_message \"from xdotool\""), 2) << "completed, run, and run again from the history\n"
                                                                 << output;
    EXPECT_EQ(count("\nfrom xdotool"), 2) << output;
    EXPECT_NE(output.find(">game_end"), std::string::npos) << output;
    EXPECT_EQ(output.find("> game saw enter"), std::string::npos) << "the console held the keyboard\n" << output;
}
