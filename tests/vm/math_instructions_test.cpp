/*
 * Runs single arithmetic, bitwise and shift handlers on a small byte stack and checks the item
 * each leaves, down to its type, and the errors it reports. Tables of binary cases go through
 * Check, which pushes both operands, builds the instruction word from their types and looks at the
 * reports before the result. Tests of reference counts, unary handlers and suppressed errors drive
 * a VmStack themselves. Two global switches, fSuppressErrors and g_StrictNumberParsing, change
 * what the handlers do and have to be set before an instruction runs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "StackFixture.h"
#include "core/Array.h"
#include "core/NumberParse.h"
#include "vm/MathInstructions.h"

using namespace stackfx;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// expect: the item left, as VmStack::Pop describes it; empty when the first
// report ends the instruction. errors: the first reports, in order.
struct BinaryCase {
    Item l, r;
    std::string expect;
    std::vector<std::string> errors = {};
    // Extra low bits for the instruction word. The right shifts use it: 0x8000 selects the shift
    // that keeps the sign.
    uint32_t low = 0;
};

class MathInstructions : public InstructionTest {
protected:
    // A row may have both a result and a report, for a handler that reports and carries on. If the
    // report was raised as an exception, Threw() is true and the result is not looked at.
    void Check(VMHandler handler, uint32_t op, const std::vector<BinaryCase>& cases)
    {
        for (const BinaryCase& c : cases) {
            SCOPED_TRACE("expecting '" + c.expect + "'" + (c.errors.empty() ? "" : " / " + c.errors[0]));
            VmStack st;
            st.Push(c.l);
            st.Push(c.r);
            // Word takes the right operand's type before the left's, the reverse of the pushing
            // order. The types must match the items, whose sizes differ: 4 bytes for an int32, 8
            // for a double, 16 for a variable.
            st.Run(handler, Word(op, c.r.type, c.l.type, c.low));
            ExpectReports(c.errors);
            if (!c.expect.empty() && !st.Threw()) {
                EXPECT_EQ(st.Pop(c.expect), c.expect);
                EXPECT_EQ(st.Depth(), 0u);
            }
        }
    }

    // The reports begin with these (a report may end the instruction, so
    // later ones depend on how errors are raised).
    void ExpectReports(const std::vector<std::string>& expected)
    {
        std::vector<std::string> got = Messages(m_log);
        if (expected.empty()) {
            EXPECT_TRUE(got.empty()) << got[0];
            return;
        }
        // Stops when reports are lacking, since the resize below would pad the list with empty
        // texts. It leaves only this helper, so Check still goes on to the result.
        ASSERT_GE(got.size(), expected.size()) << (got.empty() ? "no report" : got[0]);
        got.resize(expected.size());
        EXPECT_EQ(got, expected);
    }
};

const std::string kNotFloatX = "unable to convert string \"x\" to float";

TEST_F(MathInstructions, AddNumbersByPair)
{
    // The result takes the wider type, double above int64 above int32, and is a variable as soon
    // as one operand is. Integers wrap. An int32 keeps its sign when widened, so -1 + 2^33 gives
    // 8589934591.
    Check(DoAdd, OP_ADD,
          {
              {D(1.5), D(2.25), "double 3.75"},
              {D(1.5), I(2), "double 3.5"},
              {I(2), D(1.5), "double 3.5"},
              {L(int64_t(1) << 40), D(0.5), "double 1099511627776.5"},
              {I(2), I(3), "int32 5"},
              {I(INT32_MAX), I(1), "int32 -2147483648"},
              {I(-1), L(int64_t(1) << 33), "int64 8589934591"},
              {L(INT64_MAX), I(1), "int64 -9223372036854775808"},
              {L(5), L(6), "int64 11"},
              // Variables resolve by kind; a bool variable takes part as a number.
              {VD(2), VD(3), "var real 5"},
              {VB(true), VB(true), "var real 2"},
              {VI(2), L(5), "var int64 7"},
              {I(2), VI(3), "var int32 5"},
              {VL(-4), VD(0.5), "var real -3.5"},
          });
}

TEST_F(MathInstructions, AddNumberAndStringButNotStringAndNumber)
{
    // A string on the right is parsed to suit the number on its left, so "x" is reported as no
    // int64 beside L(1) and as no float beside D(1.5). For an int32 the parsed value is cut:
    // 4294967297 is 2^32 + 1, which leaves 1, and 1 + 1 is 2.
    Check(DoAdd, OP_ADD,
          {
              {D(1.5), S("2.5"), "double 4"},
              {I(2), S("40"), "int32 42"},
              {I(1), S("4294967297"), "int32 2"},  // low 32 bits of the int64 text
              {L(2), S("4294967296"), "int64 4294967298"},
              {VD(1), VS("0x10"), "var real 17"},
              {S("ab"), S("cd"), "string abcd"},
              {VS("ab"), S(""), "var string ab"},
              {S("2.5"), D(1.5), "", {"DoAdd :: Execution Error"}},
              {S("1"), I(1), "", {"DoAdd :: Execution Error"}},
              {L(1), VS("x"), "var int64 1", {"unable to convert string \"x\" to int64"}},
              // An unreadable text reports and the parser's value (0) is added.
              {D(1.5), S("x"), "double 1.5", {kNotFloatX}},
              {B(1), B(1), "", {"DoAdd :: Execution Error"}},
              {D(1), F(1), "", {"DoAdd :: Execution Error"}},
          });
}

TEST_F(MathInstructions, ConcatenationMakesOneNewRecord)
{
    VmStack st;
    RefString* left = RefString_Create("ab");
    RefString* noText = RefString_Create(nullptr);
    ++left->m_refCount;  // the test keeps one
    st.Push(SRecord(left));
    st.Push(SRecord(noText));
    st.Run(DoAdd, Word(OP_ADD, kString, kString));
    RefString* result;
    memcpy(&result, st.Top(), 8);
    // Even with nothing to append, the result has to be a separate record, since the test still
    // holds the left one.
    ASSERT_NE(result, left);
    EXPECT_STREQ(result->m_thing, "ab");
    EXPECT_EQ(result->m_size, 2u);
    EXPECT_EQ(result->m_refCount, 1);
    EXPECT_EQ(left->m_refCount, 1);  // the popped operand was released
    st.Drop({"string"});
    RefString_Release(left);
}

TEST_F(MathInstructions, VariableOperandFaultsNameTheOperand)
{
    RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
    // High enough that no pop frees the array the rows share. Six rows push it, two each for DoAdd
    // and DoMul and one each for DoSub and DoShl, and each pop takes one reference despite the
    // fault, which leaves 4.
    array->m_refCount = 10;
    // The number in a report tells the operand: 1 is the right one, on top of the stack, and 2 the
    // left.
    Check(DoAdd, OP_ADD,
          {
              {D(1), VArray(array), "", {"DoAdd :1: illegal array use"}},
              {VArray(array), D(1), "", {"DoAdd :2: illegal array use"}},
              {D(1), VPtr(0x1000), "", {"DoAdd :1: illegal pointer use"}},
              {VU(), D(1), "", {"DoAdd :2: undefined value"}},
              {D(1), VK(VALUE_NULL), "", {"DoAdd :1: Malformed variable"}},
              {D(1), VK(VALUE_UNSET), "", {"DoAdd :1: Malformed variable"}},
              // The kind word is compared whole.
              {D(1), VK(0x01000000 | VALUE_REAL), "", {"DoAdd :1: Malformed variable"}},
          });
    Check(DoSub, OP_SUB, {{VArray(array), D(1), "", {"DoSub :2: illegal array use"}}});
    Check(DoShl, OP_SHL,
          {
              {I(1), VArray(array), "", {"DoShl :: illegal array use"}},
              {VU(), I(1), "", {"DoShl :2: undefined value"}},
          });
    // DoMul words them without a prefix; an array on the left is "malformed".
    Check(DoMul, OP_MUL,
          {
              {D(1), VArray(array), "", {"illegal array use"}},
              {VArray(array), D(1), "", {"Variable is malformed"}},
              {VPtr(8), D(1), "", {"illegal pointer use"}},
              {D(1), VU(), "", {"undefined value"}},
              {D(1), VK(VALUE_VEC3), "", {"Variable is malformed"}},
          });
    // Every array operand pushed above was released when popped.
    EXPECT_EQ(array->m_refCount, 10 - 6);
}

TEST_F(MathInstructions, SubtractionConvertsStrings)
{
    // A string on either side is converted to double, so 10 - "4" gives double 6 although the 10
    // is an int32. An unreadable one brings two reports, the parser's and then the instruction's.
    Check(DoSub, OP_SUB,
          {
              {S("10"), I(4), "double 6"},
              {I(10), S("4"), "double 6"},
              {VS("10"), VD(4), "var real 6"},
              {L(10), VI(4), "var int64 6"},
              {I(INT32_MIN), I(1), "int32 2147483647"},
              {S("x"), I(4), "", {kNotFloatX, "DoSub :: Execution Engine - Cannot operate on string type"}},
              {B(1), B(0), "", {"DoSub:: Execution Error"}},
              {D(1), B(0), "", {"DoSub:: Execution Error"}},
          });
}

TEST_F(MathInstructions, ConvertedStringOperandsAreReleased)
{
    RefString* text = RefString_Create("7");
    RefString* bad = RefString_Create("x");
    // Leaves the test references of its own to read the count through afterwards. Going from 3 to
    // 2 shows exactly one release, for the unreadable operand too.
    text->m_refCount = 3;
    bad->m_refCount = 3;
    fSuppressErrors = true;  // let the failing conversion finish
    VmStack st;
    st.Push(SRecord(text));
    st.Push(SRecord(bad));
    st.Run(DoSub, Word(OP_SUB, kString, kString));
    EXPECT_EQ(text->m_refCount, 2);
    EXPECT_EQ(bad->m_refCount, 2);
    EXPECT_TRUE(g_CodeErrorOccurred);
    EXPECT_EQ(st.Depth(), 8u);
    text->m_refCount = 1;
    bad->m_refCount = 1;
    RefString_Release(text);
    RefString_Release(bad);
}

TEST_F(MathInstructions, MultiplicationRepeatsText)
{
    // The count stands on the left and is cut to a whole number, so 2.9 copies "ab" twice, and
    // zero or less gives an empty string. Integer products wrap: 65536 * 65536 is 2^32, whose low
    // 32 bits are 0.
    Check(DoMul, OP_MUL,
          {
              {I(3), S("ab"), "string ababab"},
              {D(2.9), S("ab"), "string abab"},
              {I(-1), S("ab"), "string "},
              {I(0), VS("ab"), "var string "},
              {VI(2), VS("xy"), "var string xyxy"},
              {I(5), S(""), "string "},
              {S("ab"), I(3), "", {"DoMul :: Execution Error"}},
              {S("ab"), S("cd"), "", {"DoMul :: Execution Error"}},
              {L(2), S("ab"), "", {"DoMul :: Execution Error"}},
              {I(65536), I(65536), "int32 0"},
              {D(1.5), I(3), "double 4.5"},
              {L(3), I(-2), "int64 -6"},
          });
}

TEST_F(MathInstructions, RepetitionBeyondAStringRecordFails)
{
    // This would take 4294967294 characters, and the handler has to report it instead of leaving a
    // shortened string.
    Check(DoMul, OP_MUL, {{I(INT32_MAX), S("ab"), "", {"DoMul :: Execution Error"}}});
}

TEST_F(MathInstructions, DivisionByPair)
{
    // Integer pairs report a zero divisor, while a division done in doubles gives an infinity. The
    // smallest integer over -1 has no representable quotient and is undefined in plain C++; here
    // it must give itself back.
    Check(DoDiv, OP_DIV,
          {
              {I(7), I(2), "int32 3"},
              {I(-7), I(2), "int32 -3"},
              {D(7), I(2), "double 3.5"},
              {D(1), I(0), "double inf"},
              {D(-1), D(0), "double -inf"},
              {I(INT32_MIN), I(-1), "int32 -2147483648"},
              {L(INT64_MIN), I(-1), "int64 -9223372036854775808"},
              {L(9), L(2), "int64 4"},
              {S("9"), I(2), "double 4.5"},
              {I(7), I(0), "", {"DoDiv :: Divide by zero"}},
              {L(7), I(0), "", {"DoDiv :: Divide by zero"}},
              {I(7), S("x"), "", {kNotFloatX, "DoDiv :: Execution Engine - Cannot operate on string type"}},
              {I(7), VS("x"), "", {kNotFloatX, "DoDiv :1: Execution Engine - Cannot operate on string type"}},
              {VS("x"), I(7), "", {kNotFloatX, "DoDiv :: Execution Engine - Cannot operate on string type"}},
          });
}

TEST_F(MathInstructions, RemainderInstructionGivesTheTruncatedQuotient)
{
    // Both operands are cut to whole numbers first: 7.9 and 2.5 become 7 and 2, which gives 3. A
    // divisor of 0.5 becomes 0 and so counts as a zero division, as NaN does.
    Check(DoRem, OP_REM,
          {
              {I(-7), I(2), "int32 -3"},
              {D(7.9), D(2.5), "double 3"},
              {D(-7.9), I(2), "double -3"},
              {D(7.9), L(2), "int64 3"},
              {I(7), D(2.9), "double 3"},
              {L(7), D(-2.9), "double -3"},
              {L(INT64_MIN), L(-1), "int64 -9223372036854775808"},
              {D(7.9), D(0.5), "", {"DoRem :: Divide by zero"}},
              {D(7.9), D(std::nan("")), "", {"DoRem :: Divide by zero"}},
              {I(7), I(0), "", {"DoRem :: Divide by zero"}},
              {I(1), VS("y"), "", {"unable to convert string \"y\" to float",
                                   "DoRem :1: Execution Engine - Cannot operate on string type"}},
              {B(1), I(1), "", {"DoRem :: Execution Error"}},
          });
}

TEST_F(MathInstructions, ModuloKeepsTheSignOfTheLeftOperand)
{
    // -7 is -2 * 3 - 1, so the result is -1, and 7 with -3 gives 1. Double divisors closer to zero
    // than 1e-10 count as zero, whatever their sign.
    Check(DoMod, OP_MOD,
          {
              {I(-7), I(3), "int32 -1"},
              {I(7), I(-3), "int32 1"},
              {D(5.5), D(2), "double 1.5"},
              {D(-5.5), I(2), "double -1.5"},
              {I(7), D(2.5), "double 2"},
              {I(INT32_MIN), I(-1), "int32 0"},
              {L(-7), I(3), "int64 -1"},
              {D(1), D(1e-11), "", {"DoMod :: Divide by zero"}},
              {D(1), D(-1e-11), "", {"DoMod :: Divide by zero"}},
              {D(1), I(0), "", {"DoMod :: Divide by zero"}},
              {I(1), I(0), "", {"DoMod :: Divide by zero"}},
              // The threshold itself is a divisor.
              {D(1), D(1e-10), "double " + Number(std::fmod(1.0, 1e-10))},
          });
}

TEST_F(MathInstructions, BitwiseOperationsByPair)
{
    // Doubles are cut to integers first, so 6.9 & 3 is 6 & 3 = 2. An int64 makes the result int64
    // even beside a double, unlike in DoAdd. The int32 -1 is widened with its sign, so it keeps
    // bit 40 of the other operand.
    Check(DoAnd, OP_AND,
          {
              {D(6), D(3), "double 2"},
              {D(6.9), I(3), "double 2"},
              {D(6), L(3), "int64 2"},
              {L(6), D(3), "int64 2"},
              {I(6), D(3), "double 2"},
              {I(6), I(3), "int32 2"},
              {I(-1), L(int64_t(1) << 40), "int64 1099511627776"},
              {D(3), B(1), "double 1"},
              {B(1), D(2), "double 0"},
              {B(1), B(1), "bool 1"},
              {B(0), B(1), "bool 0"},
              {VB(true), VD(3), "var real 1"},  // bool variables are numbers here
              {S("6"), I(3), "double 2"},
          });
    Check(DoOr, OP_OR,
          {
              {D(4), I(1), "double 5"},
              {I(4), I(1), "int32 5"},
              {B(1), D(4), "double 5"},
              {D(4), B(2), "double 4"},  // only exactly 1 counts as true
              {B(0), B(1), "bool 1"},
              {B(0), B(0), "bool 0"},
          });
    // A bool beside a double is an error here, where DoAnd and DoOr take it as 0 or 1.
    Check(DoXor, OP_XOR,
          {
              {D(6), D(3), "double 5"},
              {L(6), I(3), "int64 5"},
              {B(1), B(1), "bool 0"},
              {B(1), B(0), "bool 1"},
              {D(6), B(1), "", {"DoXor :: Execution Error"}},
              {S("x"), I(1), "", {kNotFloatX, "DoXor :: Execution Engine - Cannot operate on string type"}},
          });
}

TEST_F(MathInstructions, ShiftsUseTheLowBitsOfTheCount)
{
    // The left type sets how much of the count is used: 33 becomes 1 for an int32, giving 2, and
    // stays 33 for an int64 or a double, giving 2^33. An int32 shifted by a double is still
    // shifted in 32 bits and only then turned into double 2.
    Check(DoShl, OP_SHL,
          {
              {I(1), I(33), "int32 2"},
              {L(1), I(33), "int64 8589934592"},
              {I(1), D(33), "double 2"},
              {D(1), D(33), "double 8589934592"},
              {I(1), L(65), "int64 2"},
              {I(-1), I(31), "int32 -2147483648"},
              {D(-1), I(63), "double -9.2233720368547758e+18"},
              {B(1), I(1), "", {"DoShl :: Execution Error"}},
          });
    // Without 0x8000 zeros come in from the left: -8 is 0xFFFFFFF8, and one step gives 2147483644.
    // With it the result is -4. On the way to a double the bits are read as unsigned, so that -4
    // becomes 4294967292.
    Check(DoShr, OP_SHR,
          {
              {I(-8), I(1), "int32 2147483644"},
              {I(-8), I(1), "int32 -4", {}, 0x8000},
              {I(-8), D(1), "double 4294967292", {}, 0x8000},
              {I(-8), D(1), "double 2147483644"},
              {L(-8), I(1), "int64 9223372036854775804"},
              {L(-8), I(65), "int64 -4", {}, 0x8000},
              {D(-8), D(1), "double 9.2233720368547758e+18"},
              {D(-8), D(1), "double 1.8446744073709552e+19", {}, 0x8000},
              {I(64), I(3), "int32 8"},
          });
}

// (item, expected after DoNeg, expected after DoNot)
struct UnaryCase {
    Item item;
    // Whole descriptions, because the type may change: a bool negates to an int32 but stays a bool
    // under DoNot.
    std::string neg, notResult;
};

TEST_F(MathInstructions, NegateAndNotInPlace)
{
    // DoNot cuts the fraction and inverts the bits, and ~n is -n - 1, so 2.5 gives ~2 = -3. A
    // typed bool is flipped as true and false, but a bool variable is inverted as a number, so
    // true gives -2.
    const UnaryCase cases[] = {
        {D(2.5), "double -2.5", "double -3"},
        {F(2.5f), "float -2.5", "float -3"},
        {I(5), "int32 -5", "int32 -6"},
        {I(INT32_MIN), "int32 -2147483648", "int32 2147483647"},
        {L(int64_t(1) << 40), "int64 -1099511627776", "int64 -1099511627777"},
        {B(1), "int32 -1", "bool 0"},
        {B(0), "int32 0", "bool 1"},
        {VD(7), "var real -7", "var real -8"},
        {VB(true), "var bool -1", "var bool -2"},
        {VI(3), "var int32 -3", "var int32 -4"},
        {VL(-3), "var int64 3", "var int64 2"},
        {VS("3"), "var real -3", "var real -4"},
    };
    for (const UnaryCase& c : cases) {
        SCOPED_TRACE(c.neg);
        for (int pass = 0; pass < 2; ++pass) {
            VmStack st;
            st.Push(c.item);
            const size_t before = st.Depth();
            st.Run(pass == 0 ? DoNeg : DoNot, Word(pass == 0 ? OP_NEG : OP_NOT, c.item.type));
            const std::string& expect = pass == 0 ? c.neg : c.notResult;
            EXPECT_EQ(st.Depth(), before);
            EXPECT_EQ(st.Pop(expect), expect);
        }
    }
    EXPECT_TRUE(Messages(m_log).empty());
}

TEST_F(MathInstructions, NegateOrNotOfATypedStringMakesAVariable)
{
    RefString* text = RefString_Create("3");
    text->m_refCount = 2;
    for (int pass = 0; pass < 2; ++pass) {
        VmStack st;
        // This reference goes to the stack: the count rises to 3, and the handler's release has to
        // bring it back to 2.
        ++text->m_refCount;
        st.Push(SRecord(text));
        st.Run(pass == 0 ? DoNeg : DoNot, Word(pass == 0 ? OP_NEG : OP_NOT, kString));
        // The string's 8-byte pointer gives way to a 16-byte variable, so here the stack grows,
        // unlike with the operands above.
        EXPECT_EQ(st.Depth(), 16u);  // 8 bytes deeper
        EXPECT_EQ(st.Pop("var"), pass == 0 ? "var real -3" : "var real -4");
        EXPECT_EQ(text->m_refCount, 2);
    }
    text->m_refCount = 1;
    RefString_Release(text);
}

TEST_F(MathInstructions, NegateAndNotFaults)
{
    RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
    array->m_refCount = 10;
    struct Case {
        Item item;
        const char* neg;
        const char* notText;
    };
    const Case cases[] = {
        {VArray(array), "DoNeg :1: illegal array use", "DoNot :: illegal array use"},
        {VPtr(16), "DoNeg :1: illegal pointer use", "DoNot :: Malformed variable"},
        {VU(), "DoNeg :1: undefined value", "DoNot :: Malformed variable"},
        {VK(VALUE_REF, 5), "DoNeg :1: illegal reference use", "DoNot :: Malformed variable"},
        {VK(VALUE_NULL), "DoNeg :1: Malformed variable", "DoNot :: Malformed variable"},
        {S("x"), "DoNeg :: Execution Engine - Cannot operate on string type",
         "DoNot :: Execution Engine - Cannot operate on string type"},
    };
    for (const Case& c : cases) {
        for (int pass = 0; pass < 2; ++pass) {
            VmStack st;
            st.Push(c.item);
            st.Run(pass == 0 ? DoNeg : DoNot, Word(pass == 0 ? OP_NEG : OP_NOT, c.item.type));
            std::vector<std::string> got = Messages(m_log);
            ASSERT_FALSE(got.empty());
            // The last report is compared, because for an unreadable string the parser reports
            // first.
            EXPECT_EQ(got.back(), pass == 0 ? c.neg : c.notText);
        }
    }
}

TEST_F(MathInstructions, UnreadableStringOfNegateLeavesANumber)
{
    fSuppressErrors = true;
    VmStack st;
    st.Push(VS("x"));
    st.Run(DoNeg, Word(OP_NEG, kVariable));
    EXPECT_TRUE(g_CodeErrorOccurred);
    // The released string is no longer on the stack.
    RValue v;
    // If the released record were still here, a later pop would release it a second time.
    memcpy(&v, st.Top(), 16);
    EXPECT_EQ(v.kind, uint32_t(VALUE_REAL));
}

TEST_F(MathInstructions, OtherTypesAreLeftAlone)
{
    VmStack st;
    st.Push(I(5));
    // The word claims types 7 to 15 while the item stays an int32; the handlers must not touch its
    // bytes.
    for (uint32_t type = 7; type < 16; ++type) {
        st.Run(DoNeg, Word(OP_NEG, type));
        st.Run(DoNot, Word(OP_NOT, type));
    }
    EXPECT_EQ(st.Pop("int32"), "int32 5");
}

// With errors suppressed a faulting instruction still pops its operands and
// pushes one result: a variable of kind number when the pair was declared
// with a variable.
TEST_F(MathInstructions, SuppressedFaultsLeaveABalancedStack)
{
    fSuppressErrors = true;
    RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
    array->m_refCount = 2;
    {
        VmStack st;
        st.Push(D(1));
        st.Push(VArray(array));
        st.Run(DoAdd, Word(OP_ADD, kVariable, kDouble));
        // The faulting add leaves 0 and not the 1 of its good operand.
        EXPECT_EQ(st.Pop("var"), "var real 0");
        EXPECT_EQ(st.Depth(), 0u);
    }
    EXPECT_EQ(array->m_refCount, 1);
    {
        VmStack st;
        st.Push(I(1));
        st.Push(I(0));
        st.Run(DoDiv, Word(OP_DIV, kInt32, kInt32));
        // The two int32 operands took 8 bytes, and the 4 left are one int32 result.
        EXPECT_EQ(st.Depth(), 4u);
    }
    EXPECT_TRUE(g_CodeErrorOccurred);
    // Suppressed errors don't reach the log, so g_CodeErrorOccurred is the sign that is left of
    // them.
    EXPECT_TRUE(Messages(m_log).empty());
}

TEST_F(MathInstructions, StringTextsFollowLaxParsing)
{
    // Lax parsing takes the leading number and ignores the rest, so "10px" is 10 and "2 apples" is
    // 2. Strict parsing refuses the same text.
    g_StrictNumberParsing = false;
    Check(DoSub, OP_SUB, {{S("10px"), I(4), "double 6"}});
    Check(DoAdd, OP_ADD, {{I(1), S("2 apples"), "int32 3"}});
    g_StrictNumberParsing = true;
    Check(DoSub, OP_SUB, {{S("10px"), I(4), "", {"unable to convert string \"10px\" to float"}}});
}

}
