// debug_get_callstack as game code sees it: an event calls a script that
// reads the stack, then reaches a second script through method_call (a new
// activation). Lines come from a debug side file written here: the event's
// record puts its code on line 2 of its source, the first script's on line
// 3; the second script has no debug information.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "gamedata/description/Description.h"
#include "harness/GameHarness.h"
#include "vm/Exceptions.h"
#include "vm/FunctionTable.h"
#include "vm/InterpreterFixture.h"
#include "vm/Script.h"

namespace {

const char* const kGame = R"(
header { version 17; room_order 0 }
scripts { script "inner" code "qbl_Script_inner"; script "nested" code "qbl_Script_nested" }
code {
  entry "qbl_Script_inner" { asm {
    call debug_get_callstack, 0; call show_debug_message, 1; popnull.v
    pushi 1; conv.i.v; call debug_get_callstack, 1; call show_debug_message, 1; popnull.v
    pushi 0; conv.i.v; call debug_get_callstack, 1; call show_debug_message, 1; popnull.v
    push.d -3; conv.d.v; call debug_get_callstack, 1; call show_debug_message, 1; popnull.v
    pushasset script nested; pushi 0; conv.i.v; call "@@delete@@", 1; call method, 2
    call method_call, 1; popnull.v
    exit
  } }
  entry "qbl_Script_nested" { asm {
    call debug_get_callstack, 0; call show_debug_message, 1; popnull.v
    pushi 2; conv.i.v; call debug_get_callstack, 1; call show_debug_message, 1; popnull.v
    exit
  } }
  entry "qbl_Object_obj_Create_0" { asm {
    call inner, 0; popnull.v
    call debug_get_callstack, 0; call show_debug_message, 1; popnull.v
    exit
  } }
}
objects { object "obj" { event create 0 "qbl_Object_obj_Create_0" } }
rooms { room "only" { instance { object 0; id 100001 }; creation_order 100001 } }
)";

// Code 0 and 2 have records mapping their first word to character 4 of
// their source: on line 3 of the first, line 2 of the other. Code 1 has none.
const char* const kDebugFile = R"(
chunk DBGI { u32 3; s32 0 -1 1; u32 2; offset r0; offset r2
             label r0; u32 2; u32 0 4
             label r2; u32 2; u32 0 4 }
chunk SCPT { u32 3; offset h0; u32 0; offset h2
             label h0; offset t0; label h2; offset t2
             label t0; bytes "a\nb\nshow(1)\n"; u8 0
             label t2; bytes "x\ncall inner\n"; u8 0 }
chunk INST { u32 0 }
)";

std::string Packed(const char* description)
{
    solvane::gamedata::PackResult packed = solvane::gamedata::PackDescription(description, "<test>");
    if (!packed.ok()) throw std::runtime_error(packed.error);
    return std::string(packed.bytes.begin(), packed.bytes.end());
}

