// The script resource functions on a packed game: whether scripts exist and
// their names, built-in names by index, and calling scripts, built-ins and
// methods with arguments given directly or taken from an array.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "harness/GameHarness.h"
#include "object/Instance.h"
#include "object/ObjectModule.h"
#include "support/BuiltinCaller.h"
#include "vm/FunctionTable.h"

namespace {

using testsupport::ArrayOf;
using testsupport::BuiltinCaller;
using testsupport::Num;
using testsupport::Ref;
using testsupport::Str;

// Reference types for the tests, differing only in the low number: 5 marks a script and 4 a path.
// A path reference with index 0 must not pass for script 0.
constexpr uint32_t kScriptRef = 1u << 24 | 5;
constexpr uint32_t kPathRef = 1u << 24 | 4;

// Script 0 "join" gives its arguments joined with "," in a text; 2 "count"
// gives how many it got; 3 "again" runs itself through script_execute.
const char* kGame = R"(header { version 17; room_order 0 }
scripts {
  script "join" code "qbl_Script_join"
  empty
  script "count" code "qbl_Script_count"
  script "again" code "qbl_Script_again"
}
code {
  entry "qbl_Script_join" { locals 2; asm {
    push.s ""; conv.s.v; pop.v.v local.out
    pushi 0; conv.i.v; pop.v.v local.i
  top:
    push.v local.i; pushbuiltin argument_count; cmp.lt.v.v; bf done
    push.v local.out; push.v local.i; conv.v.i; push.v builtin.argument[]; call string, 1; add.v.v
    push.s ","; conv.s.v; add.v.v; pop.v.v local.out
    push.v local.i; pushi 1; add.i.v; pop.v.v local.i
    b top
  done:
    push.v local.out; ret.v
  } }
  entry "qbl_Script_count" { asm { pushbuiltin argument_count; ret.v } }
  entry "qbl_Script_again" { asm { push.d 100003; conv.d.v; call script_execute, 1; ret.v } }
}
objects { object "caller" { } }
rooms { room "only" { size 64 64; instance { at 0 0; object 0; id 100001 }; creation_order 100001
  layer "Things" { id 1; depth 0; instances 100001 } } }
)";

// Runs the check inside a live game, after its first tick, when the scripts, objects and the
// room's instance are loaded. The caller object gets that instance as self.
void InGame(const std::function<void(BuiltinCaller&)>& check)
{
    solvane::harness::RunOptions options;
    options.frames = 1;
    bool done = false;
    options.afterTick = [&](int64_t) {
        // Keeps the check to one run even if the callback comes again.
        if (done) return;
        done = true;
        // Scripts run on an instance, as from the event code that calls them.
        BuiltinCaller calls(InstanceOf(Instance_Find(100001)));
        // A failed ASSERT in the check returns from the check alone, so the game still finishes
        // and its exit status is looked at too.
        check(calls);
    };
    const auto run = solvane::harness::RunDescription(kGame, options);
    // Without this a game that never reached a tick would pass with nothing checked.
    EXPECT_TRUE(done) << run.log;
    EXPECT_EQ(run.exitStatus, 0) << run.log;
}

TEST(ScriptResourceFunctions, PackedScriptsReadBackAsWritten)
{
    InGame([](BuiltinCaller& calls) {
        const struct {
            RValue arg;
            double exists;
        } exists[] = {
            {Num(0), 1}, {Num(100000), 1}, {Num(1), 0}, {Num(100002), 1}, {Num(4), 0},
            {Ref(kScriptRef, 100002), 1}, {Str("join"), 0}, {Ref(kPathRef, 0), 0},
        };
        // Script 0 is reached both as 0 and as 100000. Slot 1 is empty and 4 lies past the last
        // script, so both give 0, as does a script's name given as text.
        for (const auto& c : exists) EXPECT_EQ(calls.CallNumber("script_exists", {c.arg}), c.exists);
        EXPECT_EQ(calls.CallText("script_get_name", {Num(100000)}), "join");
        EXPECT_EQ(calls.CallText("script_get_name", {Num(100002)}), "count");
        EXPECT_EQ(calls.CallText("script_get_name", {Ref(kScriptRef, 100002)}), "count");
        EXPECT_EQ(calls.CallText("script_get_name", {Num(-1)}), "<undefined>");
        // Looked up at run time, because a built-in's index depends on the function table.
        // script_get_name takes such a plain index as a built-in, while 100000 and up are scripts.
        const int show = Function_Find("show_debug_message");
        ASSERT_GE(show, 0);
        EXPECT_EQ(calls.CallText("script_get_name", {Num(show)}), "show_debug_message");
        // The count is the first index past the table. It gives "<unknown>", whereas -1 gives
        // "<undefined>".
        EXPECT_EQ(calls.CallText("script_get_name", {Num(g_FunctionCount)}), "<unknown>");
        // None of these queries raises an error, not even those for values that name no script.
        EXPECT_EQ(calls.Errors(), std::vector<std::string>{});
    });
}

