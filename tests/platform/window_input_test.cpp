// Real X input reaches a game in a window: under a virtual X server, xdotool
// clicks into the window and types a key, and the game logs what it saw:
// the key, the text it typed and where the click landed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "gamedata/description/Description.h"
#include "harness/GameHarness.h"
#include "ProgramRun.h"

using namespace solvane;
namespace fs = std::filesystem;

namespace {

// Logs the first press of A and the first left click with where it landed,
// and ends the game once it has both.
constexpr const char* kGame = R"(header { version 17; room_order 0; window 64 48 }
code {
entry "watch" { asm {
  pushi 65; conv.i.v; call keyboard_check_pressed, 1; conv.v.b; bf nokey
  push.s "> key A pressed, typed "; conv.s.v; push.v builtin.keyboard_string; add.v.v
  call show_debug_message, 1; popnull.v
  pushi 1; pop.v.i self.sawKey
nokey:
  pushi 1; conv.i.v; call mouse_check_button_pressed, 1; conv.v.b; bf noclick
  push.s "> left click at "; conv.s.v; push.v builtin.mouse_x; call string, 1; add.v.v
  push.s ","; conv.s.v; add.v.v; push.v builtin.mouse_y; call string, 1; add.v.v
  call show_debug_message, 1; popnull.v
  pushi 1; pop.v.i self.sawClick
noclick:
  push.v self.sawKey; push.v self.sawClick; add.v.v; pushi 2; cmp.eq.i.v; bf done
  call game_end, 0; popnull.v
done:
  exit
} }
entry "start" { asm {
  pushi 0; pop.v.i self.sawKey
  pushi 0; pop.v.i self.sawClick
  exit
} }
}
objects { object "watcher" { event create 0 "start"; event step 0 "watch" } }
rooms { room "only" { size 64 48; instance { object 0; id 100001 }; creation_order 100001 } }
)";

} // namespace

TEST(WindowInput, XdotoolKeyAndClickReachTheGame)
{
    const fs::path program = fs::path(SOLVANE_BINARY_DIR) / "solvane";
    if (!fs::exists(program)) GTEST_SKIP() << "solvane is not built at " << program;
    if (!OnPath("xvfb-run") || !OnPath("Xvfb")) GTEST_SKIP() << "no Xvfb to open a window on";
    if (!OnPath("xdotool")) GTEST_SKIP() << "no xdotool to send X input with";

    harness::TempFolder dir("solvane-xinput");
    fs::create_directories(dir.path / "bundle" / "games");
    const gamedata::PackResult packed = gamedata::PackDescription(kGame, "<window input>");
    ASSERT_TRUE(packed.ok()) << packed.error;
    std::ofstream(dir.path / "bundle" / "games" / "game.ios", std::ios::binary)
        .write(reinterpret_cast<const char*>(packed.bytes.data()), static_cast<std::streamsize>(packed.bytes.size()));

    // xdotool waits for the window to be mapped; then, until the game ends
    // (it does once it has seen both), focus the window, click at (7, 9)
    // and type "a", each round waiting for the X server to confirm the
    // focus. Every wait is bounded by one deadline rather than a count of
    // fixed sleeps, so a loaded machine only makes the run slower; a game
    // still running at the deadline is stopped, and the checks below fail
    // with its log.
    const std::string script =
        "'" + program.string() + "' --bundle bundle --host window --exit-on-end --frames 100000 -headless & game=$!; "
        "end=$(( $(date +%s) + 240 )); "
        "win=$(timeout 240 xdotool search --sync --onlyvisible --class '^solvane$' 2>/dev/null | head -n1); "
        "while [ -n \"$win\" ] && kill -0 $game 2>/dev/null && [ $(date +%s) -lt $end ]; do "
        "timeout 30 xdotool windowfocus --sync $win mousemove --window $win 7 9 click 1 key a; sleep 0.3; done; "
        "kill -0 $game 2>/dev/null && kill -9 $game; wait $game";
    std::string output;
    // The session bus library SDL starts keeps a block past the end of the
    // process (a leak report would fail the run).
    const std::string command = "cd '" + dir.path.string() + "' && XDG_DATA_HOME='" + (dir.path / "data").string() +
                                "' ASAN_OPTIONS=detect_leaks=0 '" SOLVANE_SOURCE_DIR "/tests/support/xvfb-run-once-more.sh' -s '-screen 0 320x240x24' sh -c \"" +
                                ShellDoubleQuoted(script) + "\" 2>&1";
    ASSERT_EQ(RunCommand(command, output), 0) << output;
    EXPECT_NE(output.find("> key A pressed, typed a"), std::string::npos) << output;
    EXPECT_NE(output.find("> left click at 7,9"), std::string::npos) << output;
}