TEST(CallStack, EntriesNameEachRunningCallInnermostFirst)
{
    solvane::harness::RunResult run;
    vmtest::RunOnScriptThread([&] {
        solvane::harness::RunOptions options;
        options.frames = 1;
        options.bundleFiles = {{"games/game.qxdebug", Packed(kDebugFile)}};
        run = solvane::harness::RunDescription(kGame, options);
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    const int first = run.LineOf("[ \"qbl_Script_inner:3\"");
    ASSERT_GE(first, 0) << run.log;
    EXPECT_EQ(vmtest::PrintedLines(run, first, 7),
              (std::vector<std::string>{
                  R"([ "qbl_Script_inner:3","qbl_Object_obj_Create_0:2",0 ])",
                  R"([ "qbl_Script_inner:3",0 ])",  // at most one entry
                  "[ 0 ]",                          // none
                  "[ 0 ]",
                  // A script without debug information is named alone; the
                  // activation that method_call began comes first.
                  R"([ "qbl_Script_nested","qbl_Script_inner:3","qbl_Object_obj_Create_0:2",0 ])",
                  R"([ "qbl_Script_nested","qbl_Script_inner:3",0 ])",
                  R"([ "qbl_Object_obj_Create_0:2",0 ])",  // back in the event
              }))
        << run.log;
}

} // namespace

namespace {

// An error the runtime raises (a reference error, here from "@@instanceof@@"
// called without its left side) carries the calls that were running when it
// was made; the game catches it and prints its "callstack" member. The code
// has no debug information, so each line is the code's name and -1.
const char* const kCaughtGame = R"(
header { version 17; room_order 0 }
scripts { script "risky" code "qbl_Script_risky" }
code {
  entry "qbl_Script_risky" { locals 1
  asm {
    pushi -1; conv.i.v; push.i @catch; conv.i.v; call "@@try_hook@@", 2; popnull.v
    pushi 1; conv.i.v; call "@@instanceof@@", 1; popnull.v
    call "@@try_unhook@@", 0; popnull.v
    push.s "not raised"; conv.s.v; call show_debug_message, 1; popnull.v
    exit
    catch: pop.v.v local.e; call "@@try_unhook@@", 0; popnull.v; call "@@finish_catch@@", 0; popnull.v
    push.s "name"; conv.s.v; push.v local.e; call variable_struct_get, 2; call show_debug_message, 1; popnull.v
    push.s "callstack"; conv.s.v; push.v local.e; call variable_struct_get, 2; call show_debug_message, 1; popnull.v
    push.s "end"; conv.s.v; call show_debug_message, 1; popnull.v
    exit
  } }
  entry "qbl_Object_obj_Create_0" { asm { call risky, 0; popnull.v; exit } }
}
objects { object "obj" { event create 0 "qbl_Object_obj_Create_0" } }
rooms { room "only" { instance { object 0; id 100001 }; creation_order 100001 } }
)";

TEST(CallStack, AnErrorTheRuntimeRaisesCarriesTheCallsRunningWhenItWasMade)
{
    solvane::harness::RunResult run;
    vmtest::RunOnScriptThread([&] {
        solvane::harness::RunOptions options;
        options.frames = 1;
        run = solvane::harness::RunDescription(kCaughtGame, options);
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    const int first = run.LineOf("ReferenceError");
    ASSERT_GE(first, 0) << run.log;
    // One line per call, innermost first, each ended by a newline.
    const std::vector<std::string> expected = {"ReferenceError", "qbl_Script_risky:-1\nqbl_Object_obj_Create_0:-1\n",
                                               "end"};
    ASSERT_LT(size_t(first) + 3, run.lines.size()) << run.log;
    EXPECT_EQ(std::vector<std::string>(run.lines.begin() + first, run.lines.begin() + first + 3), expected) << run.log;
}

// The game's end frees every object, the reference error's prototype among
// them; a reference error raised afterwards, before another game starts,
// makes its prototype again instead of reading the freed one.
class AfterAGame : public vmtest::VmTest {
protected:
    void SetUp() override
    {
        vmtest::RunOnScriptThread([&] {
            solvane::harness::RunOptions options;
            options.frames = 1;
            m_run = solvane::harness::RunDescription(kCaughtGame, options);
        });
        VmTest::SetUp();
    }
    solvane::harness::RunResult m_run;
};

TEST_F(AfterAGame, AReferenceErrorIsRaisedWhole)
{
    ASSERT_EQ(m_run.exitStatus, 0) << m_run.log;
    ASSERT_GE(m_run.LineOf("ReferenceError"), 0) << m_run.log;
    std::string caught;
    vmtest::RunOnScriptThread([&] {
        // A dropped result that is unset raises a reference error.
        Function_Add("after_unset", [](RValue& result, CInstance*, CInstance*, int, RValue*) { result.kind = VALUE_UNSET; },
                     0, true);
        vmtest::TestCode code(vmtest::Asm().Call(Function_Find("after_unset"), 0).PopNull().Int(1).Ret(), "after");
        try {
            RValue r = Run(code);
            RELEASE_RValue(&r);
        } catch (const QXQBLException& e) {
            caught = e.Error() ? e.Error()->message : "a thrown value";
        }
    });
    // Unhandled, the error object is reported with its name and message.
    EXPECT_NE(caught.find("\"ReferenceError\""), std::string::npos) << caught;
    EXPECT_NE(caught.find("DoPopNull : Could not find variable"), std::string::npos) << caught;
}

} // namespace