TEST(ScriptResourceFunctions, CallsWithArgumentsDirectOrFromAnArray)
{
    InGame([](BuiltinCaller& calls) {
        // The script puts a comma after every argument, so the text shows both their order and
        // their number. script_execute_ext takes an array, a start offset and a count: {1, 2, 3}
        // from 1 for 1 gives "2,". An offset equal to the length, a negative count from 0 and a
        // missing array all pass no arguments.
        const struct {
            const char* function;
            std::vector<RValue> args;
            std::string result;
        } cases[] = {
            {"script_execute", {Num(100000), Num(1), Str("b"), Num(3)}, "1,b,3,"},
            {"script_execute", {Ref(kScriptRef, 100000)}, ""},
            {"script_execute_ext", {Num(100000), ArrayOf({Num(1), Num(2), Num(3)})}, "1,2,3,"},
            {"script_execute_ext", {Num(100000), ArrayOf({Num(1), Num(2), Num(3)}), Num(1)}, "2,3,"},
            {"script_execute_ext", {Num(100000), ArrayOf({Num(1), Num(2), Num(3)}), Num(1), Num(1)}, "2,"},
            {"script_execute_ext", {Num(100000), ArrayOf({Num(1), Num(2), Num(3)}), Num(3)}, ""},
            {"script_execute_ext", {Num(100000), ArrayOf({Num(1), Num(2)}), Num(0), Num(-4)}, ""},
            {"script_execute_ext", {Num(100000)}, ""},
        };
        for (const auto& c : cases) {
            RValue r = calls.Call(c.function, c.args);
            // Shown puts the kind before the text, so a result that is not a string would fail
            // too.
            EXPECT_EQ(testsupport::Shown(r), "string " + c.result) << c.function;
            RELEASE_RValue(&r);
        }
        // The script's own number is not counted among its arguments: 7 and 8 make 2.
        EXPECT_EQ(calls.CallNumber("script_execute", {Num(100002), Num(7), Num(8)}), 2);
        // A built-in by index, with the arguments after the first.
        const int string = Function_Find("string");
        ASSERT_GE(string, 0);
        EXPECT_EQ(calls.CallText("script_execute", {Num(string), Num(42)}), "42");
        // Starting at offset 1 leaves only the 6 of {5, 6} for the built-in.
        EXPECT_EQ(calls.CallText("script_execute_ext", {Num(string), ArrayOf({Num(5), Num(6)}), Num(1)}), "6");
        // Nothing has failed up to here, so the list checked below comes entirely from the six
        // calls that follow.
        EXPECT_EQ(calls.Errors(), std::vector<std::string>{});
        // 100001 is the empty slot of the script table, so a number in the script range is not
        // enough.
        calls.Call("script_execute", {Num(100001)});
        calls.Call("script_execute", {Num(-1)});
        // Offset 4 is one past the largest allowed for three items; 3 was accepted above.
        calls.Call("script_execute_ext", {Num(100000), ArrayOf({Num(1), Num(2), Num(3)}), Num(4)});
        calls.Call("script_execute_ext", {Num(100000), ArrayOf({Num(1)}), Num(-1)});
        // A second argument that is not an array is refused both with and without an offset. The
        // message counts arguments from 1, which makes it argument 2.
        calls.Call("script_execute_ext", {Num(100000), Num(5)});
        calls.Call("script_execute_ext", {Num(100000), Num(5), Num(0)});
        EXPECT_EQ(calls.Errors(), (std::vector<std::string>{
                                      "Trying to execute non-existing script.",
                                      "Trying to execute non-existing script.",
                                      "array base offset 4 is out of range 0..3",
                                      "array base offset -1 is out of range 0..1",
                                      "script_execute_ext : argument 2 is not an array",
                                      "script_execute_ext : argument 2 is not an array",
                                  }));
    });
}

// A script that runs itself through a built-in nests on the machine stack
// with every call: it ends in a script error, not in a crash.
TEST(ScriptResourceFunctions, AScriptRunningItselfThroughABuiltinStopsWithAnError)
{
    InGame([](BuiltinCaller& calls) {
        // Script 100003 calls script_execute with its own number and has no end condition, so only
        // the nesting limit can stop it.
        RValue r = calls.Call("script_execute", {Num(100003)});
        RELEASE_RValue(&r);
        const std::vector<std::string> errors = calls.Errors();
        // One error for the whole chain, not one for each level that unwinds. The size must hold
        // before the first entry is read.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_THAT(errors[0], testing::HasSubstr("Stack overflow: script code nested too deeply"));
        // The game goes on: the same call with a script that ends is answered.
        EXPECT_EQ(calls.CallNumber("script_execute", {Num(100002), Num(7)}), 1);
    });
}

} // namespace
