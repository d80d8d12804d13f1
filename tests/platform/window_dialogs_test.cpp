// Dialogs in a window, answered by a player: under a virtual X server a
// packed game asks for a message and a question; xdotool presses OK and
// answers yes, and the dialog events the game logs carry each request's id
// and its answer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "gamedata/description/Description.h"
#include "harness/GameHarness.h"
#include "ProgramRun.h"

using namespace solvane;
namespace fs = std::filesystem;

namespace {

// Asks for both dialogs at once; logs each dialog event as its id counted
// from the first, its status and result, and ends after the second.
constexpr const char* kGame = R"(header { version 17; room_order 0; window 64 48 }
code {
entry "start" { asm {
  push.s "Hello there"; conv.s.v; call show_message_async, 1; pop.v.v global.first
  push.s "Continue?"; conv.s.v; call show_question_async, 1; popnull.v
  pushi 0; pop.v.i self.answered
  exit
} }
entry "dialog" { asm {
  push.s "> dialog "; conv.s.v
  push.s "id"; conv.s.v; push.v self.async_load; call ds_map_find_value, 2; push.v global.first; sub.v.v
  call string, 1; add.v.v
  push.s " status "; conv.s.v; add.v.v
  push.s "status"; conv.s.v; push.v self.async_load; call ds_map_find_value, 2; call string, 1; add.v.v
  push.s " result "; conv.s.v; add.v.v
  push.s "result"; conv.s.v; push.v self.async_load; call ds_map_find_value, 2; call string, 1; add.v.v
  call show_debug_message, 1; popnull.v
  push.v self.answered; pushi 1; add.i.v; pop.v.v self.answered
  push.v self.answered; pushi 2; cmp.eq.i.v; bf more
  call game_end, 0; popnull.v
more:
  exit
} }
}
objects { object "asker" { event create 0 "start"; event other 63 "dialog" } }
rooms { room "only" { size 64 48; instance { object 0; id 100001 }; creation_order 100001 } }
)";

std::string Escaped(const std::string& script)
{
    std::string escaped;
    for (char c : script) {
        if (c == '"' || c == '$' || c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

} // namespace

TEST(WindowDialogs, XdotoolAnswersTheMessageAndTheQuestion)
{
    const fs::path program = fs::path(SOLVANE_BINARY_DIR) / "solvane";
    if (!fs::exists(program)) GTEST_SKIP() << "solvane is not built at " << program;
    if (!OnPath("xvfb-run") || !OnPath("Xvfb")) GTEST_SKIP() << "no Xvfb to open a window on";
    if (!OnPath("xdotool")) GTEST_SKIP() << "no xdotool to send X input with";

    harness::TempFolder dir("solvane-xdialogs");
    fs::create_directories(dir.path / "bundle" / "games");
    const gamedata::PackResult packed = gamedata::PackDescription(kGame, "<window dialogs>");
    ASSERT_TRUE(packed.ok()) << packed.error;
    std::ofstream(dir.path / "bundle" / "games" / "game.ios", std::ios::binary)
        .write(reinterpret_cast<const char*>(packed.bytes.data()), static_cast<std::streamsize>(packed.bytes.size()));

    // Each dialog is titled with the game's caption (found by xwininfo:
    // xdotool does not read UTF-8 window names). answer waits for the next
    // one to appear, focuses it, sends the keys, and waits (up to five
    // seconds before it tries again) until it has gone, so that no key
    // meant for one dialog reaches the next.
    const std::string script =
        "'" + program.string() + "' --bundle bundle --host window --exit-on-end --frames 3600 -headless & game=$!; "
        "find() { xwininfo -root -tree 2>/dev/null | awk '/\"Made with Solvane\"/ {print $1; exit}'; }; "
        "answer() { win=; for i in $(seq 300); do win=$(find); [ -n \"$win\" ] && break; sleep 0.1; done; "
        "[ -n \"$win\" ] || return 1; "
        "for i in $(seq 10); do timeout 5 xdotool windowfocus --sync $win \"$@\" 2>/dev/null; "
        "for j in $(seq 50); do sleep 0.1; [ \"$(find)\" = \"$win\" ] || return 0; done; done; }; "
        "answer key Return; answer key Return; "
        "wait $game";
    std::string output;
    const std::string command = "cd '" + dir.path.string() + "' && XDG_DATA_HOME='" + (dir.path / "data").string() +
                                "' ASAN_OPTIONS=detect_leaks=0 timeout 300 xvfb-run -a -s '-screen 0 640x480x24' sh -c \"" +
                                Escaped(script) + "\" 2>&1";
    ASSERT_EQ(RunCommand(command, output), 0) << output;
    EXPECT_NE(output.find("> dialog 0 status 0 result undefined"), std::string::npos) << output;
    EXPECT_NE(output.find("> dialog 1 status 1 result 1"), std::string::npos) << output;
    EXPECT_EQ(output.find("no dialogs here"), std::string::npos) << "every dialog was shown\n" << output;
}
