// The ds_map functions called from game code: registered under their names,
// taking their arguments in script order, handles kept in a variable.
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
    solvane::harness::RunResult run;
    vmtest::RunOnScriptThread([&] {
        solvane::harness::RunOptions options;
        options.frames = 1;
        run = solvane::harness::RunDescription(kGame, options);
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    const int first = run.LineOf("9301");
    ASSERT_GE(first, 3) << run.log;
    std::vector<std::string> printed;
    for (size_t i = size_t(first) - 3; i < run.lines.size() && printed.size() < 5; ++i) {
        std::string line = run.lines[i];
        while (!line.empty() && line.back() == '\n') line.pop_back();
        printed.push_back(line);
    }
    EXPECT_EQ(printed, (std::vector<std::string>{"1", "0", "1",
                                                 "9301000001000000010000000100000061"
                                                 "00000000000000000000F03F",
                                                 "undefined"}))
        << run.log;
}

} // namespace
