// The string functions called from game code: registered under their names,
// taking their arguments in script order, handing back values the
// interpreter can pass on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/GameHarness.h"
#include "vm/InterpreterFixture.h"

namespace {

const char* const kGame = R"(
header { version 17 }
global_init { code "init" }
code {
  entry "init" { asm {
    push.i 3; conv.i.v; push.i 2; conv.i.v; push.s "h\u00e9llo"; conv.s.v
    call string_copy, 3; call show_debug_message, 1; popnull.v
    push.s "h\u00e9llo"; conv.s.v; push.s "lo"; conv.s.v
    call string_pos, 2; call show_debug_message, 1; popnull.v
    push.s ","; conv.s.v; push.s "a,b"; conv.s.v
    call string_split, 2; call show_debug_message, 1; popnull.v
    push.s "B"; conv.s.v; push.s "A"; conv.s.v; push.s "{1}{0}"; conv.s.v
    call string, 3; call string_upper, 1; call show_debug_message, 1; popnull.v
    exit
  } }
}
)";

TEST(StringGame, GameCodeCallsTheStringFunctions)
{
    const solvane::harness::RunResult run = vmtest::RunGameOneFrame(kGame);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    const int first = run.LineOf("\xC3\xA9ll");
    ASSERT_GE(first, 0) << run.log;
    const std::vector<std::string> printed = vmtest::PrintedLines(run, first, 4);
    EXPECT_EQ(printed, (std::vector<std::string>{"\xC3\xA9ll", "4", "[ \"a\",\"b\" ]", "BA"})) << run.log;
}

} // namespace
