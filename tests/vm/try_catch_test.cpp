// Try, catch, finally and throw as compiled code uses them: the hook with
// the catch and finally positions, the unhook when the try block is left
// and at the start of the catch block (whose first instruction takes the
// delivered value), the catch's finish, and the finally's finish, which
// passes an uncaught value on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../runner/LifeGame.h"
#include "InterpreterFixture.h"
#include "SemanticsFixture.h"
#include "core/Array.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "vm/FunctionTable.h"
#include "vm/TryFunctions.h"
#include "vm/WithBlocks.h"

namespace {

// The try built-ins of this runtime (a registrar elsewhere may still hold
// placeholders under these names).
void UseTryBuiltins()
{
    Function_Replace("@@try_hook@@", F_JSTryHook);
    Function_Replace("@@try_unhook@@", F_JSTryUnHook);
    Function_Replace("@@finish_catch@@", F_JSFinishCatch);
    Function_Replace("@@finish_finally@@", F_JSFinishFinally);
    Function_Replace("@@throw@@", F_JSThrow);
}

std::string Position(const std::string& label) { return label.empty() ? "pushi -1" : "push.i @" + label; }

// Enters a try block whose catch and finally blocks start at the labels
// ("" for none).
std::string Hook(const std::string& catchLabel, const std::string& finallyLabel)
{
    return Position(finallyLabel) + "; conv.i.v; " + Position(catchLabel) +
           "; conv.i.v; call \"@@try_hook@@\", 2; popnull.v\n";
}
const std::string kUnhook = "call \"@@try_unhook@@\", 0; popnull.v\n";
const std::string kFinishCatch = "call \"@@finish_catch@@\", 0; popnull.v\n";
const std::string kFinishFinally = "call \"@@finish_finally@@\", 0; popnull.v\n";
// A catch block's start: the delivered value into local.e, then the unhook.
// Code never falls into a catch block (nothing lies on the stack there but
// for a delivered value): a try block that does not end in a throw leaves
// through its unhook and a branch, or the code ends before the catch.
const std::string kCatchStart = "pop.v.v local.e\n" + kUnhook;

std::string Throw(const std::string& value) { return value + "; call \"@@throw@@\", 1; popnull.v\n"; }
std::string Print(const std::string& text) { return "push.s \"" + text + "\"; conv.s.v; call show_debug_message, 1; popnull.v\n"; }
// Prints text followed by the value `value` pushes.
std::string PrintValue(const std::string& text, const std::string& value)
{
    return "push.s \"" + text + "\"; conv.s.v; " + value + "; call string, 1; add.v.v; call show_debug_message, 1; popnull.v\n";
}

// An event's code entry with room for the catch's local.
std::string EventEntry(const std::string& name, const std::string& assembly)
{
    return "entry \"" + name + "\" { locals 2\nasm {\n" + assembly + "exit\n} }\n";
}

// Runs a game with the try built-ins on the thread that runs this program's
// games (the test thread is not to become the runner's main thread).
solvane::harness::RunResult RunGame(const std::string& description, int frames)
{
    solvane::harness::RunOptions options;
    options.frames = frames;
    options.beforeTick = [](int64_t, HeadlessHost&) { UseTryBuiltins(); };
    solvane::harness::RunResult run;
    vmtest::RunOnScriptThread([&] { run = solvane::harness::RunDescription(description, options); });
    return run;
}

semantics::Setting TrySetting()
{
    semantics::Setting setting;
    setting.before = UseTryBuiltins;
    return setting;
}

TEST(TryCatch, ThrownValuesReachTheNearestCatchOrPassThroughFinally)
{
    semantics::Setting setting = TrySetting();
    // Script 0 throws its argument; script 1 calls script 0 inside a
    // try/finally of its own; script 2 holds a with-block over a struct when
    // it throws.
    setting.scripts = {
        {"thrower", Print("thrower") + Throw("push.v arg.0") + Print("not reached") + "push.v arg.0; ret.v\n"},
        {"middle", Hook("", "fin") + "push.v arg.0; call 100000, 1; popnull.v\n" + kUnhook + "fin:\n" + Print("middle finally") +
                       kFinishFinally + Print("middle after")},
        {"in_with", "push.v arg.0\npushenv struct pe\nbd:\n" + Throw("pushi 9; conv.i.v") + "pe: popenv bd\n"},
    };
    const std::string caught = "catch:\n" + kCatchStart + PrintValue("caught ", "push.v local.e") + kFinishCatch;
    semantics::Check(
        {
            {"caught", Hook("catch", "") + Throw("pushi 5; conv.i.v") + Print("not reached") + kUnhook + "b done\n" +
                           caught + "done:\n" + Print("after"),
             {"caught 5", "after"}},
            {"catch, then finally", Hook("catch", "fin") + Throw("push.s \"x\"; conv.s.v") + kUnhook + "b fin\n" +
                                        caught + "fin:\n" + Print("finally") + kFinishFinally + Print("after"),
             {"caught x", "finally", "after"}},
            {"finally only, nobody catches", Hook("", "fin") + Throw("pushi 5; conv.i.v") + kUnhook + "fin:\n" +
                                                 Print("finally") + kFinishFinally + Print("not reached"),
             {"finally", "! Unable to find a handler for exception 5\n"}},
            {"no handler", Throw("pushi 5; conv.i.v") + Print("not reached"),
             {"! Unable to find a handler for exception 5\n"}},
            // Only a position the hook's words name is one the code check
            // followed a thrown value to; at a computed one the activation
            // ends with the value, as at a position that is not code.
            {"a catch position computed by the code",
             "pushi -1; conv.i.v; push.i @catch; pushi 0; add.i.i; conv.i.v; call \"@@try_hook@@\", 2; popnull.v\n" +
                 Print("body") + Throw("pushi 5; conv.i.v") + "catch:\n" + kCatchStart + Print("caught") + kFinishCatch,
             {"body", "= real 5"}},
            {"left normally", Hook("catch", "") + Print("body") + kUnhook + "b done\n" + caught + "done:\n" +
                                  Throw("pushi 6; conv.i.v"),
             {"body", "! Unable to find a handler for exception 6\n"}},
            {"nested: inner, then outer",
             Hook("outer", "") + Hook("inner", "") + Throw("pushi 1; conv.i.v") + "inner:\n" + kCatchStart +
                 PrintValue("inner ", "push.v local.e") + kFinishCatch + Throw("pushi 2; conv.i.v") + "outer:\n" +
                 kCatchStart + PrintValue("outer ", "push.v local.e") + kFinishCatch,
             {"inner 1", "outer 2"}},
            {"from a called script", Hook("catch", "") + "pushi 7; conv.i.v; call 100000, 1; popnull.v\n" +
                                         Print("not reached") + kUnhook + "b done\n" + caught + "done:\n" + Print("after"),
             {"thrower", "caught 7", "after"}},
            {"through a callee's finally", Hook("catch", "") + "pushi 8; conv.i.v; call 100001, 1; popnull.v\n" +
                                               kUnhook + "b done\n" + caught + "done:\n",
             {"thrower", "middle finally", "caught 8"}},
            {"rethrown from a catch", Hook("outer", "") + Hook("inner", "") + Throw("pushi 3; conv.i.v") + "inner:\n" +
                                          kCatchStart + PrintValue("inner ", "push.v local.e") +
                                          Throw("push.v local.e") + "outer:\n" + kCatchStart +
                                          PrintValue("outer ", "push.v local.e") + kFinishCatch,
             {"inner 3", "outer 3"}},
            // An argument error inside the hook leaves no record behind.
            {"hook given texts", Hook("catch", "") + "push.s \"x\"; conv.s.v; push.s \"x\"; conv.s.v\n"
                                     "call \"@@try_hook@@\", 2; popnull.v\n" + kUnhook + "b done\n" +
                                     "catch:\n" + kCatchStart + Print("caught") + kFinishCatch + "done:\n" + Print("after"),
             {"caught", "after"}},
            // The stack is where it was at the hook: values pushed in the
            // try block are gone and the catch's values line up.
            {"stack at the catch", "pushi 40; conv.i.v\n" + Hook("catch", "") + "pushi 1; pushi 2; pushi 3\n" +
                                       Throw("pushi 5; conv.i.v") + "catch:\n" + kCatchStart + kFinishCatch +
                                       "pushi 2; conv.i.v; add.v.v; ret.v\n",
             {"= real 42"}},
        },
        setting);
}

// A try statement as compiled code lays it out; `name` makes its labels
// and its catch variable (local.NAME) unique. A null catch or finally body
// means the statement has none; a catch body runs with the delivered value
// in local.NAME.
std::string Try(const std::string& name, const std::string& body, const std::string* catchBody,
                const std::string* finallyBody)
{
    const std::string c = name + "_catch", f = name + "_finally", end = name + "_end";
    std::string code = Hook(catchBody ? c : "", finallyBody ? f : "") + body + kUnhook;
    if (catchBody) {
        code += "b " + (finallyBody ? f : end) + "\n" + c + ":\npop.v.v local." + name + "\n" + kUnhook +
                *catchBody + kFinishCatch;
    }
    if (finallyBody) code += f + ":\n" + *finallyBody + kFinishFinally;
    return code + end + ":\n";
}
std::string TryCatch(const std::string& name, const std::string& body, const std::string& catchBody)
{
    return Try(name, body, &catchBody, nullptr);
}
std::string TryFinally(const std::string& name, const std::string& body, const std::string& finallyBody)
{
    return Try(name, body, nullptr, &finallyBody);
}
std::string TryBoth(const std::string& name, const std::string& body, const std::string& catchBody,
                    const std::string& finallyBody)
{
    return Try(name, body, &catchBody, &finallyBody);
}
std::string ThrowInt(int n) { return Throw("pushi " + std::to_string(n) + "; conv.i.v"); }
// A catch body that prints "NAME VALUE".
std::string Report(const std::string& name) { return PrintValue(name + " ", "push.v local." + name); }

// Try statements nested in every shape, in one function and across script
// frames: each throw reaches the nearest catch, every finally between runs
// once on the way, and a value thrown from a catch or a finally goes on to
// the enclosing handler.
TEST(TryCatch, NestedTryStatementsInEveryShape)
{
    semantics::Setting setting = TrySetting();
    setting.scripts = {
        // Rethrows from its catch through its own finally.
        {"rethrower", TryBoth("in", ThrowInt(7), Report("in") + Throw("push.v local.in"), Print("callee finally")),
         "locals 8"},
        // A catch and finally that end normally.
        {"absorber", TryBoth("in", "push.v arg.0; call \"@@throw@@\", 1; popnull.v\n", Report("in"), Print("callee finally")),
         "locals 8"},
    };
    const std::string outer = "outer";
    auto inOuter = [&](const std::string& body) { return TryCatch(outer, body, Report(outer)) + Print("end"); };
    const std::string entry = "locals 8";
    semantics::Check(
        {
            {"rethrow from a catch runs its finally first",
             inOuter(TryBoth("in", ThrowInt(1), Report("in") + ThrowInt(10), Print("finally"))),
             {"in 1", "finally", "outer 10", "end"}, entry},
            {"rethrow of the caught value from a catch with a finally",
             inOuter(TryBoth("in", ThrowInt(1), Report("in") + Throw("push.v local.in"), Print("finally"))),
             {"in 1", "finally", "outer 1", "end"}, entry},
            {"catch and finally end normally, a later throw goes outwards",
             inOuter(TryBoth("in", ThrowInt(1), Report("in"), Print("finally")) + ThrowInt(4)),
             {"in 1", "finally", "outer 4", "end"}, entry},
            {"catch and finally, nothing thrown",
             inOuter(TryBoth("in", Print("body"), Report("in"), Print("finally")) + ThrowInt(4)),
             {"body", "finally", "outer 4", "end"}, entry},
            {"finally only passes the value on",
             inOuter(TryFinally("in", ThrowInt(2), Print("finally"))),
             {"finally", "outer 2", "end"}, entry},
            {"a throw from a finally replaces the value",
             inOuter(TryFinally("in", ThrowInt(2), Print("finally") + ThrowInt(20))),
             {"finally", "outer 20", "end"}, entry},
            {"a throw from the finally after a catch",
             inOuter(TryBoth("in", ThrowInt(1), Report("in"), Print("finally") + ThrowInt(21))),
             {"in 1", "finally", "outer 21", "end"}, entry},
            {"a script error in a catch runs its finally",
             TryCatch(outer,
                      TryBoth("in", ThrowInt(1), Report("in") + "push.v arg.6; pushi 1; add.i.v; popnull.v\n",
                              Print("finally")),
                      PrintValue("outer ", "push.v local.outer; push.v target.message")),
             {"in 1", "finally", "outer DoAdd :2: illegal pointer use"}, entry},
            {"catch only, rethrown",
             inOuter(TryCatch("in", ThrowInt(3), Report("in") + Throw("push.v local.in"))),
             {"in 3", "outer 3", "end"}, entry},
            {"three deep: every finally between runs once",
             inOuter(TryFinally("mid", TryBoth("in", ThrowInt(1), Report("in") + ThrowInt(11), Print("in finally")),
                                Print("mid finally"))),
             {"in 1", "in finally", "mid finally", "outer 11", "end"}, entry},
            {"a try caught inside a catch, then the catch rethrows",
             inOuter(TryBoth("a", ThrowInt(1), Report("a") + TryCatch("b", ThrowInt(2), Report("b")) + ThrowInt(3),
                             Print("a finally"))),
             {"a 1", "b 2", "a finally", "outer 3", "end"}, entry},
            {"a try with a finally inside a catch, then the catch rethrows",
             inOuter(TryBoth("a", ThrowInt(1),
                             Report("a") + TryBoth("b", ThrowInt(2), Report("b"), Print("b finally")) + ThrowInt(3),
                             Print("a finally"))),
             {"a 1", "b 2", "b finally", "a finally", "outer 3", "end"}, entry},
            {"rethrown from a callee's catch through its finally",
             inOuter("call 100000, 0; popnull.v\n"),
             {"in 7", "callee finally", "outer 7", "end"}, entry},
            {"a callee's catch takes it, the caller throws afterwards",
             inOuter("pushi 8; conv.i.v; call 100001, 1; popnull.v\n" + ThrowInt(9)),
             {"in 8", "callee finally", "outer 9", "end"}, entry},
            {"nobody takes a value rethrown through a finally",
             TryBoth("in", ThrowInt(1), Report("in") + ThrowInt(12), Print("finally")) + Print("not reached"),
             {"in 1", "finally", "! Unable to find a handler for exception 12\n"}, entry},
        },
        setting);
}

// Self and other are structs tagged "self" and "other": a catch block runs
// with the self and other of its try, also when the throw came from a
// with-block in a callee.
TEST(TryCatch, TheCatchRunsWithTheSelfOfItsTry)
{
    semantics::Setting setting = TrySetting();
    setting.selves = semantics::Selves::Structs;
    setting.scripts = {{"in_with", "push.v arg.0\npushenv struct pe\nbd:\n" + Throw("pushi 9; conv.i.v") +
                                       "pe: popenv bd\n"}};
    const std::string tag = "push.s \"self\"; conv.s.v; pop.v.v self.tag\n";
    const std::string catchBlock = "catch:\n" + kCatchStart + PrintValue("caught ", "push.v local.e") +
                                   PrintValue("self ", "push.v self.tag") + kFinishCatch;
    semantics::Check(
        {
            {"with in the same code", tag + Hook("catch", "") + "push.v arg.5\npushenv struct pe\nbd:\n" +
                                          "pushi 1; conv.i.v; pop.v.v self.tag\n" + Throw("pushi 9; conv.i.v") +
                                          "pe: popenv bd\nexit\n" + catchBlock,
             {"caught 9", "self self"}},
            {"with in a callee", tag + Hook("catch", "") + "push.v arg.5; call 100000, 1; popnull.v\nexit\n" + catchBlock,
             {"caught 9", "self self"}},
        },
        setting);
}

// A script error inside a try block arrives as a struct of class
// "QXQBLException" with the error's texts; its prototype's class is
// "[[QXQBLException]]". Rethrown and not caught, it ends as the error did.
TEST(TryCatch, ScriptErrorsAreCaughtAsErrorStructs)
{
    semantics::Setting setting = TrySetting();
    bool checked = false;
    setting.after = [&] {
        RValue* caught = pGlobal->FindValue("caught");
        ASSERT_TRUE(caught && caught->Kind() == VALUE_OBJECT && caught->pObj);
        EXPECT_STREQ(caught->pObj->m_class, "QXQBLException");
        ASSERT_NE(caught->pObj->m_prototype, nullptr);
        EXPECT_STREQ(caught->pObj->m_prototype->m_class, "[[QXQBLException]]");
        const RValue* lines = caught->pObj->FindValue("stacktrace");
        ASSERT_TRUE(lines && lines->Kind() == VALUE_ARRAY);
        EXPECT_EQ(Array_GetLength(lines->pRefArray), 1);
        checked = true;
    };
    const std::string fail = "push.v arg.6; pushi 1; add.i.v; popnull.v\n";
    const std::string member = "push.v local.e; push.v target.";
    semantics::Check(
        {
            {"caught", Hook("catch", "") + fail + "exit\ncatch:\n" + kCatchStart + "push.v local.e; pop.v.v global.caught\n" +
                           PrintValue("message: ", member + "message") +
                           PrintValue("script: ", member + "script") + PrintValue("line: ", member + "line") +
                           kFinishCatch,
             {"message: DoAdd :2: illegal pointer use", "script: case_0", "line: -1"}},
            {"rethrown", Hook("catch", "") + fail + "exit\ncatch:\n" + kCatchStart + Throw("push.v local.e"),
             {"! DoAdd :2: illegal pointer use"}},
        },
        setting);
    EXPECT_TRUE(checked);
}

// Across activations: a create event run by instance_create_depth in the
// driver's step throws; the step's catch takes it. The event's own try
// without a catch or finally position does not stop the search.
TEST(TryCatch, AThrowLeavesANestedActivationForTheCallersCatch)
{
    const std::string create = Hook("", "") + lifetest::Say("created") + Throw("pushi 4; conv.i.v") +
                               lifetest::Say("not reached");
    const std::string step = Hook("catch", "") +
                             "pushi 1; conv.i.v; pushi 0; conv.i.v; pushi 0; conv.i.v; pushi 0; conv.i.v; "
                             "call instance_create_depth, 4; popnull.v\n" +
                             lifetest::Say("not reached") + "exit\ncatch:\n" + kCatchStart +
                             lifetest::SayValue("caught ", "push.v local.e") + kFinishCatch;
    const std::string game = "header { version 17; room_order 0 }\ncode {\n" + EventEntry("driver_step", step) +
                             EventEntry("made_create", create) + R"(}
objects { object "driver" { event step 0 "driver_step" }; object "made" { event create 0 "made_create" } }
rooms { room "only" { instance { object 0; id 100001 }; creation_order 100001
  layer "L" { id 1; depth 0; instances 100001 } } }
)";
    const auto run = RunGame(game, 1);
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(lifetest::Transcript(run), (lifetest::Lines{"100002 created", "100001 caught 4"})) << run.log;
}

