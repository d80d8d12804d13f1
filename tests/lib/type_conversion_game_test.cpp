// Conversions, class names, handles and weak references from game code: a
// packed game converts values with each conversion function and logs them,
// then watches a weak reference to a struct it dropped until the collector
// has freed the struct.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/CollectorState.h"
#include "harness/GameHarness.h"
#include "vm/InterpreterFixture.h"

namespace {

// The packed game "init" runs once and prints a block between two marker lines, and leaves a weak
// reference in global.w after its own local, the struct's only holder, has gone. Each step of the
// ticker then prints whether that reference is still alive. The test below runs the game for a few
// frames with forced collections, compares the whole block, then looks at the last "alive" line.
// Arguments are pushed last first, so pushing 3 and then global.w builds the array [w, 3].
const char* const kGame = R"(
header { version 17; room_order 0; max_instance_id 100100 }
global_init { code "init" }
scripts { script "helper" code "qbl_Script_helper" }
code {
  entry "qbl_Script_helper" { asm { exit } }
  entry "init" { locals 2; asm {
    push.s "--- start"; conv.s.v; call show_debug_message, 1; popnull.v
    push.s "0x10"; conv.s.v; call real, 1; call show_debug_message, 1; popnull.v
    push.d 2; conv.d.v; call bool, 1; call typeof, 1; call show_debug_message, 1; popnull.v
    push.d 0.4; conv.d.v; call bool, 1; call show_debug_message, 1; popnull.v
    push.d 3.9; conv.d.v; call int64, 1; call show_debug_message, 1; popnull.v
    push.d 3.9; conv.d.v; call int64, 1; call typeof, 1; call show_debug_message, 1; popnull.v
    push.d 16; conv.d.v; call ptr, 1; call typeof, 1; call show_debug_message, 1; popnull.v
    call "@@NewObject@@", 0; pop.v.v local.s
    push.v local.s; call weak_ref_create, 1; pop.v.v global.w
    push.v local.s; call typeof, 1; call show_debug_message, 1; popnull.v
    push.v local.s; call instanceof, 1; call show_debug_message, 1; popnull.v
    push.v global.w; call instanceof, 1; call show_debug_message, 1; popnull.v
    push.d 5; conv.d.v; call instanceof, 1; call show_debug_message, 1; popnull.v
    pushasset script helper; push.v local.s; call is_instanceof, 2; call show_debug_message, 1; popnull.v
    call ds_map_create, 0; popnull.v
    push.s "ref ds_map 0"; conv.s.v; call handle_parse, 1; call show_debug_message, 1; popnull.v
    push.s "ref instance 5"; conv.s.v; call handle_parse, 1; call show_debug_message, 1; popnull.v
    push.s "ref object ticker"; conv.s.v; call handle_parse, 1; call show_debug_message, 1; popnull.v
    push.s "ref foo 1"; conv.s.v; call handle_parse, 1; call show_debug_message, 1; popnull.v
    push.v global.w; call weak_ref_alive, 1; call show_debug_message, 1; popnull.v
    push.d 3; conv.d.v; push.v global.w; call "@@NewQBLArray@@", 2; call weak_ref_any_alive, 1; call show_debug_message, 1; popnull.v
    push.v global.w; call "@@NewQBLArray@@", 1; call weak_ref_any_alive, 1; call show_debug_message, 1; popnull.v
    push.s "--- end"; conv.s.v; call show_debug_message, 1; popnull.v
    exit
  } }
  entry "ticker_step" { asm {
    push.s "alive "; conv.s.v; push.v global.w; call weak_ref_alive, 1; call string, 1; add.v.v
    call show_debug_message, 1; popnull.v
    exit
  } }
}
objects { object "ticker" { event step 0 "ticker_step" } }
rooms { room "only" {
  instance { object 0; id 100001 }; creation_order 100001
  layer "Things" { id 1; depth 0; instances 100001 }
} }
)";

TEST(TypeConversionGame, GameCodeConvertsNamesAndWatchesAWeakReference)
{
    // Sets both the length of the run and the number of "alive" lines expected, since the single
    // ticker prints one per step.
    constexpr int kFrames = 6;
    solvane::harness::RunResult run;
    // The lambda fills run through its reference capture. The assertions stay outside it, because
    // a failing ASSERT returns only from the function it stands in.
    vmtest::RunOnScriptThread([&] {
        solvane::harness::RunOptions options;
        options.frames = kFrames;
        options.runnerArgs = {};  // not headless: the collector runs every frame
        options.beforeTick = [&](int64_t frame, HeadlessHost&) {
            fDoGC = true;
            // Two forced collections, well before the last frame. The frames before them may print
            // either answer, as only the final line is compared.
            if (frame == 2 || frame == 3) {
                fForceSingleGC = true;
                GenToCollect = 3;
            }
        };
        run = solvane::harness::RunDescription(kGame, options);
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    const int first = run.LineOf("--- start");
    const int last = run.LineOf("--- end");
    ASSERT_GE(first, 0) << run.log;
    ASSERT_GT(last, first) << run.log;
    // Cases worth knowing: 0.4 becomes false while 2 becomes true, and 3.9 loses its fraction as
    // an int64. The room holds only instance 100001, so "ref instance 5" parses to -4, whereas the
    // unknown kind "foo" gives undefined. The struct comes from no constructor, so is_instanceof
    // with helper answers 0.
    const std::vector<std::string> expected = {
        "--- start",
        "16",
        "bool",
        "0",
        "3",
        "int64",
        "ptr",
        "struct",
        "struct",
        "weakref",
        "undefined",
        "0",
        "ref ds_map 0",
        "ref instance -4",
        "ref object ticker",  // found by its name, and printed by it
        "undefined",
        "1",
        "undefined",  // an element that is no weak reference
        "1",
        "--- end",
    };
    // The + 1 takes in the end marker, so a stray line printed between the markers also fails the
    // comparison.
    EXPECT_EQ(vmtest::PrintedLines(run, first, size_t(last - first + 1)), expected) << run.log;

    // Only the local variable of the initialisation held the struct.
    std::vector<std::string> alive;
    // rfind with position 0 matches only at the start of the line. Without a line end, find gives
    // npos and substr keeps the whole line.
    for (const std::string& line : run.lines)
        if (line.rfind("alive ", 0) == 0) alive.push_back(line.substr(0, line.find('\n')));
    // Must stop the test on failure, since back() on an empty vector is undefined.
    ASSERT_EQ(alive.size(), size_t(kFrames)) << run.log;
    EXPECT_EQ(alive.back(), "alive 0") << run.log;
}

} // namespace
