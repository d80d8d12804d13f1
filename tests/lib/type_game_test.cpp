// The type and array built-ins called from game code: registered under
// their names, taking their arguments in script order. (Kept last among the
// library tests: game runs move the script thread, which tests run in the
// same process after it would notice.)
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
    push.s "x"; conv.s.v; push.i 2; conv.i.v
    call array_create, 2; call show_debug_message, 1; popnull.v
    push.i 4; conv.i.v; call array_create, 1
    call array_length, 1; call show_debug_message, 1; popnull.v
    push.i 1; conv.i.v; push.i 2; conv.i.v; call array_create, 2
    push.i 1; conv.i.v; push.i 2; conv.i.v; call array_create, 2
    call array_equals, 2; call show_debug_message, 1; popnull.v
    push.i 9; conv.i.v; push.i 1; conv.i.v; push.i 0; conv.i.v; push.i 0; conv.i.v; call array_create, 1
    call array_set_2D_pre, 4; call show_debug_message, 1; popnull.v
    push.s "1.5"; conv.s.v; call is_nan, 1; call show_debug_message, 1; popnull.v
    exit
  } }
}
)";

TEST(ArrayGame, GameCodeCallsTheArrayFunctions)
{
    const solvane::harness::RunResult run = vmtest::RunGameOneFrame(kGame);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    const int first = run.LineOf("\"x\"");
    ASSERT_GE(first, 0) << run.log;
    const std::vector<std::string> printed = vmtest::PrintedLines(run, first, 5);
    EXPECT_EQ(printed, (std::vector<std::string>{"[ \"x\",\"x\" ]", "4", "1", "9", "0"})) << run.log;
}

} // namespace
