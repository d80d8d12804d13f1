// Dialogs in a window, answered by a player: under a virtual X server a
// packed game asks for a message, a question and a line of text; xdotool
// presses OK, answers yes and types a name (with a correction) into our
// own text-entry window, then a town while the keyboard focus stays on the
// game's window, and the dialog events the game logs carry each request's
// id and its answer.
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

// Asks for the four dialogs at once; logs each dialog event as its id
// counted from the first, its status and result, and ends after the last.
constexpr const char* kGame = R"(header { version 17; room_order 0; window 64 48 }
code {
entry "start" { asm {
  push.s "Hello there"; conv.s.v; call show_message_async, 1; pop.v.v global.first
  push.s "Continue?"; conv.s.v; call show_question_async, 1; popnull.v
  push.s ""; conv.s.v; push.s "Your name"; conv.s.v; call get_string_async, 2; popnull.v
  push.s ""; conv.s.v; push.s "Your town"; conv.s.v; call get_string_async, 2; popnull.v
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
  push.v self.answered; pushi 4; cmp.eq.i.v; bf more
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

fs::path Program() { return fs::path(SOLVANE_BINARY_DIR) / "solvane"; }

// Packs the game into a fresh folder and runs script there under a virtual
// X server; the script starts the program with "$PROGRAM". The exit status,
// with what was printed in output.
int RunUnderX(const char* game, const std::string& script, std::string& output)
{
    harness::TempFolder dir("solvane-xdialogs");
    fs::create_directories(dir.path / "bundle" / "games");
    const gamedata::PackResult packed = gamedata::PackDescription(game, "<window dialogs>");
    EXPECT_TRUE(packed.ok()) << packed.error;
    std::ofstream(dir.path / "bundle" / "games" / "game.ios", std::ios::binary)
        .write(reinterpret_cast<const char*>(packed.bytes.data()), static_cast<std::streamsize>(packed.bytes.size()));
    const std::string command = "cd '" + dir.path.string() + "' && XDG_DATA_HOME='" + (dir.path / "data").string() +
                                "' PROGRAM='" + Program().string() +
                                "' ASAN_OPTIONS=detect_leaks=0 timeout 900 '" SOLVANE_SOURCE_DIR "/tests/support/xvfb-run-once-more.sh' -s '-screen 0 640x480x24' sh -c \"" +
                                Escaped(script) + "\" 2>&1";
    return RunCommand(command, output);
}

} // namespace

TEST(WindowDialogs, XdotoolAnswersTheMessageTheQuestionAndTheTextEntry)
{
    if (!fs::exists(Program())) GTEST_SKIP() << "solvane is not built at " << Program();
    if (!OnPath("xvfb-run") || !OnPath("Xvfb")) GTEST_SKIP() << "no Xvfb to open a window on";
    if (!OnPath("xdotool")) GTEST_SKIP() << "no xdotool to send X input with";

    // Each dialog is titled with the game's caption (found by xwininfo:
    // xdotool does not read UTF-8 window names; the game's window is the
    // one of the game's size). answer N waits for the next dialog to
    // appear, focuses it (or, with "game", the game's window) and sends the
    // keys, then waits for the game to log dialog N's event before sending
    // them again (a closed dialog's window id may come back at once for
    // the next one, so its window going tells nothing). Each answer's waits
    // are bounded by a deadline, not by a count of fixed sleeps, so a loaded
    // machine only makes the run slower; the keys are sent again only after
    // a long wait, so that a slow game does not take them as the next
    // dialog's answer. A dialog left unanswered ends the game.
    // The keys go one by one: xdotool's type would take every word after
    // it as text to type.
    const std::string script =
        "\"$PROGRAM\" --bundle bundle --host window --exit-on-end --frames 100000 -headless > game.log 2>&1 & game=$!; "
        "now() { date +%s; }; "
        "find() { xwininfo -root -tree 2>/dev/null | awk '/\"Made with Solvane\"/ {print $1; exit}'; }; "
        "answer() { n=$1; shift; end=$(( $(now) + 200 )); win=; "
        "while [ -z \"$win\" ] && [ $(now) -lt $end ]; do win=$(find); [ -n \"$win\" ] || sleep 0.2; done; "
        "[ -n \"$win\" ] || return 1; "
        "if [ \"$1\" = game ]; then shift; win=$(xwininfo -root -tree | awk '/ 64x48[+]/ {print $1; exit}'); fi; "
        "while [ $(now) -lt $end ]; do timeout 30 xdotool windowfocus --sync $win \"$@\" 2>/dev/null; "
        "wait_until=$(( $(now) + 40 )); while [ $(now) -lt $wait_until ]; do "
        "grep -q \"> dialog $n \" game.log && return 0; sleep 0.2; done; done; return 1; }; "
        "answer 0 key Return && answer 1 key Return && answer 2 key shift+a d x BackSpace a Return && "
        "answer 3 game key shift+b o Return || kill -9 $game; "
        "wait $game; status=$?; cat game.log; exit $status";
    std::string output;
    ASSERT_EQ(RunUnderX(kGame, script, output), 0) << output;
    EXPECT_NE(output.find("> dialog 0 status 0 result undefined"), std::string::npos) << output;
    EXPECT_NE(output.find("> dialog 1 status 1 result 1"), std::string::npos) << output;
    EXPECT_NE(output.find("> dialog 2 status 1 result Ada"), std::string::npos) << output;
    EXPECT_NE(output.find("> dialog 3 status 1 result Bo"), std::string::npos) << output;
    EXPECT_EQ(output.find("no dialogs here"), std::string::npos) << "every dialog was shown\n" << output;
}

// A request to quit (here the system's, SIGTERM) while the text entry waits
// cancels it and ends the run, instead of leaving the game unable to end;
// the entry, shown before the game's first frame was drawn, leaves the
// game's drawing as it was.
TEST(WindowDialogs, AQuitRequestCancelsTheTextEntry)
{
    if (!fs::exists(Program())) GTEST_SKIP() << "solvane is not built at " << Program();
    if (!OnPath("xvfb-run") || !OnPath("Xvfb")) GTEST_SKIP() << "no Xvfb to open a window on";
    constexpr const char* kAsk = R"(header { version 17; room_order 0; window 64 48 }
code { entry "start" { asm {
  push.s ""; conv.s.v; push.s "Your name"; conv.s.v; call get_string_async, 2; popnull.v
  exit
} } }
objects { object "asker" { event create 0 "start" } }
rooms { room "only" { size 64 48; instance { object 0; id 100001 }; creation_order 100001 } }
)";
    const std::string script =
        "\"$PROGRAM\" --bundle bundle --host window --exit-on-end --frames 3600 -headless > game.log 2>&1 & game=$!; "
        "end=$(( $(date +%s) + 200 )); "
        "until xwininfo -root -tree | grep -q '\"Made with Solvane\"' || [ $(date +%s) -ge $end ]; do sleep 0.2; done; "
        "kill $game; ( sleep 20; kill -9 $game ) >/dev/null 2>&1 & guard=$!; "
        "wait $game; status=$?; kill $guard; cat game.log; echo \"> status $status\"; exit 0";
    std::string output;
    ASSERT_EQ(RunUnderX(kAsk, script, output), 0) << output;
    EXPECT_NE(output.find("> status 0"), std::string::npos) << output;
    // The game's drawing goes on after the entry: its GL context is its own again.
    EXPECT_EQ(output.find("ERROR"), std::string::npos) << output;
}

// A login in the window: xdotool keeps the offered user name and types the
// password into the masked entry. The dialog event carries both (its status
// is the user name's length + 1), and the password appears nowhere in what the
// program logged (the game only logs whether it matched).
TEST(WindowDialogs, XdotoolAnswersALoginWhosePasswordIsNeverLogged)
{
    if (!fs::exists(Program())) GTEST_SKIP() << "solvane is not built at " << Program();
    if (!OnPath("xvfb-run") || !OnPath("Xvfb")) GTEST_SKIP() << "no Xvfb to open a window on";
    if (!OnPath("xdotool")) GTEST_SKIP() << "no xdotool to send X input with";
    constexpr const char* kLogin = R"(header { version 17; room_order 0; window 64 48 }
code {
entry "start" { asm {
  push.s ""; conv.s.v; push.s "ada"; conv.s.v; call get_login_async, 2; popnull.v
  exit
} }
entry "dialog" { asm {
  push.s "> login status "; conv.s.v
  push.s "status"; conv.s.v; push.v self.async_load; call ds_map_find_value, 2; call string, 1; add.v.v
  push.s " user "; conv.s.v; add.v.v
  push.s "username"; conv.s.v; push.v self.async_load; call ds_map_find_value, 2; call string, 1; add.v.v
  push.s " matched "; conv.s.v; add.v.v
  push.s "password"; conv.s.v; push.v self.async_load; call ds_map_find_value, 2
  push.s "Zq9wX"; conv.s.v; cmp.eq.v.v; conv.b.v; call string, 1; add.v.v
  call show_debug_message, 1; popnull.v
  call game_end, 0; popnull.v
  exit
} }
}
objects { object "asker" { event create 0 "start"; event other 63 "dialog" } }
rooms { room "only" { size 64 48; instance { object 0; id 100001 }; creation_order 100001 } }
)";
    // The user name's entry comes first, then the password's: each is
    // found by its size (a login's entries have no title), focused and
    // answered; the deadline bounds every wait. The password's keys wait
    // until the game has taken the user name: its entry's window is gone and
    // the password's, a new window with an id of its own, is there (keys
    // sent before would go to the user name's entry).
    const std::string script =
        "\"$PROGRAM\" --bundle bundle --host window --exit-on-end --frames 100000 -headless > game.log 2>&1 & game=$!; "
        "now() { date +%s; }; end=$(( $(now) + 200 )); "
        "find() { xwininfo -root -tree 2>/dev/null | awk '/ 360x84[+]/ {print $1; exit}'; }; "
        "alive() { kill -0 $game 2>/dev/null; }; "
        "entry() { win=; while [ -z \"$win\" ] && [ $(now) -lt $end ] && alive; do win=$(find); [ -n \"$win\" ] || sleep 0.2; done; "
        "[ -n \"$win\" ] && timeout 30 xdotool windowfocus --sync $win \"$@\"; }; "
        "taken() { w=$(find); [ -n \"$w\" ] && [ \"$w\" != \"$user\" ]; }; "
        "entry key Return; user=$win; "
        "until taken || [ $(now) -ge $end ] || ! alive; do sleep 0.2; done; "
        "entry key shift+z q 9 w shift+x Return; "
        "until grep -q '> login' game.log || [ $(now) -ge $end ] || ! alive; do sleep 0.2; done; "
        "grep -q '> login' game.log || kill -9 $game; wait $game; status=$?; cat game.log; exit $status";
    std::string output;
    ASSERT_EQ(RunUnderX(kLogin, script, output), 0) << output;
    EXPECT_NE(output.find("> login status 4 user ada matched 1"), std::string::npos) << output;
    EXPECT_EQ(output.find("Zq9wX"), std::string::npos) << "the password was logged\n" << output;
}
