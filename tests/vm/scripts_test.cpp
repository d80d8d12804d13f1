// The script table from a packed game: slots and names, lookups by name and
// index, calls from assembled code with arguments, Script_Perform from
// native code, and the global-initialisation list run once at start.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "InterpreterFixture.h"
#include "core/FrameState.h"
#include "harness/GameHarness.h"
#include "vm/FunctionTable.h"
#include "vm/Script.h"

namespace {

using solvane::harness::RunDescription;
using solvane::harness::RunOptions;
using solvane::harness::RunResult;
using vmtest::Num;
using vmtest::Show;
using vmtest::Str;

// Slots: 0 add, 1 empty, 2 qbl_Script_Player, 3 Player, 4 and 5 dup. The
// script chunk comes before the code, so calls by name find the scripts.
const char* const kGame = R"(
header { version 17 }
scripts {
  script "add" code "qbl_Script_add"
  empty
  script "qbl_Script_Player" code "show_arguments"
  script "Player" code "show_arguments"
  script "dup" code "nothing"
  script "dup" code "qbl_Script_add"
}
global_init { code "init_one" "init_two" }
code {
  entry "init_one" { asm { push.s "global init"; conv.s.v; call show_debug_message, 1; popnull.v; exit } }
  entry "init_two" { asm {
    pushi 4; conv.i.v; pushi 3; conv.i.v; call add, 2
    call show_debug_message, 1; popnull.v
    push.s "b"; conv.s.v; push.s "a"; conv.s.v; call Player, 2; popnull.v
    exit
  } }
  entry "qbl_Script_add" { args 2; asm { push.v arg.0; push.v arg.1; add.v.v; ret.v } }
  entry "show_arguments" { asm {
    pushbuiltin argument_count; call show_debug_message, 1; popnull.v
    push.v builtin.argument1; call show_debug_message, 1; popnull.v
    push.v builtin.argument2; call show_debug_message, 1; popnull.v
    exit
  } }
  entry "nothing" { }
}
)";

// Runs the game for one frame on the script thread; check runs after it.
RunResult RunOneFrame(const std::string& description, const std::function<void()>& check)
{
    // The lambda below fills this by reference, so the helper relies on RunOnScriptThread not
    // returning until the game has ended; only then can the result be returned.
    RunResult run;
    vmtest::RunOnScriptThread([&] {
        RunOptions options;
        options.frames = 1;
        bool checked = false;
        options.afterTick = [&](int64_t) {
            // An empty std::function tests false, so a caller that only wants the log can pass
            // nullptr. The flag is set before check runs, so a later tick finds it set and leaves
            // the recorded values alone.
            if (checked || !check) return;
            checked = true;
            check();
        };
        run = RunDescription(description, options);
    });
    return run;
}

// Arguments are pushed last first: pushing 4 then 3 makes arg.0 3 and arg.1 4. Player gets "a" as
// argument0 and "b" as argument1, so show_arguments prints the count 2, then "b", then undefined
// for the argument nobody passed.
TEST(Scripts, GlobalInitRunsOnceBeforeTheFirstRoomAndCallsScriptsByName)
{
    const RunResult run = RunOneFrame(kGame, nullptr);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    // Global init prints its line, then add(3, 4), then Player("a", "b").
    const int first = run.LineOf("global init");
    // A negative line number means the text was not found. This has to stop the test, because the
    // reads below start from that line.
    ASSERT_GE(first, 0) << run.log;
    // Five lines in a row: one from init_one, one for the sum, and three from show_arguments.
    const std::vector<std::string> printed = vmtest::PrintedLines(run, first, 5);
    EXPECT_EQ(printed, (std::vector<std::string>{"global init", "7", "2", "b", "undefined"})) << run.log;
    // The index of the last of those five lines, so the main loop is shown to start after the
    // whole list has run and not just after its first entry.
    const int previous = first + 4;
    EXPECT_GT(run.LineOf("Entering main loop."), previous) << run.log;
    // Counts over the whole log, since LineOf gives a single position and would not reveal a
    // second run.
    EXPECT_EQ(std::count_if(run.lines.begin(), run.lines.end(),
                            [](const std::string& line) { return line.find("global init") != std::string::npos; }),
              1);
}

