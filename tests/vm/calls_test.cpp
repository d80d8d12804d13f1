// Calls and returns: scripts as frames on the caller's stack, built-in
// functions, method values, and the internal functions of compiled code.
#include "InterpreterFixture.h"

#include <functional>

#include "core/ObjectBase.h"
#include "core/ScriptRef.h"
#include "vm/ArgumentReaders.h"
#include "vm/Calls.h"
#include "vm/JavaScriptFunctions.h"
#include "vm/MethodCalls.h"
#include "vm/Script.h"
#include "vm/StringResult.h"
#include "vm/StructRuntime.h"

namespace vmtest {
namespace {

using CallsTest = VmTest;

// Each callee is installed as script 0 and called with the single argument 5, so what comes back
// shows both how the callee ended and how its arguments were filled in. A callee that runs off its
// end gives real 0, while an explicit exit gives undefined.
TEST_F(CallsTest, ScriptReturnsReachTheCaller)
{
    RunOnScriptThread([&] {
        struct Case {
            const char* name;
            Asm callee;
            // Number of arguments the callee is declared with. The call passes one whatever this
            // says, so a callee declared with 3 must find undefined in arguments 1 and 2, and one
            // declared with 0 is given one it never reads.
            int declared;
            std::string expected;
        };
        const Case cases[] = {
            {"runs off its end", Asm().Number(1).PopNull(), 0, "real 0"},
            {"exit", Asm().Exit(), 0, "undefined"},
            {"ret.v of its argument", Asm().Arg(0).Ret(), 1, "real 5"},
            {"ret.i of a 4-byte integer", Asm().PushI(-3).Ret(2), 0, "int32 -3"},
            {"declared 3, given 1: argument 1", Asm().Arg(1).Ret(), 3, "undefined"},
            {"declared 3, given 1: argument 2", Asm().Arg(2).Ret(), 3, "undefined"},
            {"declared 3, given 1: argument 0", Asm().Arg(0).Ret(), 3, "real 5"},
        };
        for (const Case& c : cases) {
            TestCode callee(c.callee, "callee", c.declared);
            // Slot 0 is filled again on every pass, before the caller runs, so the same call
            // instruction reaches the callee of the current case.
            Script(0, callee, "callee");
            TestCode caller(Asm().Number(5).CallScript(0, 1).Ret(), "caller");
            RValue r = Run(caller);
            EXPECT_EQ(Show(r), c.expected) << c.name;
            RELEASE_RValue(&r);
        }

        // The caller's own arguments and stack are back after the call.
        TestCode callee(Asm().Arg(0).Arg(0).Add().Ret(), "twice", 1);
        Script(1, callee, "twice");
        // With argument 3: 100 and 20 are pushed, twice(20) leaves 40 in place of the 20, the
        // first add gives 140 and the caller's own argument makes 143. If the callee's argument
        // were still current after the return, the last step would add 20 and give 160.
        TestCode caller(Asm().Number(100).Number(20).CallScript(1, 1).Add().Arg(0).Add().Ret(), "caller", 1);
        EXPECT_EQ(Show(Run(caller, {Num(3)})), "real 143");
    });
}

// For n = 4 the inner calls add 2 * (1 + 2 + 3 + 4) = 20, and the 1000 waiting on the caller's
// stack makes 1020. A frame restored wrongly at any depth changes the sum.
TEST_F(CallsTest, RecursionBetweenCallsOfOtherScripts)
{
    RunOnScriptThread([&] {
        // down(n) = n > 0 ? down(n - 1) + twice(n) : 0: returns alternate
        // between a script's own code and another script's.
        Asm down;
        down.Arg(0).Number(0).Compare(GT);
        // The place of the branch is noted before it is written, because its target is not known
        // yet. BF(0) is a placeholder that Patch points at the code returning 0, once the
        // recursive part has been laid down.
        const size_t bf = down.Here();
        // The result of down(n - 1) stays on the stack while argument 0 is read again for twice,
        // so this frame's n must be back after the inner call returns, and the waiting result must
        // survive the call of twice.
        down.BF(0).Arg(0).Number(1).Sub().CallScript(0, 1).Arg(0).CallScript(1, 1).Add().Ret();
        down.Patch(bf, down.Here());
        down.Number(0).Ret();
        // The code is built only after the branch has been patched, so the placeholder target
        // never runs.
        TestCode recursive(down, "down", 1);
        Script(0, recursive, "down");
        TestCode twice(Asm().Arg(0).Arg(0).Add().Ret(), "twice", 1);
        Script(1, twice, "twice");
        TestCode caller(Asm().Number(1000).Arg(0).CallScript(0, 1).Add().Ret(), "caller", 1);
        EXPECT_EQ(Show(Run(caller, {Num(4)})), "real 1020");
    });
}

// A built-in that checks it runs as the current function and answers the
// argument count times 10.
int g_recordedArgc = -1;
// Kept as text made during the call, since the arguments are released once the built-in is done.
std::string g_recordedFirst;
void Record(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    g_recordedArgc = argc;
    g_recordedFirst = argc > 0 ? Show(args[0]) : "";
    // A null pFunction is compared as an empty string, which gives an ordinary mismatch.
    EXPECT_STREQ(pFunction ? pFunction->f_name : "", "record");
    SetReal(&result, argc * 10);
}

// Checks what a built-in call leaves behind: one result in place of the arguments, the string's
// reference count as it was, and no current function.
TEST_F(CallsTest, BuiltinsReleaseTheirArgumentsAndLeaveOneResult)
{
    RunOnScriptThread([&] {
        Function_Add("record", Record, -1, true);
        const int record = Function_Find("record");
        RValue text = Str("held");
        // The record's address is kept so that its count can be read after the run. The test's own
        // reference in text keeps it alive until the release at the end.
        RefString* record0 = text.pRefString;

        // The result takes the deepest argument's slot: the value pushed before
        // the arguments is next on the stack.
        TestCode balanced(Asm().Number(77).Number(3).Number(2).Arg(0).Call(record, 3).PopNull().Ret(), "balanced", 1);
        // The value pushed last is args[0], so the string comes first, then 2, then 3. The call
        // leaves 30 in their place, PopNull drops it, and Ret finds the 77 pushed before the
        // arguments.
        EXPECT_EQ(Show(Run(balanced, {text})), "real 77");
        EXPECT_EQ(g_recordedArgc, 3);
        EXPECT_EQ(g_recordedFirst, "string held");
        EXPECT_EQ(record0->m_refCount, 1) << "the pushed copy was released";
        EXPECT_EQ(pFunction, nullptr);

        struct Case {
            Asm code;
            std::string expected;
        } cases[] = {
            {Asm().Call(record, 0).Ret(), "real 0"},
            {Asm().Number(1).Call(record, 1).Ret(), "real 10"},
            {Asm().Number(1).Number(2).Call(record, 2).Ret(), "real 20"},
        };
        for (const Case& c : cases) {
            TestCode code(c.code, "direct");
            EXPECT_EQ(Show(Run(code)), c.expected);
        }
        RELEASE_RValue(&text);
    });
}

// A built-in that reads three arguments whatever it was given, and one that
// takes its first argument's value away (as @@delete@@ does).
std::string g_seen;
// Reads three slots without looking at argc, so the slots past the given arguments must exist and
// hold undefined. The recorded text starts with argc, which stays the number really given.
void ReadThree(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    g_seen = std::to_string(argc) + ":";
    for (int i = 0; i < 3; ++i) g_seen += std::string(" ") + KindName(&args[i]);
    SetUndefined(&result);
}
void ReadFirst(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    g_seen = std::to_string(argc) + ": " + KindName(&args[0]);
    SetUndefined(&result);
}
// The slot is set to undefined right after its value is released. Whoever releases the arguments
// later then finds no string there and does not drop the same reference twice.
void TakeFirst(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RELEASE_RValue(&args[0]);
    SetUndefined(&args[0]);
    SetUndefined(&result);
}

// Every way of reaching a built-in must fill up the arguments it was registered with. One
// registered with 3 sees three undefined values when given none; one registered with -1, for any
// number, still has a readable first slot.
TEST_F(CallsTest, ArgumentsLeftOutReadAsUndefinedOnEveryCallPath)
{
    RunOnScriptThread([&] {
        Function_Add("read_three", ReadThree, 3, true);
        Function_Add("read_first", ReadFirst, -1, true);
        Function_Add("take_first", TakeFirst, 2, true);
        const int three = Function_Find("read_three");
        const int first = Function_Find("read_first");
        // Here the number is itself the value being called: the built-in's index stands in for a
        // method object.
        RValue designator = Num(three);
        RValue variadic = Num(first);

        struct Case {
            const char* path;
            // Makes the call by one path. The built-in leaves what it saw in g_seen, so the value
            // the call returns is not looked at.
            std::function<void()> call;
            std::string seen;
        };
        const Case cases[] = {
            {"compiled, none on an empty stack", [&] { TestCode c(Asm().Call(three, 0).Ret(), "c"); Run(c); }, "0: undefined undefined undefined"},
            {"compiled, one", [&] { TestCode c(Asm().Number(5).Call(three, 1).Ret(), "c"); Run(c); }, "1: number undefined undefined"},
            {"method value on the stack",
             [&] { TestCode c(Asm().Number(5).Number(0).Number(three).CallValue(1).Ret(), "c"); Run(c); },
             "1: number undefined undefined"},
            {"native method call, no array",
             [&] {
                 RValue r = Undef();
                 QXQBL_CallMethod(nullptr, nullptr, &r, 0, &designator, nullptr);
             },
             "0: undefined undefined undefined"},
            {"method object, no array",
             [&] {
                 RValue r = Undef();
                 Call_ScriptRef_Direct(nullptr, nullptr, &r, JS_SetupFunction(ReadThree, 3, false), 0, nullptr);
             },
             "0: undefined undefined undefined"},
            {"by index, no array",
             [&] {
                 RValue r = Undef();
                 Script_Perform(three, nullptr, nullptr, 0, &r, static_cast<RValue*>(nullptr));
             },
             "0: undefined undefined undefined"},
            {"any number, none given",
             [&] {
                 RValue r = Undef();
                 QXQBL_CallMethod(nullptr, nullptr, &r, 0, &variadic, nullptr);
             },
             "0: undefined"},
        };
        for (const Case& c : cases) {
            // Cleared before each path, so a path that never reaches the built-in cannot pass on
            // the text left by the one before.
            g_seen.clear();
            c.call();
            EXPECT_EQ(g_seen, c.seen) << c.path;
        }

        // What a built-in does to the arguments it was given reaches the
        // caller, who releases them once.
        RValue text = Str("taken");
        RefString* held = text.pRefString;
        // Pushing the argument adds a reference and take_first drops it, leaving undefined in the
        // slot. The count is therefore 1 afterwards; releasing the pushed string a second time
        // would take away the test's own reference.
        TestCode taker(Asm().Arg(0).Call(Function_Find("take_first"), 1).PopNull().Number(1).Ret(), "taker", 1);
        EXPECT_EQ(Show(Run(taker, {text})), "real 1");
        EXPECT_EQ(held->m_refCount, 1);
        RELEASE_RValue(&text);
    });
}

// A built-in that reads its second argument as a number.
void SecondAsNumber(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The index counts from 0, while the error message counts from 1: index 1 is reported as
    // argument 2.
    SetReal(&result, QXGetReal(args, 1) * 2);
}

TEST_F(CallsTest, BuiltinErrorsNameTheBuiltinAndTheRunningScript)
{
    RunOnScriptThread([&] {
        Function_Add("second_as_number", SecondAsNumber, 2, true);
        const int second = Function_Find("second_as_number");
        // The 0 is pushed last and becomes args[0], which puts the callee's own argument at
        // args[1], the one the built-in reads as a number.
        TestCode callee(Asm().Arg(0).Number(0).Call(second, 2).Ret(), "callee", 1);
        Script(4, callee, "callee");
        TestCode caller(Asm().Arg(0).CallScript(4, 1).Ret(), "caller", 1);
        struct Case {
            const char* name;
            RValue argument;
            std::string message;
        } cases[] = {
            {"string", Str("seven"), "second_as_number argument 2 incorrect type (string) expecting a Number (QXGR)"},
            {"undefined", Undef(), "second_as_number argument 2 incorrect type (undefined) expecting a Number (QXGR)"},
        };
        for (Case& c : cases) {
            const QXErrorRecord e = RunFailing(caller, {c.argument});
            EXPECT_EQ(e.message, c.message) << c.name;
            EXPECT_EQ(e.script, "callee") << c.name;
            // Innermost script first. Only that entry carries a line, -1 here; the scripts further
            // out are given by name alone.
            EXPECT_EQ(e.stacktrace, (std::vector<std::string>{"callee (line -1)", "caller"})) << c.name;
            // The current function must be cleared when an error leaves the built-in too, or later
            // errors would be reported under its name.
            EXPECT_EQ(pFunction, nullptr) << c.name;
            RELEASE_RValue(&c.argument);
        }
        RValue number = Num(4);
        // The same caller, run after two failures, works normally with a number: 4 * 2 = 8.
        EXPECT_EQ(Show(Run(caller, {number})), "real 8");
    });
}

// Function number 499999 takes the script to call from the topmost argument. Of the two values
// passed, the index on top selects script 2, and the 8 below it becomes that script's argument 0.
TEST_F(CallsTest, ScriptIdFromTheTopArgument)
{
    RunOnScriptThread([&] {
        TestCode callee(Asm().Arg(0).Ret(), "callee", 1);
        Script(2, callee, "callee");
        // call 499999 with (script index, argument): the index is dropped.
        TestCode caller(Asm().Number(8).Number(kScriptCallIndexBase + 2).Call(499999, 2).Ret(), "caller");
        EXPECT_EQ(Show(Run(caller)), "real 8");
    });
}

// One caller is kept through the whole test, so it is the same instruction that runs each time.
// Whatever a call site remembers from an earlier run must give way when the table entry or the
// code's flags change.
TEST_F(CallsTest, ACallSiteFollowsTheScriptTable)
{
    RunOnScriptThread([&] {
        // The same call instruction, run again after the script was
        // replaced and after its code became a constructor.
        TestCode first(Asm().Number(1).Ret(), "first");
        TestCode second(Asm().Number(2).Ret(), "second");
        Script(4, first, "replaced");
        TestCode caller(Asm().CallScript(4, 0).Ret(), "caller");
        EXPECT_EQ(Show(Run(caller)), "real 1");
        EXPECT_EQ(Show(Run(caller)), "real 1");
        Script(4, second, "replaced");
        EXPECT_EQ(Show(Run(caller)), "real 2");
        // The flag is set on code that is already installed and has already been called from this
        // site, so the constructor check has to be made at each call and not just when the script
        // is first looked up.
        second->m_codeFlags |= kCodeIsConstructor;
        EXPECT_EQ(RunFailing(caller).message,
                  "calling a constructor directly - constructors should only be called using new");
    });
}

TEST_F(CallsTest, CallErrors)
{
    RunOnScriptThread([&] {
        TestCode constructor(Asm().Number(1).Ret(), "ctor");
        constructor->m_codeFlags |= kCodeIsConstructor;
        // Script 3 is a constructor for the cases below. The case passing it too many arguments
        // expects the stack message, so the argument count is checked before the constructor rule.
        Script(3, constructor, "ctor");

        struct Case {
            const char* name;
            Asm code;
            std::string message;
        };
        // In the damaged counts each pushed value takes 16 bytes. One value is 16 bytes where 3
        // arguments would need 48; a call by value with count 1 needs 3 values, the argument, the
        // target and the callee, but only 32 bytes are there.
        const Case cases[] = {
            {"no such script", Asm().CallScript(6, 0).Ret(), "call to non-existent script\n"},
            {"call with another operand type", Asm().Word(Op(25, 3)).Ret(), "DoCall :: Execution Engine type error"},
            {"no such built-in", Asm().Call(99999, 0).Ret(), "call to non-existent function 99999"},
            {"constructor called directly", Asm().CallScript(3, 0).Ret(),
             "calling a constructor directly - constructors should only be called using new"},
            // The script index is read by the argument reader outside any built-in.
            {"script index that is not a number", Asm().Arg(0).Call(499999, 1).Ret(),
             "Unknown Function argument 1 incorrect type (undefined) expecting a Number (QXGI32)"},
            {"undefined callee", Asm().Number(0).Arg(0).CallValue(0).Ret(), "Invalid callv target #2"},
            // Damaged argument counts: more values than the frame holds are
            // never read (each pushed value here is a 16-byte variable).
            {"built-in given more arguments than the stack holds", Asm().Number(1).Call(0, 3).Ret(),
             "call of 3 values with only 16 bytes on the stack"},
            {"script given more arguments than the stack holds", Asm().Number(1).CallScript(3, 2).Ret(),
             "call of 2 values with only 16 bytes on the stack"},
            {"by value: callee and target count too", Asm().Number(0).Arg(0).CallValue(1).Ret(),
             "call of 3 values with only 32 bytes on the stack"},
            {"a count far beyond the stack block", Asm().Call(0, 5000).Ret(),
             "call of 5000 values with only 0 bytes on the stack"},
        };
        for (const Case& c : cases) {
            // Every case runs with one undefined argument, which the cases using Arg(0) push as a
            // bad script index or a bad callee.
            TestCode code(c.code, "failing", 1);
            EXPECT_EQ(RunFailing(code, {Undef()}).message, c.message) << c.name;
        }

        // With this global set, the same direct call of the constructor is accepted and returns 1.
        // It is put back to 0 afterwards because it would otherwise stay set for whatever runs
        // next.
        QXCConstructorCalledFromNew = 1;
        TestCode viaNew(Asm().CallScript(3, 0).Ret(), "new");
        EXPECT_EQ(Show(Run(viaNew)), "real 1");
        QXCConstructorCalledFromNew = 0;
    });
}

// A built-in method that answers whether it ran with the expected self.
QXObjectBase* g_seenSelf = nullptr;
void SeeSelf(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    g_seenSelf = reinterpret_cast<QXObjectBase*>(self);
    // The answer is the argument plus one, so it also shows that the argument arrived; -1 means
    // that none was given.
    SetReal(&result, argc > 0 ? args[0].val + 1 : -1);
}

// Calls a script and a built-in, each through a method object and through a plain number, and
// checks both the result and the self that the built-in received.
TEST_F(CallsTest, MethodValuesCallScriptsAndBuiltins)
{
    RunOnScriptThread([&] {
        Function_Add("see_self", SeeSelf, -1, true);
        const int seeSelf = Function_Find("see_self");
        TestCode callee(Asm().Arg(0).Number(100).Add().Ret(), "plus100", 1);
        CScript* script = Script(4, callee, "plus100");

        RValue scriptMethod = Undef();
        QXSetScriptRef(&scriptMethod)->m_pScript = script;
        RValue builtinMethod = Undef();
        QXSetScriptRef(&builtinMethod)->m_builtIn = SeeSelf;
        QXObjectBase* self = QXObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT);

        // Stack: the argument, the target (a number: the running self), the callee.
        TestCode caller(Asm().Number(1).Arg(1).Arg(0).CallValue(1).Ret(), "caller", 2);
        struct Case {
            const char* name;
            RValue callee;
            std::string expected;
        } cases[] = {
            {"script method", scriptMethod, "real 101"},
            {"built-in method", builtinMethod, "real 2"},
            {"built-in by number", Num(seeSelf), "real 2"},
            {"script by number", Num(kScriptCallIndexBase + 4), "real 101"},
        };
        for (const Case& c : cases) {
            // Cleared so that the self seen in one case cannot satisfy the check in the next.
            g_seenSelf = nullptr;
            RValue args[2] = {c.callee, Num(-1)};
            RValue result = Undef();
            // Runs the code through VM::Exec directly in order to supply a self. The caller passes
            // 1, so plus100 gives 101 and see_self gives 2.
            VM::Exec(caller.code(), self, self, &result, nullptr, 2, args, 0, nullptr);
            EXPECT_EQ(Show(result), c.expected) << c.name;
            // A result of 2 marks the two built-in cases, the only ones that record a self.
            if (c.expected == "real 2") {
                EXPECT_EQ(g_seenSelf, self) << c.name << ": no bound self, the caller's self";
            }
        }

        // Bound self wins over the target.
        QXObjectBase* bound = QXObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT);
        CScriptRef* method = static_cast<CScriptRef*>(builtinMethod.pObj);
        // This changes the very object that the built-in case above points to, so it has to come
        // after the loop, where the method is expected to have no bound self.
        method->m_boundSelf.kind = VALUE_OBJECT;
        method->m_boundSelf.pObj = bound;
        RValue args[2] = {builtinMethod, Num(-1)};
        RValue result = Undef();
        VM::Exec(caller.code(), self, self, &result, nullptr, 2, args, 0, nullptr);
        EXPECT_EQ(g_seenSelf, bound);

        // From native code.
        RValue one = Num(41);
        // Native callers pass an array of pointers to values, not an array of values. With 41 the
        // script gives 141 and the built-in 42.
        RValue* argv[1] = {&one};
        RValue out = Undef();
        QXQBL_CallMethod(self, self, &out, 1, &scriptMethod, argv);
        EXPECT_EQ(Show(out), "real 141");
        RValue byNumber = Num(seeSelf);
        QXQBL_CallMethod(self, self, &out, 1, &byNumber, argv);
        EXPECT_EQ(Show(out), "real 42");
    });
}

