// Calls and returns in assembled code: built-in functions, scripts (by call
// index, as the script table is not loaded from the game yet), method values
// made from function designators, every return form, the error built-ins,
// and errors raised while errors are suppressed.
#include "SemanticsFixture.h"

#include <gtest/gtest.h>

#include "core/Error.h"

namespace {

using semantics::Check;
using semantics::ScriptEntry;
using semantics::Setting;

// Script i is called as `call 100000+i`.
Setting Scripts()
{
    // Returned by value, so each test gets its own copy and one of them can add hooks without
    // changing the others.
    Setting s;
    // The position in this list is the call index, and both the tests and script 8 itself have
    // these numbers written out; a script inserted in the middle would break them, so new ones
    // belong at the end. Each entry is a name, its code and, where needed, a line that declares
    // arguments and locals. Script 8 leaves its argument on the stack across the call to itself
    // and multiplies afterwards: for 3 that is 3 * (2 * 1) = 6.
    s.scripts = {
        {"qbl_Script_twice", "push.v arg.0; push.v arg.0; add.v.v; ret.v", "args 1"},             // 0
        {"qbl_Script_leave", "exit"},                                                             // 1
        {"qbl_Script_runs_off", "pushi 1; popnull.i"},                                            // 2
        {"qbl_Script_three", R"(
            push.v arg.0; call show_debug_message, 1; popnull.v
            push.v arg.1; call show_debug_message, 1; popnull.v
            push.v arg.2; call show_debug_message, 1; popnull.v
            exit)",
         "args 3"},                                                                               // 3
        {"qbl_Script_int", "pushi -3; ret.i"},                                                    // 4
        {"qbl_Script_text", "push.s \"r\"; ret.s"},                                               // 5
        {"qbl_Script_nothing", "ret.e"},                                                          // 6
        {"qbl_Script_own_local", "push.v arg.0; pop.v.v local.q; push.v local.q; ret.v", "args 1; locals 1"},  // 7
        {"qbl_Script_fact", R"(
            push.v arg.0; pushi 1; cmp.le.i.v
            bf more
            pushi 1; conv.i.v; ret.v
        more:
            push.v arg.0
            push.v arg.0; pushi 1; sub.i.v; call 100008, 1
            mul.v.v; ret.v)",
         "args 1"},                                                                               // 8
        {"qbl_Script_read_self", "push.v self.mark; ret.v"},                                      // 9
        {"qbl_Script_fails", "pushi 1; pushi 0; div.i.i; conv.i.v; ret.v", "args 1"},                // 10
    };
    return s;
}