// Across activations, a create event's try statements in each shape: what
// leaves the event runs the event's finally blocks first and reaches the
// catch of the step that created the instance.
TEST(TryCatch, NestedTryStatementsAcrossActivations)
{
    const std::string say = lifetest::Say("finally");
    const std::string reportIn = lifetest::SayValue("in ", "push.v local.in");
    struct Shape {
        const char* name;
        std::string create;
        lifetest::Lines expect;
    };
    const std::vector<Shape> shapes = {
        {"rethrown from the catch", TryBoth("in", ThrowInt(4), reportIn + Throw("push.v local.in"), say),
         {"100002 in 4", "100002 finally", "100001 caught 4"}},
        {"thrown from the finally", TryBoth("in", ThrowInt(4), reportIn, say + ThrowInt(5)),
         {"100002 in 4", "100002 finally", "100001 caught 5"}},
        {"finally only", TryFinally("in", ThrowInt(6), say), {"100002 finally", "100001 caught 6"}},
        {"taken in the event", TryBoth("in", ThrowInt(4), reportIn, say) + lifetest::Say("after"),
         {"100002 in 4", "100002 finally", "100002 after", "100001 done"}},
    };
    for (const Shape& shape : shapes) {
        const std::string step =
            TryCatch("e",
                     "pushi 1; conv.i.v; pushi 0; conv.i.v; pushi 0; conv.i.v; pushi 0; conv.i.v; "
                     "call instance_create_depth, 4; popnull.v\n" +
                         lifetest::Say("done"),
                     lifetest::SayValue("caught ", "push.v local.e"));
        const std::string game = "header { version 17; room_order 0 }\ncode {\n" + EventEntry("driver_step", step) +
                                 EventEntry("made_create", shape.create) + R"(}
objects { object "driver" { event step 0 "driver_step" }; object "made" { event create 0 "made_create" } }
rooms { room "only" { instance { object 0; id 100001 }; creation_order 100001
  layer "L" { id 1; depth 0; instances 100001 } } }
)";
        const auto run = RunGame(game, 1);
        EXPECT_EQ(run.exitStatus, 0) << shape.name << "\n" << run.log;
        EXPECT_EQ(lifetest::Transcript(run), shape.expect) << shape.name << "\n" << run.log;
    }
}