TEST_F(CallsTest, WhatIsCallable)
{
    RunOnScriptThread([&] {
        Function_Add("record", Record, -1, true);
        TestCode code(Asm().Exit(), "s");
        Script(1, code, "s");
        RValue method = Undef();
        // The method is given neither a script nor a built-in, and still counts as callable: being
        // a method object is enough.
        QXSetScriptRef(&method);
        RValue plain = Undef();
        QXSetInstance(&plain);
        RValue scriptRef;
        SetRef(&scriptRef, 0x1000005, kScriptCallIndexBase + 1);
        RValue spriteRef;
        SetRef(&spriteRef, 0x1000001, 0);
        // The text is the name of a registered built-in, yet a string is not callable, so names
        // are not looked up.
        RValue text = Str("record");
        struct Case {
            const char* name;
            RValue value;
            bool callable;
        } cases[] = {
            {"method", method, true},        {"plain struct", plain, false},
            {"built-in number", Num(0), true}, {"number past the built-ins", Num(99999), false},
            {"negative", Num(-1), false},     {"script index", Num(kScriptCallIndexBase + 1), true},
            {"missing script", Num(kScriptCallIndexBase + 2), false},
            {"script reference", scriptRef, true}, {"sprite reference", spriteRef, false},
            {"string", text, false},          {"undefined", Undef(), false},
        };
        // Script slot 1 was filled above and slot 2 was not, so the two script indices differ only
        // in whether a script is there.
        for (const Case& c : cases) EXPECT_EQ(RValue_IsCallable(&c.value), c.callable) << c.name;
        RELEASE_RValue(&text);
    });
}

