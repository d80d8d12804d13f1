// The list functions called from game code: registered under their names,
// taking their arguments in script order, the handle kept in a variable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/GameHarness.h"
#include "vm/InterpreterFixture.h"

namespace {

// Arguments are pushed last first, so the list pushed just before a call is argument one:
// ds_list_add gets (list, 2, "b") and makes [2, "b"]. The text is written at that point, "b" is
// found at 1, and the insert then puts "a" in front.
const char* const kGame = R"(
header { version 17 }
global_init { code "init" }
code {
  entry "init" { locals 1; asm {
    call ds_list_create, 0
    pop.v.v local.l
    push.s "b"; conv.s.v; pushi 2; conv.i.v; push.v local.l
    call ds_list_add, 3; popnull.v
    push.v local.l; call ds_list_write, 1; call show_debug_message, 1; popnull.v
    push.s "b"; conv.s.v; push.v local.l
    call ds_list_find_index, 2; call show_debug_message, 1; popnull.v
    pushi 0; conv.i.v; push.s "a"; conv.s.v; pushi 0; conv.i.v; push.v local.l
    call ds_list_insert, 3; popnull.v
    pushi 0; conv.i.v; push.v local.l
    call ds_list_find_value, 2; call show_debug_message, 1; popnull.v
    push.v local.l; call ds_list_size, 1; call show_debug_message, 1; popnull.v
    push.v local.l; call ds_list_destroy, 1; popnull.v
    pushi 2; conv.i.v; push.v local.l
    call ds_exists, 2; call show_debug_message, 1; popnull.v
    exit
  } }
}
)";

TEST(DsListGame, GameCodeCallsTheListFunctions)
{
    const solvane::harness::RunResult run = vmtest::RunGameOneFrame(kGame);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    // This prefix is version 303 and count 2 as little-endian words; looking it up skips log lines
    // printed before it.
    const int first = run.LineOf("2F01000002000000");
    ASSERT_GE(first, 0) << run.log;
    const std::vector<std::string> printed = vmtest::PrintedLines(run, first, 5);
    // Kind 0 with the double 2.0, then kind 1, length 1 and the byte of b. The closing 0 is
    // ds_exists after the destroy.
    EXPECT_EQ(printed, (std::vector<std::string>{"2F0100000200000000000000" "0000000000000040" "010000000100000062", "1", "a",
                                                 "3", "0"}))
        << run.log;
}

} // namespace
