// The release loop's prepared records: fused runs and specialised handlers
// must behave as the instructions they stand for. Each program runs as
// written and again with a neutral pair (push 0, drop it) between all its
// instructions, which leaves no run to fuse; both must give the same result
// or the same error, whatever the variables hold.
#include "InterpreterFixture.h"

#include <cmath>
#include <functional>

#include "core/Array.h"
#include "core/CoreModule.h"
#include "core/ObjectBase.h"
#include "vm/ArgumentReaders.h"
#include "vm/TryFunctions.h"
#include "vm/VariableTable.h"

namespace vmtest {
namespace {

using ReleaseLoopTest = VmTest;

constexpr int kSecondLocal = kLocalSlot + 1;

// One instruction with its operand words.
using Emit = std::function<void(Asm&)>;

// Programs are written as instruction lists so the padded twin can be made.
// Branch targets are instruction numbers.
struct Program {
    std::vector<Emit> steps;
    std::vector<std::pair<size_t, size_t>> branches;  // (branch step, target step)

    Program& Add(Emit e)
    {
        steps.push_back(std::move(e));
        return *this;
    }
    Program& Branch(uint32_t op, size_t target)
    {
        branches.push_back({steps.size(), target});
        return Add([op](Asm& a) { a.Branch(op, a.Here()); });
    }