TEST_F(CallsTest, CompiledCodeBuiltins)
{
    RunOnScriptThread([&] {
        InitJavaScriptFunctions();
        // Calls the routine directly, without the interpreter, so nothing releases the argument
        // here. The caller keeps that duty, and also has to release the result.
        auto call = [](const char* name, RValue arg) {
            RValue result = Undef();
            g_pFunctions[Function_Find(name)].f_routine(result, nullptr, nullptr, 1, &arg);
            return result;
        };
        RValue method = Undef();
        QXSetScriptRef(&method);
        RValue plain = Undef();
        QXSetInstance(&plain);
        RValue nullValue = Undef();
        nullValue.kind = VALUE_NULL;
        RValue i64;
        SetInt64(&i64, 5);
        RValue b;
        SetBool(&b, true);
        // Null answers "object", just as a plain struct does, and a 64-bit integer answers
        // "number" like a real.
        struct Case {
            RValue value;
            const char* type;
        } cases[] = {
            {Num(1), "number"}, {i64, "number"},         {Str("s"), "string"},  {Undef(), "undefined"},
            {method, "function"}, {plain, "object"},     {nullValue, "object"}, {b, "boolean"},
        };
        for (const Case& c : cases) {
            RValue type = call("@@typeof@@", c.value);
            EXPECT_EQ(Show(type), std::string("string ") + c.type);
            RELEASE_RValue(&type);
            // The case is const, so a copy of the value is released; it refers to the same string
            // or object as the case does.
            RValue v = c.value;
            RELEASE_RValue(&v);
        }

        RValue held = Str("gone");
        RefString* record = held.pRefString;
        // The extra reference keeps the record readable after the delete: the count goes from 2 to
        // 1, and the last reference is dropped by hand.
        ++record->m_refCount;
        RValue deleted = Undef();
        // Called without the helper above, which would pass a copy of the value. Here the routine
        // gets the address of held itself, so its change to undefined can be seen.
        g_pFunctions[Function_Find("@@delete@@")].f_routine(deleted, nullptr, nullptr, 1, &held);
        EXPECT_EQ(Show(held), "undefined");
        EXPECT_EQ(record->m_refCount, 1);
        RefString_Release(record);

        // The text holds a format sequence and must come out unchanged, which shows that it is
        // printed as data and not used as a format string.
        RValue printed = Str("as %s is");
        call("$PRINT", printed);
        EXPECT_EQ(Printed(), "as %s is");
        RELEASE_RValue(&printed);
    });
}

} // namespace
} // namespace vmtest