TEST(SemanticsCalls, Scripts)
{
    // In the case with the caller's arguments, arg.0 is 7: script 0 returns 14, 100 + 14 is 114,
    // and reading arg.0 again gives 121, which needs both the waiting 100 and the arguments
    // intact. In the locals case the script stores 5 in its own local.q while the caller's stays
    // 1. Index 499999 takes the script number from the top argument and passes on the rest, so its
    // count of 2 covers the number and one real argument. The newline in the missing-script fault
    // is part of the text.
    Check(
        {
            {"a script's result", "pushi 21; conv.i.v; call 100000, 1; ret.v", {"= real 42"}},
            {"exit gives undefined", "call 100001, 0; ret.v", {"= undefined"}},
            {"running off the end gives 0", "call 100002, 0; ret.v", {"= real 0"}},
            {"missing arguments are undefined", "push.s \"a\"; conv.s.v; call 100003, 1; popnull.v",
             {"a", "undefined", "undefined"}},
            {"arguments beyond the declared ones are passed", R"(
                push.s "d"; conv.s.v; push.s "c"; conv.s.v; push.s "b"; conv.s.v; push.s "a"; conv.s.v
                call 100003, 4; popnull.v)",
             {"a", "b", "c"}},
            {"ret.i gives a 16-byte int32", "call 100004, 0; ret.v", {"= int32 -3"}},
            {"the caller gets exactly one slot", "pushi 99; call 100004, 0; popnull.v; ret.i", {"= int32 99"}},
            {"ret.s", "call 100005, 0; ret.v", {"= string \"r\""}},
            {"ret.e gives undefined", "call 100006, 0; ret.v", {"= undefined"}},
            {"the caller's arguments and stack are back after a call", R"(
                push.d 100; conv.d.v
                push.v arg.0; call 100000, 1
                add.v.v
                push.v arg.0; add.v.v; ret.v)",
             {"= real 121"}},
            {"a script has locals of its own", R"(
                pushi 1; pop.v.i local.q
                push.d 5; conv.d.v; call 100007, 1
                call show_debug_message, 1; popnull.v
                push.v local.q; ret.v)",
             {"5", "= real 1"}},
            {"recursion", "pushi 10; conv.i.v; call 100008, 1; ret.v", {"= real 3628800"}},
            {"the top argument names the script", "push.d 8; conv.d.v; push.d 100000; conv.d.v; call 499999, 2; ret.v",
             {"= real 16"}},
            {"no such script", "call 100050, 0; ret.v", {"! call to non-existent script\n"}},
            {"no such script by the top argument", "push.d 100050; conv.d.v; call 499999, 1; ret.v",
             {"! call to non-existent script\n"}},
            // The top argument is read outside any built-in.
            {"a top argument that is no number", "push.v arg.4; call 499999, 1; ret.v",
             {"! Unknown Function argument 1 incorrect type (undefined) expecting a Number (QXGI32)"}},
            {"an error inside a script", "push.d 1; conv.d.v; call 100010, 1; ret.v", {"! DoDiv :: Divide by zero"}},
            {"exit ends the code", R"(
                push.s "a"; conv.s.v; call show_debug_message, 1; popnull.v
                exit
                push.s "b"; conv.s.v; call show_debug_message, 1; popnull.v)",
             {"a"}},
        },
        Scripts());
}

// The count after callv covers the arguments alone, not the target and callee above them, so
// "callv 1" follows three pushes. A target of -1 keeps the current self, and script 9 then reads
// the mark of 5 just stored. With the struct as target the same read fails, because mark was set
// on the old self and not on the struct; that fault is the proof that self changed.
TEST(SemanticsCalls, MethodValues)
{
    // Stack for callv: the arguments, a target, and the callee on top.
    Check(
        {
            {"a script reference", "push.d 4; conv.d.v; pushi -1; conv.i.v; push.v arg.8; callv 1; ret.v",
             {"= real 8"}},
            {"a script number", "push.d 4; conv.d.v; pushi -1; conv.i.v; push.d 100000; conv.d.v; callv 1; ret.v",
             {"= real 8"}},
            {"a number target keeps self", R"(
                push.d 5; pop.v.d self.mark
                pushi -1; conv.i.v; push.d 100009; conv.d.v; callv 0; ret.v)",
             {"= real 5"}},
            {"a struct target becomes self", R"(
                push.d 5; pop.v.d self.mark
                push.v arg.5; push.d 100009; conv.d.v; callv 0; ret.v)",
             {"! Variable <unknown_object>.mark({mark}, -2147483648) not set before reading it."}},
            {"a number that names no function", "pushi -1; conv.i.v; push.d 12345; conv.d.v; callv 0; ret.v",
             {"! attempting to call invalid function with script index 12345"}},
            {"undefined", "pushi -1; conv.i.v; push.v arg.4; callv 0; ret.v", {"! Invalid callv target #2"}},
            {"a struct that is no method", "pushi -1; conv.i.v; push.v arg.5; callv 0; ret.v",
             {"! Invalid callv target #2"}},
            {"a string", "pushi -1; conv.i.v; push.s \"f\"; conv.s.v; callv 0; ret.v", {"! Invalid callv target #2"}},
        },
        Scripts());
}

