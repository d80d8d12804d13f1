// Real X input reaches a debug view: under a virtual X server, xdotool drags
// the slider of a view that game code built, and the game sees its bound
// variable change.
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

// A view at (0, 20) with one slider over self.speed (0 .. 100); the step
// logs the value once it is no longer 0 and ends the game.
constexpr const char* kGame = R"(header { version 17; room_order 0; window 400 240 }
code {
entry "start" { asm {
  pushi 0; pop.v.i self.speed
  pushi 120; conv.i.v; pushi 400; conv.i.v; pushi 20; conv.i.v; pushi 0; conv.i.v; pushi 1; conv.i.v
  push.s "Tuning"; conv.s.v; call dbg_view, 6; popnull.v
  push.s "speed"; conv.s.v; pushi -1; conv.i.v; call ref_create, 2; pop.v.v self.rSpeed
  pushi 100; conv.i.v; pushi 0; conv.i.v; push.v self.rSpeed; call dbg_slider, 3; popnull.v
  exit
} }
entry "watch" { asm {
  push.v self.speed; pushi 0; cmp.eq.i.v; bt done
  push.s "> speed "; conv.s.v; push.v self.speed; call string, 1; add.v.v
  call show_debug_message, 1; popnull.v
  call game_end, 0; popnull.v
done:
  exit
} }
}
objects { object "tuner" { event create 0 "start"; event step 0 "watch" } }
rooms { room "only" { size 400 240; instance { object 0; id 100001 }; creation_order 100001 } }
)";

} // namespace

TEST(DebugViewInput, DraggingASliderChangesTheBoundVariable)
{
    const fs::path program = fs::path(SOLVANE_BINARY_DIR) / "solvane";
    if (!fs::exists(program)) GTEST_SKIP() << "solvane is not built at " << program;
    if (!OnPath("xvfb-run") || !OnPath("Xvfb")) GTEST_SKIP() << "no Xvfb to open a window on";
    if (!OnPath("xdotool")) GTEST_SKIP() << "no xdotool to send X input with";

    harness::TempFolder dir("solvane-dbgview");
    fs::create_directories(dir.path / "bundle" / "games");
    const gamedata::PackResult packed = gamedata::PackDescription(kGame, "<debug view input>");
    ASSERT_TRUE(packed.ok()) << packed.error;
    std::ofstream(dir.path / "bundle" / "games" / "game.ios", std::ios::binary)
        .write(reinterpret_cast<const char*>(packed.bytes.data()), static_cast<std::streamsize>(packed.bytes.size()));

    // Until the game ends (it does once the value moved), press the
    // slider's left part, drag to its right part and let go; every wait is
    // bounded by one deadline.
    const std::string script =
        "'" + program.string() + "' --bundle bundle --host window --exit-on-end --frames 100000 -headless & game=$!; "
        "end=$(( $(date +%s) + 240 )); "
        "win=$(timeout 240 xdotool search --sync --onlyvisible --class '^solvane$' 2>/dev/null | head -n1); "
        "while [ -n \"$win\" ] && kill -0 $game 2>/dev/null && [ $(date +%s) -lt $end ]; do "
        "timeout 30 xdotool windowfocus --sync $win mousemove --window $win 215 80 mousedown 1 sleep 0.2 "
        "mousemove --window $win 325 80 sleep 0.2 mouseup 1; sleep 0.3; done; "
        "kill -0 $game 2>/dev/null && kill -9 $game; wait $game";
    std::string output;
    const std::string command = "cd '" + dir.path.string() + "' && XDG_DATA_HOME='" + (dir.path / "data").string() +
                                "' ASAN_OPTIONS=detect_leaks=0 '" SOLVANE_SOURCE_DIR "/tests/support/xvfb-run-once-more.sh' -s '-screen 0 640x480x24' sh -c \"" +
                                [&] {
                                    std::string escaped;
                                    for (char c : script) {
                                        if (c == '"' || c == '$' || c == '\\') escaped += '\\';
                                        escaped += c;
                                    }
                                    return escaped;
                                }() +
                                "\" 2>&1";
    ASSERT_EQ(RunCommand(command, output), 0) << output;
    const size_t at = output.find("> speed ");
    ASSERT_NE(at, std::string::npos) << output;
    EXPECT_GT(std::stod(output.substr(at + 8)), 50) << output;
}