// A throw out of a with-body over three or more instances: the catch runs
// with the driver as self, and the block's list goes with the block.
TEST(TryCatch, AThrowLeavesAWithBlock)
{
    const std::string step = Hook("catch", "") + "pushi -3\npushenv pe\nbd:\n" + Throw("pushi 3; conv.i.v") +
                             "pe: popenv bd\nexit\ncatch:\n" + kCatchStart + lifetest::SayValue("caught ", "push.v local.e") +
                             kFinishCatch;
    const std::string game = "header { version 17; room_order 0 }\ncode {\n" + EventEntry("driver_step", step) +
                             R"(}
objects { object "driver" { event step 0 "driver_step" }; object "thing" { } }
rooms { room "only" { instance { object 0; id 100001 }; instance { object 1; id 100002 }
  instance { object 1; id 100003 }; creation_order 100001 100002 100003
  layer "L" { id 1; depth 0; instances 100001 100002 100003 } } }
)";
    const auto run = RunGame(game, 2);
    EXPECT_EQ(lifetest::Transcript(run), (lifetest::Lines{"100001 caught 3", "100001 caught 3"})) << run.log;
    EXPECT_EQ(g_LiveWithListCount, 0u);
}

// An error rethrown from a catch and caught nowhere ends the game as the
// error itself would: the "#" framed long message and status 1.
TEST(TryCatch, AnUncaughtRethrownErrorEndsTheGameFramed)
{
    const std::string step = Hook("catch", "") + "push.s \"a\"; conv.s.v; pushi 1; add.i.v; popnull.v\nexit\n" + "catch:\n" +
                             kCatchStart + Throw("push.v local.e");
    const std::string game = "header { version 17; room_order 0 }\ncode {\n" + EventEntry("driver_step", step) +
                             R"(}
objects { object "driver" { event step 0 "driver_step" } }
rooms { room "only" { instance { object 0; id 100001 }; creation_order 100001
  layer "L" { id 1; depth 0; instances 100001 } } }
)";
    const auto run = RunGame(game, 2);
    EXPECT_EQ(run.exitStatus, 1) << run.log;
    const std::string rule(92, '#');
    EXPECT_TRUE(run.Contains("ERROR!!! :: " + rule +
                             "\nERROR in action number 1\nof  Step Event0 for object driver:\nDoAdd :: Execution Error\n"
                             "at driver_step\n" + rule + "\ndriver_step (line -1)"))
        << run.log;
}

} // namespace