// A built-in replaces its arguments with one result. In the first case 77 lies below two
// arguments; after the call and one popnull.v it must be on top again, so an argument left behind
// would be returned in its place.
TEST(SemanticsCalls, Builtins)
{
    // The common tail of the typeof cases: each one pushes a single variable before it. The
    // leading semicolon ends that push.
    const std::string typeOf = "; call \"@@typeof@@\", 1; ret.v";
    // The texts with percent signs would change, or read arguments that do not exist, if they were
    // used as a format string. The error cases have no ret, since the raised error ends the code.
    Check({
        {"a built-in's result takes its deepest argument's slot", R"(
            pushi 77; conv.i.v
            push.d 1; conv.d.v; push.d 2; conv.d.v; call "@@delete@@", 2
            popnull.v; ret.v)",
         {"= real 77"}},
        {"no arguments", "call show_debug_message, 0; ret.v", {"= undefined"}},
        {"$PRINT writes its text as it is", "push.s \"50% %s\"; conv.s.v; call \"$PRINT\", 1; popnull.v",
         {"50% %s"}},
        {"typeof a number", "push.d 1; conv.d.v" + typeOf, {"= string \"number\""}},
        {"typeof int32", "push.v arg.0" + typeOf, {"= string \"number\""}},
        {"typeof int64", "push.v arg.1" + typeOf, {"= string \"number\""}},
        {"typeof a reference", "push.v arg.8" + typeOf, {"= string \"number\""}},
        {"typeof bool", "push.v arg.2" + typeOf, {"= string \"boolean\""}},
        {"typeof a string", "push.s \"s\"; conv.s.v" + typeOf, {"= string \"string\""}},
        {"typeof an array", "push.v arg.3" + typeOf, {"= string \"[[unknown]]\""}},
        {"typeof a ptr", "push.v arg.6" + typeOf, {"= string \"[[unknown]]\""}},
        {"typeof undefined", "push.v arg.4" + typeOf, {"= string \"undefined\""}},
        {"typeof a struct", "push.v arg.5" + typeOf, {"= string \"object\""}},
        {"typeof null", "push.v arg.7" + typeOf, {"= string \"object\""}},
        // The error built-ins raise their text, not a format.
        {"$ERROR", "push.s \"100% %d\"; conv.s.v; call \"$ERROR\", 1", {"! 100% %d"}},
        {"$FAIL", "push.s \"100% %d\"; conv.s.v; call \"$FAIL\", 1", {"! 100% %d"}},
        {"ERROR", "push.s \"100% %d\"; conv.s.v; call ERROR, 1", {"! 100% %d"}},
        {"testFailed", "push.s \"100% %d\"; conv.s.v; call testFailed, 1", {"! 100% %d"}},
    });
}

TEST(SemanticsCalls, SuppressedErrors)
{
    // Starts from the same scripts because one case needs number 10, which divides by zero.
    Setting quiet = Scripts();
    quiet.before = [] { fSuppressErrors = true; };
    // The flag is global, so it has to be cleared again; left set, it would hide the faults that
    // other tests expect.
    quiet.after = [] { fSuppressErrors = false; };
    // Follows a push.s and turns the typed string into the variable that the call takes. The
    // newline at its end separates it from the instruction appended next.
    const std::string print = "; conv.s.v; call show_debug_message, 1; popnull.v\n";
    // Two outcomes under the same flag. A division by zero found by the interpreter ends the code
    // without a fault line or a result, so "a" is printed and "b" is not, even when the error lies
    // in a called script. A failed conversion or $ERROR returns to the code instead: conv.s.d of
    // "x" leaves 0, and the text after $ERROR is still returned.
    Check(
        {
            {"an interpreter error stops the code", "push.s \"a\"" + print + "pushi 1; pushi 0; div.i.i; popnull.i\n" +
                                                         "push.s \"b\"" + print,
             {"a"}},
            {"an interpreter error in a script stops its caller too",
             "push.s \"a\"" + print + "push.d 1; conv.d.v; call 100010, 1; popnull.v\npush.s \"b\"" + print, {"a"}},
            {"another error lets the code go on with the value it has", "push.s \"x\"; conv.s.d; ret.d", {"= real 0"}},
            {"$ERROR lets the code go on", "push.s \"boom\"; conv.s.v; call \"$ERROR\", 1; popnull.v; push.s \"after\"; ret.s",
             {"= string \"after\""}},
        },
        quiet);
}

} // namespace
