// Flex panels from game code: a script method measures a leaf during the
// layout (its width taken, its missing height left as offered), and
// inserting a child into that leaf takes the method out of the layout but
// keeps it stored.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/GameHarness.h"
#include "vm/InterpreterFixture.h"

namespace {

// Runs a small game program for one frame and checks, from the lines it prints, how a script
// method sizes a flex-panel leaf. The program lays out a row whose only child is measured by the
// script, prints that child's size, inserts a 15 by 5 node into it, lays the tree out again and
// prints the new width. The script prints its arguments when called, so the order of the lines
// shows which layout called it. Arguments are pushed last first: 1, 100, 200 and the root reach
// the layout call as root, 200, 100, 1.
const char* const kGame = R"(
header { version 17 }
global_init { code "init" }
scripts { script "measure" code "qbl_Script_measure" }
code {
  entry "qbl_Script_measure" { asm {
    push.s "measure "; conv.s.v; push.v arg.0; call string, 1; add.v.v; push.s " "; conv.s.v; add.v.v
    push.v arg.1; call string, 1; add.v.v; push.s " "; conv.s.v; add.v.v
    push.v arg.2; call string, 1; add.v.v; push.s " "; conv.s.v; add.v.v
    push.v arg.3; call string, 1; add.v.v; call show_debug_message, 1; popnull.v
    push.s "{\"width\":40}"; conv.s.v; call json_parse, 1; ret.v
  } }
  entry "init" { asm {
    push.s "{\"flexDirection\":\"row\",\"alignItems\":\"flex-start\",\"nodes\":[{\"name\":\"t\"}]}"; conv.s.v
    call flexpanel_create_node, 1; pop.v.v global.root
    push.s "t"; conv.s.v; push.v global.root; call flexpanel_node_get_child, 2; pop.v.v global.t
    push.i 100000; conv.i.v; call "@@NewObject@@", 0; call method, 2
    push.v global.t; call flexpanel_node_set_measure_function, 2; popnull.v
    push.d 1; conv.d.v; push.d 100; conv.d.v; push.d 200; conv.d.v; push.v global.root
    call flexpanel_calculate_layout, 4; popnull.v
    push.v global.t; call flexpanel_node_layout_get_position, 1; pop.v.v global.p
    push.s "size "; conv.s.v
    push.s "width"; conv.s.v; push.v global.p; call variable_struct_get, 2; call string, 1; add.v.v
    push.s "x"; conv.s.v; add.v.v
    push.s "height"; conv.s.v; push.v global.p; call variable_struct_get, 2; call string, 1; add.v.v
    call show_debug_message, 1; popnull.v
    push.s "{\"width\":15,\"height\":5}"; conv.s.v; call flexpanel_create_node, 1; pop.v.v global.c
    push.d 0; conv.d.v; push.v global.c; push.v global.t; call flexpanel_node_insert_child, 3; popnull.v
    push.d 1; conv.d.v; push.d 100; conv.d.v; push.d 200; conv.d.v; push.v global.root
    call flexpanel_calculate_layout, 4; popnull.v
    push.v global.t; call flexpanel_node_layout_get_position, 1; pop.v.v global.p
    push.s "after "; conv.s.v
    push.s "width"; conv.s.v; push.v global.p; call variable_struct_get, 2; call string, 1; add.v.v
    push.s " kept "; conv.s.v; add.v.v
    push.v global.t; call flexpanel_node_get_measure_function, 1; call is_method, 1; call string, 1; add.v.v
    call show_debug_message, 1; popnull.v
    exit
  } }
}
)";

TEST(FlexPanelGame, AScriptMethodMeasuresALeaf)
{
    const solvane::harness::RunResult run = vmtest::RunGameOneFrame(kGame);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    std::vector<std::string> measures;
    // No number of calls is fixed: the lines are collected, and at least one must be there before
    // measures[0] is read.
    for (const std::string& line : run.lines)
        if (line.rfind("measure ", 0) == 0) measures.push_back(line);
    ASSERT_FALSE(measures.empty()) << run.log;
    // Offered: the row's 200 at most (mode 2) and, with no stretch, its 100
    // at most; every call is made during the first layout.
    EXPECT_EQ(measures[0].substr(0, 19), "measure 200 2 100 2") << run.log;
    // The three indexes mark the stages of the program: first layout done, method taken out,
    // second layout done. The checks on their order below rest on size not being negative.
    const int size = run.LineOf("size ");
    const int removed = run.LineOf("flexpanel_node_insert_child :: removing measure function from node t");
    const int after = run.LineOf("after ");
    ASSERT_GE(size, 0) << run.log;
    // The width 40 comes from the struct the script returns; that struct has no height, so the
    // offered 100 stands.
    EXPECT_EQ(vmtest::PrintedLines(run, size, 1)[0], "size 40x100");
    ASSERT_GT(removed, size) << run.log;
    ASSERT_GT(after, removed) << run.log;
    for (const std::string& line : measures) EXPECT_LT(run.LineOf(line), size) << "measured after the insertion: " << line;
    // With a child inside, t takes its width from the child's 15 and no longer from the script's
    // 40, while the getter still gives a value that is_method accepts.
    EXPECT_EQ(vmtest::PrintedLines(run, after, 1)[0], "after 15 kept 1");
}

} // namespace