    Asm Build(bool padded) const
    {
        Asm a;
        std::vector<size_t> at;
        for (const Emit& e : steps) {
            if (padded) a.PushI(0).PopNull(2);
            at.push_back(a.Here());
            e(a);
        }
        at.push_back(a.Here());
        for (const auto& [branch, target] : branches) a.Patch(at[branch], at[target]);
        return a;
    }
};

Emit PushLocal(int slot = kLocalSlot) { return [slot](Asm& a) { a.PushLocal(slot); }; }
Emit PopLocal(int slot = kLocalSlot) { return [slot](Asm& a) { a.PopLocal(slot); }; }
Emit Arg(int n) { return [n](Asm& a) { a.Arg(n); }; }
// argument n of the running call as an enclosing-scope read (kind -13).
Emit ScopeArg(int n)
{
    return [n](Asm& a) { a.Word(kOperandFlag | Op(0, 5, 0, -13)).Word(uint32_t(n) | kNoIndex | kKindInWord); };
}
Emit PushImmediate(int32_t v) { return [v](Asm& a) { a.PushI(v); }; }
Emit PushInt(int32_t v) { return [v](Asm& a) { a.Word(kOperandFlag | Op(0, 2)).Word(uint32_t(v)); }; }
Emit PushDouble(double d) { return [d](Asm& a) { a.PushD(d); }; }
// A binary instruction (8 mul, 12 add, 13 sub) or comparison (21) with the
// top operand's type t1 and the lower one's t2.
Emit Binary(uint32_t op, uint32_t t1, uint32_t t2, int cmp = 0)
{
    return [=](Asm& a) { a.Word(Op(op, t1, t2, cmp << 8)); };
}
Emit ConvVI() { return [](Asm& a) { a.Word(Op(7, 5, 2)); }; }
Emit ConvIV() { return [](Asm& a) { a.ConvIV(); }; }
Emit Ret() { return [](Asm& a) { a.Ret(); }; }
// pop.v.v local.a[] and push.v local.a[]: the index on top.
Emit PopElement(int slot) { return [slot](Asm& a) { a.Word(kOperandFlag | Op(5, 5, 5, -7)).Word(uint32_t(slot) | kKindInWord); }; }
Emit PushElement(int slot) { return [slot](Asm& a) { a.Word(kOperandFlag | Op(0, 5, 0, -7)).Word(uint32_t(slot) | kKindInWord); }; }
Emit Int(int32_t v) { return [v](Asm& a) { a.Int(v); }; }

RValue Int32(int32_t i)
{
    RValue v;
    SetInt32(&v, i);
    return v;
}
RValue Bool(bool b)
{
    RValue v;
    SetBool(&v, b);
    return v;
}

// What a run gives: the result or the error's message.
std::string Outcome(const std::function<RValue()>& run)
{
    try {
        RValue r = run();
        std::string shown = Show(r);
        RELEASE_RValue(&r);
        return shown;
    } catch (const QXQBLException& e) {
        return std::string("error: ") + (e.Error() ? e.Error()->message : "thrown value");
    }
}

// Values the variables of a program start with (argument 0, popped into
// the first local where the program does so).
std::vector<RValue> Values()
{
    return {Num(2.5), Num(-7), Num(2.000001), Int32(7), Bool(true), Str("4"), Str("text"), Undef()};
}

// Comparisons also meet the values whose difference is no number.
std::vector<RValue> ComparedValues()
{
    std::vector<RValue> values = Values();
    for (double d : {std::nan(""), HUGE_VAL, -HUGE_VAL}) values.push_back(Num(d));
    return values;
}

TEST_F(ReleaseLoopTest, FusedRunsBehaveAsTheirInstructions)
{
    RunOnScriptThread([&] {
        struct Case {
            const char* name;
            Program program;
            bool compares = false;
        };
        std::vector<Case> cases;
        for (uint32_t op : {12u, 13u, 8u}) {
            // y = x op c, and x op c returned, with each kind of constant.
            cases.push_back({"local op immediate to local",
                             Program()
                                 .Add(Arg(0)).Add(PopLocal())
                                 .Add(PushLocal()).Add(PushImmediate(3)).Add(Binary(op, 2, 5)).Add(PopLocal(kSecondLocal))
                                 .Add(PushLocal(kSecondLocal)).Add(Ret())});
            cases.push_back({"local op int",
                             Program()
                                 .Add(Arg(0)).Add(PopLocal())
                                 .Add(PushLocal()).Add(PushInt(-4)).Add(Binary(op, 2, 5)).Add(Ret())});
            cases.push_back({"local op int to itself",
                             Program()
                                 .Add(Arg(0)).Add(PopLocal())
                                 .Add(PushLocal()).Add(PushInt(INT32_MAX)).Add(Binary(op, 2, 5)).Add(PopLocal())
                                 .Add(PushLocal()).Add(Ret())});
            cases.push_back({"local op double to itself",
                             Program()
                                 .Add(Arg(0)).Add(PopLocal())
                                 .Add(PushLocal()).Add(PushDouble(0.5)).Add(Binary(op, 0, 5)).Add(PopLocal())
                                 .Add(PushLocal()).Add(Ret())});
            cases.push_back({"argument op immediate",
                             Program().Add(ScopeArg(0)).Add(PushImmediate(2)).Add(Binary(op, 2, 5)).Add(Ret())});
            cases.push_back({"variables op returned",
                             Program().Add(Arg(0)).Add(Int(5)).Add(Binary(op, 5, 5)).Add(Ret())});
            cases.push_back({"variables op to local",
                             Program()
                                 .Add(Arg(0)).Add(PopLocal())
                                 .Add(PushLocal()).Add(Int(5)).Add(Binary(op, 5, 5)).Add(PopLocal(kSecondLocal))
                                 .Add(PushLocal(kSecondLocal)).Add(Ret())});
        }
        for (uint32_t outer : {12u, 13u, 8u}) {
            for (uint32_t inner : {8u, 12u}) {
                // y = y op (x op c) and z = y op (x op c): the value in y,
                // then in x, then x an argument of the call.
                cases.push_back({"accumulated into the value",
                                 Program()
                                     .Add(Arg(0)).Add(PopLocal()).Add(Int(5)).Add(PopLocal(kSecondLocal))
                                     .Add(PushLocal()).Add(PushLocal(kSecondLocal)).Add(PushImmediate(2))
                                     .Add(Binary(inner, 2, 5)).Add(Binary(outer, 5, 5)).Add(PopLocal())
                                     .Add(PushLocal()).Add(Ret())});
                cases.push_back({"a number accumulating the value",
                                 Program()
                                     .Add(Arg(0)).Add(PopLocal()).Add([](Asm& a) { a.Number(1.5); }).Add(PopLocal(kSecondLocal))
                                     .Add(PushLocal(kSecondLocal)).Add(PushLocal()).Add(PushDouble(0.25))
                                     .Add(Binary(inner, 0, 5)).Add(Binary(outer, 5, 5)).Add(PopLocal(kSecondLocal))
                                     .Add(PushLocal(kSecondLocal)).Add(Ret())});
                cases.push_back({"the value accumulated from an argument into another local",
                                 Program()
                                     .Add(Arg(0)).Add(PopLocal())
                                     .Add(PushLocal()).Add(ScopeArg(0)).Add(PushInt(INT32_MAX))
                                     .Add(Binary(inner, 2, 5)).Add(Binary(outer, 5, 5)).Add(PopLocal(kSecondLocal))
                                     .Add(PushLocal(kSecondLocal)).Add(Ret())});
            }
        }
        for (int cmp = LT; cmp <= GT; ++cmp) {
            for (uint32_t branch : {23u, 24u}) {
                // Returns 1 when the branch is taken, else 2.
                Program local;
                local.Add(Arg(0)).Add(PopLocal()).Add(PushLocal()).Add(PushImmediate(2)).Add(Binary(21, 2, 5, cmp));
                local.Branch(branch, 8).Add(Int(2)).Add(Ret()).Add(Int(1)).Add(Ret());
                cases.push_back({"local compared with a constant, then a branch", local, true});

                Program argument;
                argument.Add(ScopeArg(0)).Add(PushDouble(2.5)).Add(Binary(21, 0, 5, cmp));
                argument.Branch(branch, 6).Add(Int(2)).Add(Ret()).Add(Int(1)).Add(Ret());
                cases.push_back({"argument compared with a double, then a branch", argument, true});

                Program variables;
                variables.Add(Arg(0)).Add(Int(2)).Add(Binary(21, 5, 5, cmp));
                variables.Branch(branch, 6).Add(Int(2)).Add(Ret()).Add(Int(1)).Add(Ret());
                cases.push_back({"two variables compared, then a branch", variables, true});

                // The comparison's own record, its truth pushed.
                Program pushed;
                pushed.Add(Arg(0)).Add(PopLocal()).Add(PushLocal()).Add(PushDouble(2.5)).Add(Binary(21, 0, 5, cmp));
                pushed.Add(ConvIV()).Add(Ret());
                cases.push_back({"local compared with a double, the truth returned", pushed, true});
            }
        }
        // while (x < 10) x += 1; the step goes straight into the test.
        Program loop;
        loop.Add(Arg(0)).Add(PopLocal());
        loop.Add(PushLocal()).Add(PushInt(10)).Add(Binary(21, 2, 5, LT)).Branch(24, 11);
        loop.Add(PushLocal()).Add(PushImmediate(1)).Add(Binary(12, 2, 5)).Add(PopLocal()).Branch(22, 2);
        loop.Add(PushLocal()).Add(Ret());
        cases.push_back({"a counting loop", loop});
        cases.push_back({"local to an integer",
                         Program().Add(Arg(0)).Add(PopLocal()).Add(PushLocal()).Add(ConvVI()).Add(ConvIV()).Add(Ret())});
        cases.push_back({"argument to an integer", Program().Add(ScopeArg(0)).Add(ConvVI()).Add(ConvIV()).Add(Ret())});
        cases.push_back({"argument returned", Program().Add(ScopeArg(0)).Add(Ret())});
        cases.push_back({"local returned", Program().Add(Arg(0)).Add(PopLocal()).Add(PushLocal()).Add(Ret())});
        // a[x] = 5 and a[x] read back, the index x a local or an argument.
        for (bool local : {true, false}) {
            const Emit index = local ? PushLocal() : ScopeArg(0);
            Program p;
            p.Add(Arg(0)).Add(PopLocal()).Add(Int(5)).Add(index).Add(ConvVI()).Add(PopElement(kSecondLocal));
            p.Add(index).Add(ConvVI()).Add(PushElement(kSecondLocal)).Add(Ret());
            cases.push_back({local ? "local array at a local index" : "local array at an argument index", p});
            // a[8] = 0 makes the array; then a[x] = x, the value pushed from
            // a local, and a[x] read back.
            Program stored;
            stored.Add(Arg(0)).Add(PopLocal()).Add(Int(0)).Add(PushImmediate(8)).Add(PopElement(kSecondLocal));
            stored.Add(PushLocal()).Add(index).Add(ConvVI()).Add(PopElement(kSecondLocal));
            stored.Add(index).Add(ConvVI()).Add(PushElement(kSecondLocal)).Add(Ret());
            cases.push_back({local ? "a local stored at a local index" : "a local stored at an argument index", stored});
            for (uint32_t op : {12u, 13u, 8u}) {
                // x = x op a[x] with a[x] = 5, the index x a local or an argument.
                Program sum;
                sum.Add(Arg(0)).Add(PopLocal()).Add(Int(5)).Add(index).Add(ConvVI()).Add(PopElement(kSecondLocal));
                sum.Add(PushLocal()).Add(index).Add(ConvVI()).Add(PushElement(kSecondLocal)).Add(Binary(op, 5, 5));
                sum.Add(PopLocal()).Add(PushLocal()).Add(Ret());
                cases.push_back({local ? "an element at a local index accumulated" : "an element at an argument index accumulated",
                                 sum});
            }
        }
        for (uint32_t op : {12u, 13u, 8u}) {
            // s = s op a[0] with the value in a[0] and s = 0.
            Program sum;
            sum.Add(Arg(0)).Add(PushImmediate(0)).Add(PopElement(kSecondLocal)).Add(Int(0)).Add(PopLocal());
            sum.Add(PushLocal()).Add(PushLocal()).Add(ConvVI()).Add(PushElement(kSecondLocal)).Add(Binary(op, 5, 5));
            sum.Add(PopLocal()).Add(PushLocal()).Add(Ret());
            cases.push_back({"the value as an element accumulated", sum});
        }

        // Each program also runs as script 0, called with the value.
        TestCode caller(Asm().Arg(0).CallScript(0, 1).Ret(), "caller", 1);
        for (const Case& c : cases) {
            TestCode plain(c.program.Build(false), "plain", 1, 2);
            TestCode padded(c.program.Build(true), "padded", 1, 2);
            std::vector<RValue> values = c.compares ? ComparedValues() : Values();
            for (const RValue& value : values) {
                // The caller keeps its arguments: each run gets the same one.
                const std::string fused = Outcome([&] { return Run(plain, {value}); });
                const std::string stepwise = Outcome([&] { return Run(padded, {value}); });
                EXPECT_EQ(fused, stepwise) << c.name << " with " << Show(value);
                Script(0, plain, "plain");
                const std::string fusedCalled = Outcome([&] { return Run(caller, {value}); });
                Script(0, padded, "padded");
                const std::string stepwiseCalled = Outcome([&] { return Run(caller, {value}); });
                EXPECT_EQ(fusedCalled, stepwiseCalled) << c.name << " called with " << Show(value);
            }
            for (RValue& v : values) RELEASE_RValue(&v);
        }
    });
}

// Built-ins for the call records. loop_result answers a value of the kind
// its argument picks (0 number, 1 the shared text, 2 bool, 3 undefined, 4
// unset); loop_refuse raises an error; loop_second names the kind of its
// second argument; loop_nested runs script 0, whose locals are its own.
RefString* g_loopText = nullptr;
void LoopResult(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    switch (int(args[0].val)) {
    case 0: SetReal(&result, 5); break;
    case 1:
        ++g_loopText->m_refCount;
        result.pRefString = g_loopText;
        result.flags = 0;
        result.kind = VALUE_STRING;
        break;
    case 2: SetBool(&result, true); break;
    case 3: break;
    default: result.kind = VALUE_UNSET; break;
    }
}
void LoopRefuse(RValue&, CInstance*, CInstance*, int, RValue*) { QXError("loop_refuse :: refused"); }
void LoopSecond(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    result.pRefString = RefString_Create(KindName(&args[1]));
    result.flags = 0;
    result.kind = VALUE_STRING;
}
void LoopNested(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    VM::Exec(Script_Data(0)->GetCode(), nullptr, nullptr, &result, nullptr, 0, nullptr, 0, nullptr);
}

// A built-in call reads its arguments in place and its result takes their
// place; a dropped result goes in the same record. Each program also runs
// with the call and its popnull apart, and must give the same outcome.
TEST_F(ReleaseLoopTest, BuiltinCallsAndDroppedResults)
{
    RunOnScriptThread([&] {
        Function_Add("loop_result", LoopResult, 1, true);
        Function_Add("loop_refuse", LoopRefuse, 0, true);
        Function_Add("loop_second", LoopSecond, 2, true);
        Function_Add("loop_nested", LoopNested, 0, true);
        Function_Add("loop_throw", F_JSThrow, 1, true);
        const int result = Function_Find("loop_result"), refuse = Function_Find("loop_refuse");
        const int thrower = Function_Find("loop_throw");
        const int second = Function_Find("loop_second"), nested = Function_Find("loop_nested");
        auto call = [](int index, int argc) -> Emit { return [=](Asm& a) { a.Call(index, argc); }; };
        const Emit drop = [](Asm& a) { a.PopNull(); };
        RValue text = Str("shared");
        g_loopText = text.pRefString;

        // The nested script fills locals of its own, more than the caller
        // has, under the caller's slot numbers.
        Asm inner;
        for (int i = 0; i < 12; ++i) inner.Int(100 + i).PopLocal(kLocalSlot + i);
        inner.Int(0).Ret();
        TestCode nestedCode(inner, "nested", 0, 12);
        Script(0, nestedCode, "nested");

        struct Case {
            const char* name;
            int selector;
            Program program;
            std::string expected;
        };
        std::vector<Case> cases;
        const char* kinds[] = {"real 5", "string shared", "bool true", "undefined", "unset"};
        for (int k = 0; k < 5; ++k) {
            cases.push_back({"result dropped", k, Program().Add(Arg(0)).Add(call(result, 1)).Add(drop).Add(Int(1)).Add(Ret()),
                             k == 4 ? "error: DoPopNull : Could not find variable" : "real 1"});
            cases.push_back({"result returned", k, Program().Add(Arg(0)).Add(call(result, 1)).Add(Ret()), kinds[k]});
        }
        cases.push_back({"a built-in's error, its result to be dropped", 0,
                         Program().Add(call(refuse, 0)).Add(drop).Add(Int(1)).Add(Ret()), "error: loop_refuse :: refused"});
        cases.push_back({"a value thrown through a built-in, its result to be dropped", 6,
                         Program().Add(Arg(0)).Add(call(thrower, 1)).Add(drop).Add(Int(1)).Add(Ret()),
                         "error: Unable to find a handler for exception 6"});
        cases.push_back({"an argument left out reads undefined", 0,
                         Program().Add(Int(1)).Add(call(second, 1)).Add(Ret()), "string undefined"});
        // x = 3, y = 4 (their cells found before the call); the nested
        // script's locals change nothing here: x + y, then x + 1 in place.
        cases.push_back({"locals read and written across a built-in that runs a script", 0,
                         Program()
                             .Add(Int(3)).Add(PopLocal()).Add(Int(4)).Add(PopLocal(kSecondLocal))
                             .Add(PushLocal()).Add(PushLocal(kSecondLocal)).Add(Binary(12, 5, 5)).Add(drop)
                             .Add(call(nested, 0)).Add(drop)
                             .Add(PushLocal()).Add(PushImmediate(1)).Add(Binary(12, 2, 5)).Add(PopLocal())
                             .Add(PushLocal()).Add(PushLocal(kSecondLocal)).Add(Binary(12, 5, 5)).Add(Ret()),
                         "real 8"});

        for (const Case& c : cases) {
            TestCode plain(c.program.Build(false), "plain", 1, 2);
            TestCode padded(c.program.Build(true), "padded", 1, 2);
            for (TestCode* code : {&plain, &padded}) {
                SCOPED_TRACE(std::string(c.name) + (code == &plain ? "" : ", apart") + " with " + std::to_string(c.selector));
                // An error is matched by its message: a thrown one says more.
                const std::string got = Outcome([&] { return Run(*code, {Num(c.selector)}); });
                if (c.expected.rfind("error: ", 0) == 0)
                    EXPECT_NE(got.find(c.expected.substr(7)), std::string::npos) << got;
                else
                    EXPECT_EQ(got, c.expected);
                EXPECT_EQ(g_loopText->m_refCount, 1) << "the result's reference was released";
                EXPECT_EQ(pFunction, nullptr);
            }
        }
        TestCode refusing(Asm().Call(refuse, 0).PopNull().Ret(), "refusing");
        EXPECT_EQ(RunFailing(refusing).script, "refusing") << "the error names the running code";
        RELEASE_RValue(&text);
        g_loopText = nullptr;
    });
}

// loop_pick(which, a, b): a copy of a (which 0) or of b; a negative which
// is refused. Its direct form does the same for numbers and text and
// leaves anything else to the routine, which counts its runs.
int g_pickRoutineRuns = 0;
void LoopPick(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    ++g_pickRoutineRuns;
    if (args[0].val < 0) QXError("loop_pick :: negative");
    ASSIGN_RValue(&result, &args[args[0].val == 0 ? 1 : 2]);
}
bool LoopPickDirect(RValue& result, const RValue* which, const RValue* a, const RValue* b, const RValue*)
{
    if (which->kind != VALUE_REAL || which->val < 0) return false;
    const RValue& picked = which->val == 0 ? *a : *b;
    if (picked.kind == VALUE_STRING)
        ++picked.pRefString->m_refCount;
    else if (picked.kind != VALUE_REAL && picked.kind != VALUE_BOOL && picked.kind != VALUE_INT32)
        return false;
    result = picked;
    return true;
}
void LoopPickLast(RValue& result, CInstance*, CInstance*, int, RValue* args) { ASSIGN_RValue(&result, &args[2]); }

// A built-in with a direct form gives what its routine gives, whether its
// arguments are pushed locals read in place, values on the stack or the
// routine's own, and whether its result is used or dropped; a call the
// direct form declines is the routine's, errors included. Replacing the
// routine drops the direct form, also at a call that has run before.
TEST_F(ReleaseLoopTest, DirectFormsOfBuiltins)
{
    RunOnScriptThread([&] {
        Function_Add("loop_pick", LoopPick, 3, true);
        Function_SetDirect("loop_pick", LoopPickDirect);
        const int pick = Function_Find("loop_pick");
        const int third = kLocalSlot + 2;
        // which, a and b arrive as arguments 0-2 and are kept in locals.
        auto program = [&](bool drop) {
            Program p;
            p.Add(Arg(1)).Add(PopLocal(kSecondLocal)).Add(Arg(2)).Add(PopLocal(third)).Add(Arg(0)).Add(PopLocal());
            p.Add(PushLocal(third)).Add(PushLocal(kSecondLocal)).Add(PushLocal());
            p.Add([=](Asm& a) { a.Call(pick, 3); });
            if (drop) p.Add([](Asm& a) { a.PopNull(); }).Add(Int(1));
            return p.Add(Ret());
        };
        RValue other = Str("other");
        std::vector<RValue> values = Values();
        // Fresh code for each run: a fused run that meets a kind its direct
        // form declines gives up being fused for good.
        for (bool drop : {false, true}) {
            for (double which : {0.0, 1.0, -1.0}) {
                for (const RValue& a : values) {
                    for (const RValue& b : {other, Num(9)}) {
                        const std::string expected = which < 0 ? "error: loop_pick :: negative"
                                                     : drop  ? "real 1"
                                                             : Show(which == 0 ? a : b);
                        TestCode fused(program(drop).Build(false), "fused", 3, 3);
                        TestCode apart(program(drop).Build(true), "apart", 3, 3);
                        for (TestCode* code : {&fused, &apart}) {
                            SCOPED_TRACE(std::string(code == &fused ? "fused" : "apart") + (drop ? ", dropped" : "") +
                                         ", which " + std::to_string(which) + ", a " + Show(a) + ", b " + Show(b));
                            g_pickRoutineRuns = 0;
                            const int32_t references = other.pRefString->m_refCount;
                            const std::string got = Outcome([&] { return Run(*code, {Num(which), a, b}); });
                            if (expected.rfind("error: ", 0) == 0)
                                EXPECT_NE(got.find(expected.substr(7)), std::string::npos) << got;
                            else
                                EXPECT_EQ(got, expected);
                            const uint32_t kind = (which == 0 ? a : b).kind;
                            const bool direct = which >= 0 && (kind == VALUE_REAL || kind == VALUE_BOOL ||
                                                               kind == VALUE_INT32 || kind == VALUE_STRING);
                            EXPECT_EQ(g_pickRoutineRuns, direct ? 0 : 1);
                            // (An error leaves the locals to the collector.)
                            if (which >= 0) { EXPECT_EQ(other.pRefString->m_refCount, references); }
                            EXPECT_EQ(pFunction, nullptr);
                        }
                    }
                }
            }
        }
        // y = y + loop_pick(which, a, b): a number y grows in place by a
        // number result; anything else gives what the add's own record gives.
        const int fourth = kLocalSlot + 3;
        auto added = [&] {
            Program p;
            p.Add(Arg(1)).Add(PopLocal(kSecondLocal)).Add(Arg(2)).Add(PopLocal(third)).Add(Arg(0)).Add(PopLocal());
            p.Add(Arg(3)).Add(PopLocal(fourth));
            p.Add(PushLocal(fourth)).Add(PushLocal(third)).Add(PushLocal(kSecondLocal)).Add(PushLocal());
            p.Add([=](Asm& a) { a.Call(pick, 3); }).Add(Binary(12, 5, 5)).Add(PopLocal(fourth));
            return p.Add(PushLocal(fourth)).Add(Ret());
        };
        std::vector<RValue> sums = {Num(1.5), Int32(2), Str("y"), Undef()};
        for (double which : {0.0, -1.0}) {
            for (const RValue& a : values) {
                for (const RValue& y : sums) {
                    SCOPED_TRACE("added, which " + std::to_string(which) + ", a " + Show(a) + ", y " + Show(y));
                    TestCode fused(added().Build(false), "fused", 4, 4);
                    TestCode apart(added().Build(true), "apart", 4, 4);
                    g_pickRoutineRuns = 0;
                    const std::string byFused = Outcome([&] { return Run(fused, {Num(which), a, other, y}); });
                    const int fusedRuns = g_pickRoutineRuns;
                    g_pickRoutineRuns = 0;
                    const std::string byRecords = Outcome([&] { return Run(apart, {Num(which), a, other, y}); });
                    EXPECT_EQ(byFused, byRecords);
                    EXPECT_EQ(fusedRuns, g_pickRoutineRuns);
                    if (which == 0 && y.kind == VALUE_REAL && a.kind == VALUE_REAL) {
                        EXPECT_EQ(byFused, Show(Num(y.val + a.val)));
                    }
                }
            }
        }
        for (RValue& v : sums) RELEASE_RValue(&v);
        TestCode once(program(false).Build(false), "once", 3, 3);
        EXPECT_EQ(Show(Run(once, {Num(0), Num(4), other})), "real 4");
        Function_Replace("loop_pick", LoopPickLast);
        EXPECT_EQ(Show(Run(once, {Num(0), Num(4), other})), "string other");
        // A function taking any number has a direct form only for the count it is given.
        Function_Add("loop_any", LoopPick, -1, true);
        const int any = Function_Find("loop_any");
        Function_SetDirect("loop_any", LoopPickDirect);
        EXPECT_EQ(g_pFunctions[any].f_direct, nullptr);
        Function_SetDirect("loop_any", LoopPickDirect, 3);
        for (int argc : {3, 4}) {
            Asm a;
            for (int i = argc - 1; i >= 0; --i) a.Arg(i);
            TestCode code(a.Call(any, argc).Ret(), "any", 4);
            g_pickRoutineRuns = 0;
            EXPECT_EQ(Show(Run(code, {Num(0), Num(4), Num(5), Num(6)})), "real 4");
            EXPECT_EQ(g_pickRoutineRuns, argc == 3 ? 0 : 1) << argc << " arguments";
        }
        for (RValue& v : values) RELEASE_RValue(&v);
        RELEASE_RValue(&other);
    });
}

// A local holding an array or a struct is pushed as the general push of a
// variable pushes it: the same references under copy-on-write and on.
TEST_F(ReleaseLoopTest, LocalArraysPushedAsTheVariablePushDoes)
{
    RunOnScriptThread([&] {
        Function_Add("loop_references", [](RValue& result, CInstance*, CInstance*, int, RValue* args) {
            SetReal(&result, args[0].Kind() == VALUE_ARRAY ? args[0].pRefArray->m_refCount : -1);
        }, 1, true);
        const int references = Function_Find("loop_references");
        // The local's own record, and the general variable push of it.
        auto viaRecord = [&] { return Asm().Arg(0).PopLocal().PushLocal().Call(references, 1).Ret(); };
        auto viaGeneral = [&] {
            return Asm().Arg(0).PopLocal()
                .Word(kOperandFlag | Op(0, 5, 0, -7)).Word(uint32_t(kLocalSlot) | kNoIndex | kKindInWord)
                .Call(references, 1).Ret();
        };
        const bool savedCopyOnWrite = fCopyOnWriteEnabled;
        for (bool copyOnWrite : {false, true}) {
            fCopyOnWriteEnabled = copyOnWrite;
            RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
            RValue value;
            value.pRefArray = array;
            value.flags = 0;
            value.kind = VALUE_ARRAY;
            const int32_t before = array->m_refCount;
            TestCode record(viaRecord(), "record", 1, 1), general(viaGeneral(), "general", 1, 1);
            const std::string byRecord = Outcome([&] { return Run(record, {value}); });
            EXPECT_EQ(array->m_refCount, before) << "copy-on-write " << copyOnWrite;
            const std::string byGeneral = Outcome([&] { return Run(general, {value}); });
            EXPECT_EQ(byRecord, byGeneral) << "copy-on-write " << copyOnWrite;
            EXPECT_EQ(array->m_refCount, before) << "copy-on-write " << copyOnWrite;
        }
        fCopyOnWriteEnabled = savedCopyOnWrite;
    });
}

TEST_F(ReleaseLoopTest, BranchIntoTheMiddleOfAFusedRun)
{
    RunOnScriptThread([&] {
        // y = x + 1 as one fused run; a branch lands on its "push 1" with 10
        // on the stack in place of x, so y = 11 either way in.
        for (double first : {0.0, 1.0}) {
            Program p;
            p.Add(Int(4)).Add(PopLocal());                       // x = 4
            p.Add(Arg(0)).Add(Int(0)).Add(Binary(21, 5, 5, EQ));
            p.Branch(23, 8);                                     // argument 0 == 0: the fused way
            p.Add(Int(10));
            p.Branch(22, 9);                                     // into the run
            p.Add(PushLocal());                                  // 8: pushlocal x
            p.Add(PushImmediate(1)).Add(Binary(12, 2, 5)).Add(PopLocal(kSecondLocal));  // 9: push 1; add; pop y
            p.Add(PushLocal(kSecondLocal)).Add(Ret());
            TestCode code(p.Build(false), "middle", 1, 2);
            EXPECT_EQ(Show(Run(code, {Num(first)})), first == 0 ? "real 5" : "real 11");
        }
    });
}

TEST_F(ReleaseLoopTest, LocalsReadAgainAfterARecursiveCall)
{
    RunOnScriptThread([&] {
        // x = n; when x > 0, call self(x - 1) and add its result to x, so
        // every frame reads its own x before and after the call: n(n+1)/2.
        Program p;
        p.Add(Arg(0)).Add(PopLocal());
        p.Add(PushLocal()).Add(PushImmediate(0)).Add(Binary(21, 2, 5, GT));
        p.Branch(24, 13);
        p.Add(PushLocal()).Add(PushImmediate(1)).Add(Binary(13, 2, 5));
        p.Add([](Asm& a) { a.CallScript(0, 1); });
        p.Add(PushLocal()).Add(Binary(12, 5, 5)).Add(PopLocal());
        p.Add(PushLocal()).Add(Ret());  // 13
        TestCode code(p.Build(false), "sum", 1, 1);
        Script(0, code, "sum");
        EXPECT_EQ(Show(Run(code, {Num(30)})), "real 465");
    });
}

TEST_F(ReleaseLoopTest, ResultOfAScriptCalledWithoutArguments)
{
    RunOnScriptThread([&] {
        // The result goes where the callee's frame began; the caller then
        // adds 1 to it and returns the sum.
        struct Case {
            const char* name;
            Asm callee;
            const char* expected;
        };
        const Case cases[] = {
            {"a local returned", Asm().Number(3).PopLocal(kLocalSlot).PushLocal(kLocalSlot).Ret(), "real 4"},
            {"a sum returned", Asm().Number(2).Number(3).Word(Op(12, 5, 5)).Ret(), "real 6"},
        };
        TestCode caller(Asm().CallScript(0, 0).Number(1).Word(Op(12, 5, 5)).Ret(), "caller");
        for (const Case& c : cases) {
            TestCode callee(c.callee, "callee", 0, 1);
            Script(0, callee, "callee");
            EXPECT_EQ(Show(Run(caller)), c.expected) << c.name;
        }
    });
}

TEST_F(ReleaseLoopTest, ACallSiteFollowsItsScriptThroughEachKindOfCallee)
{
    RunOnScriptThread([&] {
        // One call site, its script replaced between runs by callees that
        // need locals, need none, or need more arguments than it passes;
        // each run must give what a call site never run before gives.
        TestCode noLocals(Asm().Arg(0).Number(1).Add().Ret(), "plus one", 1);
        TestCode withLocals(Asm().Arg(0).PopLocal(kLocalSlot).PushLocal(kLocalSlot).PushLocal(kLocalSlot).Add().Ret(),
                            "twice", 1, 1);
        TestCode moreArguments(Asm().Arg(1).Ret(), "second", 2);
        struct Step {
            TestCode* callee;
            const char* expected;  // null: as a fresh call site gives
        };
        const Step steps[] = {{&noLocals, "real 21"}, {&withLocals, "real 40"}, {&moreArguments, nullptr},
                              {&noLocals, "real 21"}, {&withLocals, "real 40"}, {&withLocals, "real 40"}};
        TestCode caller(Asm().Arg(0).CallScript(0, 1).Ret(), "caller", 1);
        for (const Step& step : steps) {
            Script(0, *step.callee, "callee");
            const std::string seen = Outcome([&] { return Run(caller, {Num(20)}); });
            TestCode fresh(Asm().Arg(0).CallScript(0, 1).Ret(), "fresh caller", 1);
            const std::string first = Outcome([&] { return Run(fresh, {Num(20)}); });
            EXPECT_EQ(seen, first) << step.callee->code()->m_pName;
            if (step.expected) {
                EXPECT_EQ(seen, step.expected) << step.callee->code()->m_pName;
            }
        }
    });
}

// a[i] = i for i below n (each write one past the end), then the sum.
Asm FillAndSum(int n, int arraySlot)
{
    Asm a;
    for (int i = 0; i < n; ++i) {
        a.Int(i).PushI(int16_t(i));
        a.Word(kOperandFlag | Op(5, 5, 5, -7)).Word(uint32_t(arraySlot) | kKindInWord);  // pop.v.v local.a[]
    }
    a.Number(0);
    for (int i = 0; i < n; ++i) {
        a.PushI(int16_t(i));
        a.Word(kOperandFlag | Op(0, 5, 0, -7)).Word(uint32_t(arraySlot) | kKindInWord);  // push.v local.a[]
        a.Add();
    }
    return a;
}

TEST_F(ReleaseLoopTest, LocalArrayElementsWrittenAndReadInPlace)
{
    RunOnScriptThread([&] {
        Asm a = FillAndSum(40, kLocalSlot);
        a.Ret();
        TestCode code(a, "fill", 0, 1);
        EXPECT_EQ(Show(Run(code)), "real 780");

        // Writing past the end clears the elements between; reading past
        // it is the general error.
        Asm gap;
        gap.Int(1).PushI(0).Word(kOperandFlag | Op(5, 5, 5, -7)).Word(uint32_t(kLocalSlot) | kKindInWord);
        gap.Int(9).PushI(5).Word(kOperandFlag | Op(5, 5, 5, -7)).Word(uint32_t(kLocalSlot) | kKindInWord);
        gap.PushI(3).Word(kOperandFlag | Op(0, 5, 0, -7)).Word(uint32_t(kLocalSlot) | kKindInWord);
        gap.PushI(5).Word(kOperandFlag | Op(0, 5, 0, -7)).Word(uint32_t(kLocalSlot) | kKindInWord);
        gap.Add().Ret();
        TestCode gaps(gap, "gap", 0, 1);
        EXPECT_EQ(Show(Run(gaps)), "real 9");

        Asm past;
        past.Int(1).PushI(0).Word(kOperandFlag | Op(5, 5, 5, -7)).Word(uint32_t(kLocalSlot) | kKindInWord);
        past.PushI(1).Word(kOperandFlag | Op(0, 5, 0, -7)).Word(uint32_t(kLocalSlot) | kKindInWord).Ret();
        TestCode reading(past, "past", 0, 1);
        EXPECT_NE(RunFailing(reading).message.find("out of range"), std::string::npos);

        // An immutable array refuses the write whether or not it has room.
        QXObjectBase* locals = QXAllocLocalStackNew(1);
        RValue* cell = locals->InternalGetQXVar(kLocalSlot);
        Asm write;
        write.Int(5).PushI(0).Word(kOperandFlag | Op(5, 5, 5, -7)).Word(uint32_t(kLocalSlot) | kKindInWord);
        write.PushI(0).Word(kOperandFlag | Op(0, 5, 0, -7)).Word(uint32_t(kLocalSlot) | kKindInWord).Ret();
        TestCode writing(write, "write", 0, 1);
        RValue first = Undef();
        VM::Exec(writing.code(), nullptr, nullptr, &first, locals, 0, nullptr, 0, nullptr);
        EXPECT_EQ(Show(first), "real 5");
        ASSERT_EQ(cell->Kind(), uint32_t(VALUE_ARRAY));
        cell->pRefArray->m_flags |= ARRAY_FLAG_IMMUTABLE;
        SetReal(&cell->pRefArray->m_pItems[0], 3);
        try {
            RValue again = Undef();
            VM::Exec(writing.code(), nullptr, nullptr, &again, locals, 0, nullptr, 0, nullptr);
            RELEASE_RValue(&again);
            ADD_FAILURE() << "the write was not refused";
        } catch (const QXQBLException& e) {
            ASSERT_NE(e.Error(), nullptr);
            EXPECT_NE(e.Error()->message.find("immutable"), std::string::npos) << e.Error()->message;
        }
        EXPECT_EQ(cell->pRefArray->m_pItems[0].val, 3);
        QXObjectBase::Free(locals, false);
    });
}

// A global object of a few variables in place of the game's for a test's
// length.
class TestGlobals {
public:
    TestGlobals() : m_saved(pGlobal), m_savedCount(g_VarGlobalCount)
    {
        g_VarGlobalCount = 4;
        CreateGlobalObject();
    }
    ~TestGlobals()
    {
        QXObjectBase::Free(pGlobal, false);
        pGlobal = m_saved;
        g_VarGlobalCount = m_savedCount;
    }
    TestGlobals(const TestGlobals&) = delete;
    TestGlobals& operator=(const TestGlobals&) = delete;

private:
    QXObjectBase* m_saved;
    int32_t m_savedCount;
};

constexpr int kGlobalSlot = 100002;
void PushGlobal(Asm& a, int slot) { a.Word(kOperandFlag | Op(2, 5, 0, -5)).Word(uint32_t(slot) | kNoIndex | kKindInWord); }
void PopGlobal(Asm& a, int slot) { a.Word(kOperandFlag | Op(5, 5, 5, -5)).Word(uint32_t(slot) | kNoIndex | kKindInWord); }

TEST_F(ReleaseLoopTest, GlobalsKeepTheirPropertyFlags)
{
    RunOnScriptThread([&] {
        TestGlobals globals;
        ASSERT_NE(pGlobal, nullptr);
        Asm a;
        a.Int(2);
        PopGlobal(a, kGlobalSlot);  // first store: the cell takes the default flags
        PushGlobal(a, kGlobalSlot);
        a.Int(3).Add();
        PopGlobal(a, kGlobalSlot);  // later stores keep them, the sum's too
        PushGlobal(a, kGlobalSlot);
        a.Ret();
        TestCode code(a, "globals");
        EXPECT_EQ(Show(Run(code)), "real 5");
        const RValue* cell = pGlobal->InternalReadQXVar(kGlobalSlot);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->flags, ERV_ENUMERABLE | ERV_CONFIGURABLE | ERV_WRITABLE);
    });
}

// g = x op 5 stored by one record, from a global that held the value
// before (a string released by the store), and x op 5 over a global that
// holds it: as the arithmetic and the pop give it one after the other.
TEST_F(ReleaseLoopTest, ArithmeticStoredIntoAGlobal)
{
    RunOnScriptThread([&] {
        TestGlobals globals;
        const Emit pushGlobal = [](Asm& a) { PushGlobal(a, kGlobalSlot); };
        const Emit popGlobal = [](Asm& a) { PopGlobal(a, kGlobalSlot); };
        for (uint32_t op : {12u, 13u, 8u}) {
            const std::vector<std::pair<const char*, Program>> cases = {
                {"numbers over the value",
                 Program().Add(Arg(0)).Add(popGlobal).Add(Int(2)).Add(Int(5)).Add(Binary(op, 5, 5)).Add(popGlobal)
                     .Add(pushGlobal).Add(Ret())},
                {"the value op 5",
                 Program().Add(Arg(0)).Add(Int(5)).Add(Binary(op, 5, 5)).Add(popGlobal).Add(pushGlobal).Add(Ret())},
                {"the value op an int over the value",
                 Program().Add(Arg(0)).Add(popGlobal).Add(Arg(0)).Add(PushInt(5)).Add(Binary(op, 2, 5)).Add(popGlobal)
                     .Add(pushGlobal).Add(Ret())},
            };
            for (const auto& [name, program] : cases) {
                TestCode plain(program.Build(false), "plain", 1, 2);
                TestCode padded(program.Build(true), "padded", 1, 2);
                std::vector<RValue> values = Values();
                for (const RValue& value : values) {
                    const std::string fused = Outcome([&] { return Run(plain, {value}); });
                    const std::string stepwise = Outcome([&] { return Run(padded, {value}); });
                    EXPECT_EQ(fused, stepwise) << name << " (" << op << ") with " << Show(value);
                }
                for (RValue& v : values) RELEASE_RValue(&v);
            }
        }
    });
}

// self.v = argument 0; then self.v read back (the game variable's own
// records), for every kind the variable may hold before and after.
TEST_F(ReleaseLoopTest, SelfVariablesByTheirOwnRecords)
{
    RunOnScriptThread([&] {
        const int slot = 100003;
        auto pushSelf = [](Asm& a, int s) { a.Word(kOperandFlag | Op(0, 5, 0, -1)).Word(uint32_t(s) | kNoIndex | kKindInWord); };
        auto popSelf = [](Asm& a, int s) { a.Word(kOperandFlag | Op(5, 5, 5, -1)).Word(uint32_t(s) | kNoIndex | kKindInWord); };
        Asm a;
        a.Arg(0);
        popSelf(a, slot);
        pushSelf(a, slot);
        a.Ret();
        TestCode code(a, "self_variable");
        Asm reading;
        pushSelf(reading, slot);
        reading.Ret();
        TestCode readOnly(reading, "self_read");

        QXObjectBase* self = QXObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT);
        auto run = [&](TestCode& c, RValue arg) {
            RValue result;
            result.v64 = 0;
            result.flags = 0;
            result.kind = VALUE_UNSET;
            VM::Exec(c.code(), self, self, &result, nullptr, 1, &arg, 0, nullptr);
            return result;
        };

        EXPECT_EQ(Outcome([&] { return run(readOnly, Undef()); }),
                  "error: Variable <unknown_object>.<unknown variable>(100003, -2147483648) not set before reading it.");
        std::vector<RValue> values = Values();
        values.push_back(Num(1));
        for (const RValue& before : values) {
            for (const RValue& value : values) {
                SCOPED_TRACE(Show(before) + " then " + Show(value));
                EXPECT_EQ(Outcome([&] { return run(code, before); }), Show(before));
                EXPECT_EQ(Outcome([&] { return run(code, value); }), Show(value));
                const RValue* cell = self->InternalReadQXVar(slot);
                ASSERT_NE(cell, nullptr);
                EXPECT_EQ(Show(*cell), Show(value));
                if (cell->Kind() == VALUE_STRING) { EXPECT_EQ(cell->pRefString->m_refCount, 2) << "the variable's and the test's"; }
            }
        }
        for (RValue& v : values) RELEASE_RValue(&v);
        QXObjectBase::Free(self, false);
    });
}

} // namespace
} // namespace vmtest
