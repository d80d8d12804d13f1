// The interpreter loop: what the outermost code returns, branches, locals,
// argument areas, and a value stack that grows under deep recursion.
#include "InterpreterFixture.h"

#include <bit>

#include "core/MemoryManager.h"
#include "core/ObjectBase.h"
#include "vm/CallStack.h"

namespace vmtest {
namespace {

using InterpreterTest = VmTest;

// Doubles whose bits, stacked one over the other, look like a 16-byte string
// value: the lower one gives its kind word, the upper one its pointer.
const double kStringKindBits = std::bit_cast<double>(uint64_t(VALUE_STRING) << 32);
const double kWildPointerBits = std::bit_cast<double>(uint64_t(0x10));

TEST_F(InterpreterTest, OutermostCodeReturnsOrLeavesTheResult)
{
    RunOnScriptThread([&] {
        struct Case {
            const char* name;
            Asm code;
            std::string expected;
        };
        const Case cases[] = {
            {"ret.v", Asm().Int(7).Ret(), "real 7"},
            {"runs off its end", Asm().Int(7).PopNull(), "unset"},
            {"exit", Asm().Int(7).PopNull().Exit().Int(8).Ret(), "unset"},
            {"ret.i of a 4-byte integer", Asm().PushI(9).Ret(2), "int32 9"},
            {"ret of a double", Asm().PushD(2.0).Ret(0), "real 2"},
            {"ret of nothing (type 15)", Asm().Ret(15), "undefined"},
            // Raw numbers left on the stack whose bits read as a string
            // record with a wild pointer: no result, never that record.
            {"exit over raw numbers", Asm().PushD(kStringKindBits).PushD(kWildPointerBits).Exit(), "unset"},
            {"runs off its end over raw numbers", Asm().PushD(kStringKindBits).PushD(kWildPointerBits), "unset"},
            {"exit over a 4-byte number", Asm().PushD(kStringKindBits).PushI(16).Exit(), "unset"},
        };
        for (const Case& c : cases) {
            TestCode code(c.code, "outer");
            RValue r = Run(code);
            EXPECT_EQ(Show(r), c.expected) << c.name;
            RELEASE_RValue(&r);
        }
    });
}

TEST_F(InterpreterTest, BranchesJumpByWordsFromTheirOwnPosition)
{
    RunOnScriptThread([&] {
        // Picks 1 when argument0 < argument1, else 2; the join is past the code
        // end when the branch goes there.
        Asm a;
        a.Arg(0).Arg(1).Compare(LT);
        const size_t bf = a.Here();
        a.BF(0).Int(1).Ret();
        a.Patch(bf, a.Here());
        a.Int(2).Ret();
        TestCode pick(a, "pick", 2);
        struct Case {
            double x, y;
            const char* expected;
        } cases[] = {{1, 2, "real 1"}, {2, 1, "real 2"}, {3, 3, "real 2"}};
        for (const auto& c : cases) EXPECT_EQ(Show(Run(pick, {Num(c.x), Num(c.y)})), c.expected) << c.x << " " << c.y;

        // A loop counting a local down with a backward branch-if-true.
        Asm loop;
        loop.Number(5).PopLocal();
        const size_t top = loop.Here();
        loop.PushLocal().Number(1).Sub().PopLocal().PushLocal().Number(0).Compare(GT).BT(top).PushLocal().Ret();
        TestCode counting(loop, "count", 0, 1);
        EXPECT_EQ(Show(Run(counting)), "real 0");

        // A branch to the position just past the last instruction ends the code.
        Asm skip;
        skip.B(0).Int(2).Ret();
        skip.Patch(0, skip.Here());
        TestCode skipping(skip, "skip");
        EXPECT_EQ(Show(Run(skipping)), "unset");
    });
}

TEST_F(InterpreterTest, BranchIntoAnOperandIsReported)
{
    RunOnScriptThread([&] {
        Asm a;
        a.Word(Op(22) | 2u).PushD(1.0).Ret();  // onto the double's first operand word
        TestCode code(a, "bad_branch");
        EXPECT_EQ(RunFailing(code).message, "Invalid branch target 8");
    });
}

TEST_F(InterpreterTest, ArgumentsBeyondThoseGivenAreUndefined)
{
    RunOnScriptThread([&] {
        TestCode second(Asm().Arg(1).Ret(), "second", 3);
        EXPECT_EQ(Show(Run(second, {Num(5)})), "undefined");
        TestCode first(Asm().Arg(0).Ret(), "first", 3);
        EXPECT_EQ(Show(Run(first, {Num(5)})), "real 5");
    });
}

// Records the activation's stack size and argument count when called.
int32_t g_probedStackSize = 0;
int32_t g_probedArgumentCount = 0;
void Probe(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    g_probedStackSize = pCurrentExec->stackSize;
    g_probedArgumentCount = ArgumentCount;
    SetUndefined(&result);
}

TEST_F(InterpreterTest, VeryManyArgumentsGetABlockOfTheirOwn)
{
    RunOnScriptThread([&] {
        Function_Add("probe", Probe, 0, true);
        // Seen from inside: the block the arguments start in, doubled once
        // to make room below the frame header.
        struct Case {
            int count;
            int32_t blockSize;
        } cases[] = {{959, 16384 * 2}, {1000, 17024 * 2}};
        for (const Case& c : cases) {
            std::vector<RValue> args;
            for (int i = 0; i < c.count; ++i) args.push_back(Num(i));
            TestCode code(Asm().Call(Function_Find("probe"), 0).PopNull().Arg(c.count - 1).Ret(), "many");
            RValue r = Run(code, args);
            EXPECT_EQ(Show(r), "real " + std::to_string(c.count - 1)) << c.count;
            EXPECT_EQ(g_probedStackSize, c.blockSize) << c.count;
            EXPECT_EQ(g_probedArgumentCount, c.count);
        }
        EXPECT_EQ(ArgumentCount, 0) << "the caller's count comes back";
    });
}

TEST_F(InterpreterTest, DeepRecursionGrowsTheStackKeepingValues)
{
    RunOnScriptThread([&] {
        // sum(n) = n == 0 ? 0 : n + sum(n - 1), as script 0: the pending n of
        // every frame lies on the stack while the block is moved.
        Asm a;
        a.Arg(0).Int(0).Compare(EQ);
        const size_t bf = a.Here();
        a.BF(0).Int(0).Ret();
        a.Patch(bf, a.Here());
        a.Arg(0).Arg(0).Int(1).Sub().CallScript(0, 1).Add().Ret();
        TestCode sum(a, "sum", 1);
        Script(0, sum, "sum");
        Function_Add("probe", Probe, 0, true);

        TestCode outer(Asm().Int(1000).CallScript(0, 1).Call(Function_Find("probe"), 0).PopNull().Ret(), "outer");
        RValue r = Run(outer);
        EXPECT_EQ(Show(r), "real 500500");
        EXPECT_GT(g_probedStackSize, 16384 * 4) << "the block grew";
        EXPECT_EQ(g_probedStackSize & (g_probedStackSize - 1), 0) << "doubling from 16384 bytes";
    });
}

// The running calls as native code reads them, when called.
std::string g_probedCallStack;
void ProbeCallStack(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    char* text = vmGetCallStack();
    g_probedCallStack = text ? text : "";
    MemoryManager::Free(text);
    SetUndefined(&result);
}

TEST_F(InterpreterTest, CallStackAtTheBottomOfARecursionThatMovedTheStack)
{
    RunOnScriptThread([&] {
        // down(n) = n == 0 ? probe() : down(n - 1), as script 0: the frames
        // are linked before the block they lie in is moved, and read after.
        Function_Add("probe_call_stack", ProbeCallStack, 0, true);
        Function_Add("probe", Probe, 0, true);
        Asm a;
        a.Arg(0).Int(0).Compare(EQ);
        const size_t bf = a.Here();
        a.BF(0).Call(Function_Find("probe"), 0).PopNull().Call(Function_Find("probe_call_stack"), 0).Ret();
        a.Patch(bf, a.Here());
        a.Arg(0).Int(1).Sub().CallScript(0, 1).Ret();
        TestCode down(a, "down", 1);
        Script(0, down, "down");

        constexpr int kDepth = 1000;
        TestCode outer(Asm().Int(kDepth).CallScript(0, 1).Ret(), "outer");
        g_probedCallStack.clear();
        EXPECT_EQ(Show(Run(outer)), "undefined");
        EXPECT_GT(g_probedStackSize, 16384 * 2) << "the block grew on the way down";
        // The running call, each of its kDepth callers of the same script,
        // then the outermost code.
        std::string expected;
        for (int i = 0; i <= kDepth; ++i) expected += "down:-1\n";
        expected += "outer:-1\n";
        EXPECT_EQ(g_probedCallStack, expected);
    });
}

TEST_F(InterpreterTest, LocalsAreMadePerCallUnlessGiven)
{
    RunOnScriptThread([&] {
        TestCode code(Asm().Arg(0).PopLocal().PushLocal().Ret(), "keep", 1, 1);
        EXPECT_EQ(Show(Run(code, {Num(4)})), "real 4");

        // A locals object passed in is the caller's: it survives the run.
        QXObjectBase* locals = QXAllocLocalStackNew(1);
        ASSERT_NE(locals, nullptr);
        EXPECT_STREQ(locals->m_class, "Locals");
        RValue arg = Num(6);
        RValue result = Undef();
        VM::Exec(code.code(), nullptr, nullptr, &result, locals, 1, &arg, 0, nullptr);
        EXPECT_EQ(Show(result), "real 6");
        ASSERT_NE(locals->InternalReadQXVar(kLocalSlot), nullptr);
        EXPECT_EQ(Show(*locals->InternalReadQXVar(kLocalSlot)), "real 6");
        QXObjectBase::Free(locals, false);
        EXPECT_EQ(QXAllocLocalStackNew(0), nullptr);
    });
}

} // namespace
} // namespace vmtest