TEST(Scripts, TableLookups)
{
    // Each default differs from the value expected further down, so a lookup that was never made
    // fails its check instead of passing by chance.
    struct Seen {
        int number = -1, findDup = 0, findNone = 0, idPlayer = 0, idAdd = 0, idNone = 0;
        bool exists0 = false, exists100000 = false, exists1 = true, exists6 = true;
        std::string emptyName, prefixedName, plainName, codeName;
        std::vector<int32_t> list;
        bool sameScriptForCode = false, unknownCodeTwice = false;
    } seen;
    // The lookups run while the game is up on the script thread; their answers are copied into
    // seen and compared once the run is over.
    const RunResult run = RunOneFrame(kGame, [&] {
        seen.number = Script_Number();
        seen.exists0 = Script_Exists(0);
        seen.exists100000 = Script_Exists(100000);
        seen.exists1 = Script_Exists(1);
        // Six slots are numbered 0 to 5, so 6 is the first index past the end.
        seen.exists6 = Script_Exists(6);
        seen.emptyName = Script_Id_Name(100001);
        // Slot 2 is stored as "qbl_Script_Player"; the name comes back without the prefix and so
        // equals that of slot 3.
        seen.prefixedName = Script_Id_Name(2);
        seen.plainName = Script_Id_Name(100003);
        // Script_Find answers with the bare slot number, here 5, while Script_Find_Id below
        // answers with the call index, 100000 plus the slot.
        seen.findDup = Script_Find("dup");
        seen.findNone = Script_Find("nobody");
        seen.idPlayer = Script_Find_Id("Player");
        seen.idAdd = Script_Find_Id("add");
        seen.idNone = Script_Find_Id("nobody");
        Script_List(seen.list);
        // The code entry keeps its full name, prefix included, although the script itself is
        // called "add".
        seen.codeName = Script_Data(0)->GetCode()->m_pName;
        // Slots 2 and 3 share a code entry: the first in table order answers.
        seen.sameScriptForCode = Script_FindCompileIndex(Script_Data(3)->GetCode()->m_index) == Script_Data(2);
        // Asked twice so that a first miss which left something behind would show in the second
        // answer.
        seen.unknownCodeTwice = !Script_FindCompileIndex(999) && !Script_FindCompileIndex(999);
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    // The empty slot counts too, as it does in the list, where 100001 is present.
    EXPECT_EQ(seen.number, 6);
    EXPECT_TRUE(seen.exists0);
    EXPECT_TRUE(seen.exists100000) << "with the call-index offset";
    EXPECT_FALSE(seen.exists1) << "an empty slot";
    EXPECT_FALSE(seen.exists6);
    EXPECT_EQ(seen.emptyName, "<undefined>");
    EXPECT_EQ(seen.prefixedName, "Player");
    EXPECT_EQ(seen.plainName, "Player");
    EXPECT_EQ(seen.findDup, 5) << "a repeated name maps to the later script";
    EXPECT_EQ(seen.findNone, -1);
    EXPECT_EQ(seen.idPlayer, 100003) << "either name form; the higher index wins";
    EXPECT_EQ(seen.idAdd, 100000);
    EXPECT_EQ(seen.idNone, -1);
    EXPECT_EQ(seen.list, (std::vector<int32_t>{100000, 100001, 100002, 100003, 100004, 100005}));
    EXPECT_EQ(seen.codeName, "qbl_Script_add");
    EXPECT_TRUE(seen.sameScriptForCode);
    EXPECT_TRUE(seen.unknownCodeTwice);
}

TEST(Scripts, PerformRunsScriptsAndBuiltinsWithTheirArguments)
{
    struct Seen {
        bool added = false, emptyRan = false, emptySlot = true, outside = true, negative = true, builtin = false;
        std::string sum, untouched;
        bool argumentsBack = false;
    } seen;
    const RunResult run = RunOneFrame(kGame, [&] {
        // These two globals describe the arguments of the running call. They are pointed at a
        // recognisable array so that the check at the end can tell whether Script_Perform put them
        // back.
        RValue* const savedArgs = pCurrentArgs;
        const int32_t savedCount = ArgumentCount;
        RValue outer[1] = {Num(1)};
        pCurrentArgs = outer;
        ArgumentCount = 1;

        RValue args[2] = {Num(3), Num(4)};
        RValue result = Num(0);
        // Call index 100000 is slot 0, "add", which returns 3 + 4. In native code args[0] is the
        // first argument, with no reversed pushing.
        seen.added = Script_Perform(100000, nullptr, nullptr, 2, &result, args);
        seen.sum = Show(result);
        RELEASE_RValue(&result);

        // Slot 4 runs the entry "nothing", which has no instructions and so writes no result: the
        // 42 must survive. It is read before the three failing calls reuse the same variable.
        RValue kept = Num(42);
        RValue* const noArgs = nullptr;
        seen.emptyRan = Script_Perform(100004, nullptr, nullptr, 0, &kept, noArgs);
        seen.untouched = Show(kept);
        seen.emptySlot = Script_Perform(100001, nullptr, nullptr, 0, &kept, noArgs);
        seen.outside = Script_Perform(100006, nullptr, nullptr, 0, &kept, noArgs);
        seen.negative = Script_Perform(-1, nullptr, nullptr, 0, &kept, noArgs);

        RValue text[1] = {Str("performed")};
        RValue none;
        SetUndefined(&none);
        // The same entry point takes a built-in's function index as well as a script's call index.
        seen.builtin = Script_Perform(Function_Find("show_debug_message"), nullptr, nullptr, 1, &none, text);
        // The caller still owns the argument after the call and releases it here.
        RELEASE_RValue(&text[0]);

        // Compares the pointer itself, so a copy of the array with equal contents would not pass.
        // It must come before the two lines that restore the saved values, as outer dies with this
        // lambda.
        seen.argumentsBack = pCurrentArgs == outer && ArgumentCount == 1;
        pCurrentArgs = savedArgs;
        ArgumentCount = savedCount;
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_TRUE(seen.added);
    EXPECT_EQ(seen.sum, "real 7");
    EXPECT_TRUE(seen.emptyRan) << "empty bytecode runs nothing and succeeds";
    EXPECT_EQ(seen.untouched, "real 42");
    EXPECT_FALSE(seen.emptySlot);
    EXPECT_FALSE(seen.outside);
    EXPECT_FALSE(seen.negative);
    EXPECT_TRUE(seen.builtin);
    EXPECT_GE(run.LineOf("performed"), 0) << run.log;
    EXPECT_TRUE(seen.argumentsBack) << "the running call's arguments are the caller's again";
}

// A native function called from assembled code. It sets the result because the caller pops one
// with popnull.v, and asks for the end of the game through the pending room; the entry that called
// it still runs to its exit.
void EndTheGame(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetUndefined(&result);
    g_PendingRoom = ROOM_ENDGAME;
}

TEST(Scripts, GlobalInitStopsWhenItsCodeEndsTheGame)
{
    RunResult run;
    vmtest::RunOnScriptThread([&] {
        // Registered before the start: the game's built-ins are added after it.
        Function_Add("test_end_the_game", EndTheGame, 0, false);
        RunOptions options;
        options.frames = 3;
        run = RunDescription(R"(
            header { version 17 }
            global_init { code "first" "ends" "never" }
            code {
              entry "first" { asm { push.s "first"; conv.s.v; call show_debug_message, 1; popnull.v; exit } }
              entry "ends" { asm { call test_end_the_game, 0; popnull.v; exit } }
              entry "never" { asm { push.s "never run"; conv.s.v; call show_debug_message, 1; popnull.v; exit } }
            })",
                             options);
    });
    const int first = run.LineOf("first");
    ASSERT_GE(first, 0) << run.log;
    // rfind from position 0 is a test for a leading "first", so a hit in the middle of some other
    // log line would fail here.
    EXPECT_EQ(run.lines[size_t(first)].rfind("first", 0), 0u) << run.log;
    EXPECT_LT(run.LineOf("never run"), 0) << run.log;
}

// The run must end with a nonzero status and two messages: one that names the script, and one for
// the table as a whole.
TEST(Scripts, AScriptThatCannotCompileStopsTheStart)
{
    RunResult run;
    vmtest::RunOnScriptThread([&] {
        // Without a code chunk a script holds source text, which does not run here.
        run = RunDescription(R"(
            header { version 17 }
            scripts { script "old" text "return 1;" }
        )");
    });
    EXPECT_NE(run.exitStatus, 0);
    EXPECT_GE(run.LineOf("COMPILATION ERROR in Script: old"), 0) << run.log;
    EXPECT_GE(run.LineOf("Failed to compile the scripts."), 0) << run.log;
}

} // namespace
