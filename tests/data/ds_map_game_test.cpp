// The ds_map functions called from game code: registered under their names,
// taking their arguments in script order, handles kept in a variable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/GameHarness.h"
#include "vm/InterpreterFixture.h"

namespace {

// Arguments are pushed last to first: value, key, then the map handle, which leaves the first
// argument on top of the stack. A result to be checked goes straight into show_debug_message, and
// popnull.v drops what that call returns, so the stack stays level.
const char* const kGame = R"(
header { version 17 }
global_init { code "init" }
code {
  entry "init" { asm {
    call ds_map_create, 0; pop.v.v global.m
    push.d 1; conv.d.v; push.s "a"; conv.s.v; pushglobal m
    call ds_map_add, 3; call show_debug_message, 1; popnull.v
    push.d 2; conv.d.v; push.s "a"; conv.s.v; pushglobal m
    call ds_map_add, 3; call show_debug_message, 1; popnull.v
    push.s "a"; conv.s.v; pushglobal m
    call ds_map_find_value, 2; call show_debug_message, 1; popnull.v
    pushglobal m; call ds_map_write, 1; call show_debug_message, 1; popnull.v
    push.s "a"; conv.s.v; pushglobal m
    call ds_map_find_next, 2; call show_debug_message, 1; popnull.v
    pushglobal m; call ds_map_destroy, 1; popnull.v
    exit
  } }
}
)";

TEST(DsMapGame, GameCodeCallsTheMapFunctions)
{
    const solvane::harness::RunResult run = vmtest::RunGameOneFrame(kGame);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    // The written text starts with 9301 and is the fourth line printed. Three lines must come
    // before it, or first - 3 would be a negative line; the five lines from there are compared as
    // one block.
    const int first = run.LineOf("9301");
    ASSERT_GE(first, 3) << run.log;
    const std::vector<std::string> printed = vmtest::PrintedLines(run, first - 3, 5);
    EXPECT_EQ(printed, (std::vector<std::string>{"1", "0", "1",
                                                 "9301000001000000010000000100000061"
                                                 "00000000000000000000F03F",
                                                 "undefined"}))
        << run.log;
}

} // namespace
