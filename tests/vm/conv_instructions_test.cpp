/*
 * Runs the conversion handlers DoConv and DoConvIntToVariable and the comparison handler DoSet on
 * a small value stack, then checks the item left there, the reports logged and the reference
 * counts. A case pushes typed items, builds an instruction word from the same types and runs the
 * handler. Pushing a counted string or array hands over one reference, which the handler must move
 * on or release, so tests set the counts high enough beforehand. The reports are read back after a
 * run, and a later check expects only what was logged since the previous one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "StackFixture.h"
#include "core/Array.h"
#include "core/MemoryManager.h"
#include "core/NumberParse.h"
#include "vm/ConvInstructions.h"

using namespace stackfx;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");

class ConvInstructions : public InstructionTest {
protected:
    // Tests here change the epsilon and the parsing mode, which are globals. Without the reset, a
    // later test would compare with 1e-11 or accept "5abc" as a number.
    void TearDown() override
    {
        QBLMathEpsilon = 1e-05;
        g_StrictNumberParsing = true;
        InstructionTest::TearDown();
    }

    // The first reports, in order (a report may end the instruction).
    void ExpectReports(const std::vector<std::string>& expected)
    {
        std::vector<std::string> got = Messages(m_log);
        if (expected.empty()) {
            // The message is evaluated only when the expectation fails, so got[0] is not read from
            // an empty vector.
            EXPECT_TRUE(got.empty()) << got[0];
            return;
        }
        // Fewer reports than expected must stop here, since the resize below would otherwise pad
        // the list with empty strings. Surplus reports are cut off and not compared; only an empty
        // expectation demands complete silence.
        ASSERT_GE(got.size(), expected.size()) << (got.empty() ? "no report" : got[0]);
        got.resize(expected.size());
        EXPECT_EQ(got, expected);
    }
};

// ---- DoConv ----

struct ConvCase {
    // The item's own type also becomes the source type in the instruction word, so the two cannot
    // disagree.
    Item from;
    uint32_t to;
    std::string expect;  // empty: the first report ends the instruction
    std::vector<std::string> errors = {};
};

class Conversion : public ConvInstructions {
protected:
    void Check(const std::vector<ConvCase>& cases)
    {
        for (const ConvCase& c : cases) {
            SCOPED_TRACE("expecting '" + c.expect + "'" + (c.errors.empty() ? "" : " / " + c.errors[0]));
            // A fresh stack for each case keeps a value left behind by a fault out of the next
            // one.
            VmStack st;
            st.Push(c.from);
            st.Run(DoConv, Word(OP_CONV, c.from.type, c.to));
            ExpectReports(c.errors);
            // An instruction that ended by throwing leaves no result to pop, so only its reports
            // are checked. Otherwise a depth of 0 after the pop shows that the conversion replaced
            // exactly one item.
            if (!c.expect.empty() && !st.Threw()) {
                EXPECT_EQ(st.Pop(c.expect), c.expect);
                EXPECT_EQ(st.Depth(), 0u);
            }
        }
    }
};

// Doubles are cut toward zero and clamped to the target's range, so 1e20 gives the largest int32,
// and NaN gives 0. An int64 going to int32 keeps its low 32 bits instead: 2^32 + 5 becomes 5. A
// number is true only above 0.5, which makes 0.5 and -1 false.
TEST_F(Conversion, FromNumbers)
{
    // An int32 becomes a real variable, while int64 and bool keep their kind. 16777217 is 2^24 +
    // 1, which a float cannot hold, and 2^53 + 1 is likewise rounded in a double.
    Check({
        {D(3.9), kInt32, "int32 3"},
        {D(-3.9), kInt32, "int32 -3"},
        {D(1e20), kInt32, "int32 2147483647"},
        {D(kNaN), kInt64, "int64 0"},
        {D(-1e30), kInt64, "int64 -9223372036854775808"},
        {D(0.5), kBool, "bool 0"},
        {D(0.51), kBool, "bool 1"},
        {D(0.1), kFloat, "float 0.10000000149011612"},
        {D(2.5), kVariable, "var real 2.5"},
        {F(0.1f), kDouble, "double 0.10000000149011612"},
        {F(0.75f), kVariable, "var real 0.75"},
        {F(0.5f), kBool, "bool 0"},
        {I(-1), kBool, "bool 0"},
        {I(2), kBool, "bool 1"},
        {I(-1), kInt64, "int64 -1"},
        {I(7), kVariable, "var real 7"},
        {I(16777217), kFloat, "float 16777216"},
        {L(int64_t(1) << 32 | 5), kInt32, "int32 5"},
        {L(int64_t(1) << 53 | 1), kDouble, "double 9007199254740992"},
        {L(-2), kVariable, "var int64 -2"},
        {L(-2), kBool, "bool 0"},
        {B(1), kDouble, "double 1"},
        {B(0), kInt64, "int64 0"},
        {B(1), kVariable, "var bool 1"},
        {B(1), kBool, "bool 1"},
    });
}

// Doubles and floats print with six significant digits, so 1234567 loses its last one, while
// integers print in full.
TEST_F(Conversion, NumbersToText)
{
    Check({
        {D(3.0), kString, "string 3"},
        {D(0.1), kString, "string 0.1"},
        {D(1234567.0), kString, "string 1.23457e+06"},
        {D(-1e-5), kString, "string -1e-05"},
        {F(0.1f), kString, "string 0.1"},
        {I(-42), kString, "string -42"},
        {L(INT64_MIN), kString, "string -9223372036854775808"},
        {B(1), kString, "string true"},
        {B(0), kString, "string false"},
    });
}

TEST_F(Conversion, NumberTextMatchesTheCFormatting)
{
    // The values sit around the points where %g changes its form: 0.0001 and 123456 stay plain,
    // 1e-5 and 1234567 take an exponent, and 999999.5 rounds up into one.
    const double values[] = {0.0,    -0.0,   1.0,   0.1,     1e-5,     0.0001, 123456, 1234567, 999999.5,
                             1e100,  5e-324, 1e15,  -2.5e-7, 100000.0, kInf,   -kInf,  3.14159265};
    for (double d : values) {
        char expected[64];
        snprintf(expected, sizeof expected, "%g", d);
        VmStack st;
        st.Push(D(d));
        st.Run(DoConv, Word(OP_CONV, kDouble, kString));
        EXPECT_EQ(st.Pop("string"), std::string("string ") + expected);
    }
}

// Text going to int32 is read as a wider integer and then cut: 4294967297 is 2^32 + 1 and gives 1.
// Unreadable text yields 0 together with a report that names the type it was parsed as, and a
// string variable without a record reads as empty text.
TEST_F(Conversion, FromStrings)
{
    Check({
        {S("12"), kDouble, "double 12"},
        {S("0x1F"), kInt32, "int32 31"},
        {S("4294967297"), kInt32, "int32 1"},
        {S("1_000"), kInt64, "int64 1000"},
        {S("TRUE"), kBool, "bool 1"},
        {S("0.6"), kBool, "bool 1"},
        {S("2.5"), kFloat, "float 2.5"},
        {VS("7"), kDouble, "double 7"},
        {VS("x"), kDouble, "double 0", {"unable to convert string \"x\" to float"}},
        {S("x"), kInt64, "int64 0", {"unable to convert string \"x\" to int64"}},
        {S("x"), kBool, "bool 0", {"unable to convert string \"x\" to bool"}},
        {VK(VALUE_STRING), kDouble, "double 0", {"unable to convert string \"\" to float"}},
    });
}

TEST_F(Conversion, StringReferenceMovesOrIsReleased)
{
    RefString* text = RefString_Create("5");
    // One reference is the test's and one travels with the push. The first two blocks leave the
    // count at 2 and dropping the stack releases nothing, so the same reference can be pushed
    // again; the third block finally uses it up.
    text->m_refCount = 2;
    // Into a variable: the same record, its reference moved.
    {
        VmStack st;
        st.Push(SRecord(text));
        st.Run(DoConv, Word(OP_CONV, kString, kVariable));
        RValue v;
        memcpy(&v, st.Top(), 16);
        EXPECT_EQ(v.kind, uint32_t(VALUE_STRING));
        EXPECT_EQ(v.pRefString, text);
        EXPECT_EQ(text->m_refCount, 2);
    }
    // String to string: unchanged.
    {
        VmStack st;
        st.Push(SRecord(text));
        uint8_t* before = st.Top();
        st.Run(DoConv, Word(OP_CONV, kString, kString));
        EXPECT_EQ(st.Top(), before);
        EXPECT_EQ(text->m_refCount, 2);
    }
    // Into a number: released.
    {
        VmStack st;
        st.Push(SRecord(text));
        st.Run(DoConv, Word(OP_CONV, kString, kInt32));
        EXPECT_EQ(st.Pop("int32"), "int32 5");
        EXPECT_EQ(text->m_refCount, 1);
    }
    RefString_Release(text);
}

// Converting a variable to a variable is not a plain copy: int32 and bool kinds become real, and
// pointers become an int64 of their address (0x1234 is 4660). A reference yields its low 32 bits,
// here 9. Undefined is accepted as a false bool but is a fault for a number or a string, and a
// pointer converts to int32 and double but not to int64.
TEST_F(Conversion, FromVariablesByKind)
{
    Check({
        {VI(5), kVariable, "var real 5"},
        {VB(true), kVariable, "var real 1"},
        {VL(1), kVariable, "var int64 1"},
        {VK(VALUE_REF, uint64_t(3) << 32 | 9), kInt32, "int32 9"},
        {VPtr(0x1234), kVariable, "var int64 4660"},
        {VStruct(0x1234), kString, "string 4660"},
        {VPtr(0x10), kInt32, "int32 16"},
        {VPtr(0x10), kDouble, "double 16"},
        {VPtr(0), kBool, "bool 0"},
        {VStruct(0x10), kBool, "bool 1"},
        {VU(), kBool, "bool 0"},
        {VK(VALUE_NULL, 1), kBool, "bool 1"},
        {VPtr(0x10), kInt64, "", {"DoConv :: Execution Error"}},
        {VU(), kDouble, "", {"DoConv :1: illegal undefined/null use"}},
        {VK(VALUE_NULL), kString, "", {"DoConv :1: illegal undefined/null use"}},
        {VK(VALUE_VEC3), kDouble, "", {"DoConv :1: Malformed variable"}},
        {VK(0x01000000 | VALUE_REAL), kDouble, "", {"DoConv :1: Malformed variable"}},
        {D(1), 7, "", {"DoConv :: Execution Error"}},
    });
}

TEST_F(Conversion, ArrayIsAFaultAndIsReleased)
{
    RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
    // The push hands over one of the two references, and it must be released even though the
    // instruction ends in a fault.
    array->m_refCount = 2;
    Check({{VArray(array), kDouble, "", {"DoConv :1: illegal array use"}}});
    EXPECT_EQ(array->m_refCount, 1);
}

// The unset value is not popped, so the second run finds the same item although the first one
// ended in a report. With errors suppressed the second run completes, leaves the stack top where
// it was and still sets g_CodeErrorOccurred.
TEST_F(Conversion, UnsetVariableLeavesTheStack)
{
    fSuppressErrors = false;
    VmStack st;
    st.Push(VK(VALUE_UNSET));
    uint8_t* before = st.Top();
    st.Run(DoConv, Word(OP_CONV, kVariable, kDouble));
    ExpectReports({"DoConv :1: Could not find variable"});
    fSuppressErrors = true;
    st.Run(DoConv, Word(OP_CONV, kVariable, kDouble));
    EXPECT_EQ(st.Top(), before);
    EXPECT_TRUE(g_CodeErrorOccurred);
}

TEST_F(Conversion, IntegerToVariable)
{
    VmStack st;
    st.Push(I(-3));
    st.Run(DoConvIntToVariable, Word(OP_CONV, kInt32, kVariable));
    // The 4-byte integer has grown into a 16-byte variable in its place.
    EXPECT_EQ(st.Depth(), 16u);
    EXPECT_EQ(st.Pop("var"), "var real -3");
}

// ---- DoSet ----

// truths: the result of each comparison kind 1-6 (less, less or equal,
// equal, not equal, greater or equal, greater) as '0' or '1'.
struct SetCase {
    // l is pushed first, so r is the top of the stack when DoSet runs.
    Item l, r;
    const char* truths;
};

// Read by position: a smaller left side satisfies kinds 1, 2 and 4 (less, less or equal, not
// equal), which gives 110100.
constexpr const char* kLess = "110100";
constexpr const char* kEqual = "011010";
constexpr const char* kGreater = "000111";
constexpr const char* kUnordered = "000100";  // fixed results and NaN: only "not equal"

class Comparison : public ConvInstructions {
protected:
    // Runs one comparison and returns its truth as a character. A throw gives '?', which matches
    // neither digit, so Check fails on it, while tests interested only in the reports ignore the
    // return value.
    static char Compare(const Item& l, const Item& r, uint32_t cmp)
    {
        VmStack st;
        st.Push(l);
        st.Push(r);
        // The word takes the type of the right operand, the stack top, before that of the left
        // one, and the comparison kind goes into the bits from 8 up.
        st.Run(DoSet, Word(OP_SET, r.type, l.type, cmp << 8));
        if (st.Threw()) return '?';
        EXPECT_EQ(st.Depth(), 4u);
        int32_t result;
        memcpy(&result, st.Top(), 4);
        EXPECT_TRUE(result == 0 || result == 1);
        return result ? '1' : '0';
    }

    // Runs a case once for each of the six kinds, so its items are pushed six times. A record
    // shared by a case needs at least six references per operand it fills.
    void Check(const std::vector<SetCase>& cases)
    {
        for (size_t n = 0; n < cases.size(); ++n) {
            const SetCase& c = cases[n];
            std::string got;
            for (uint32_t cmp = 1; cmp <= 6; ++cmp) got += Compare(c.l, c.r, cmp);
            EXPECT_EQ(got, c.truths) << "case " << n;
        }
    }
};

// With an epsilon of 1e-05, 1.000005 equals 1 (difference 5e-6) but 1.00002 is greater (2e-5). The
// tolerance also holds when one side is an integer.
TEST_F(Comparison, NumbersWithinTheEpsilonAreEqual)
{
    Check({
        {D(0.1 + 0.2), D(0.3), kEqual},
        {D(1.000005), I(1), kEqual},
        {D(1.00002), I(1), kGreater},
        {I(1), D(1.000001), kEqual},
        {I(1), D(0.999995), kEqual},
        {D(1), D(1.0001), kLess},
        {VD(2), VI(2), kEqual},
        {VB(true), D(1), kEqual},
        {B(1), I(1), kEqual},
        {B(0), L(1), kLess},
        {I(3), I(4), kLess},
        {L(INT64_MAX), L(INT64_MIN), kGreater},  // the difference does not wrap
        {L(int64_t(1) << 40), VL(int64_t(1) << 40), kEqual},
        {VK(VALUE_REF, uint64_t(2) << 32 | 7), I(7), kEqual},
    });
    // A tighter epsilon has to take effect at once: a difference of 1e-12 still counts as equal,
    // 1e-10 no longer does.
    QBLMathEpsilon = 1e-11;
    Check({
        {D(1), D(1 + 1e-12), kEqual},
        {D(1), D(1 + 1e-10), kLess},
    });
}

// Infinity minus infinity is NaN, so a test of the difference against the epsilon alone would miss
// that equal infinities are equal. NaN is unequal even to itself.
TEST_F(Comparison, NotANumberAndInfinities)
{
    Check({
        {D(kNaN), D(kNaN), kUnordered},
        {D(kNaN), I(1), kUnordered},
        {I(1), VD(kNaN), kUnordered},
        {D(kInf), D(kInf), kEqual},
        {D(-kInf), D(kInf), kLess},
        {D(kInf), I(5), kGreater},
        {S("inf"), D(kInf), kEqual},
        {D(-kInf), S("-inf"), kEqual},
    });
}

// The text is parsed into the type of the number it meets: "0.6" against a bool becomes true, so
// false is less than it, and "5.000001" against a double still gets the epsilon.
TEST_F(Comparison, StringsAgainstNumbers)
{
    Check({
        {S("5"), I(5), kEqual},
        {I(5), S("5"), kEqual},
        {S("5.000001"), D(5), kEqual},
        {VS("10"), L(9), kGreater},
        {S("TRUE"), B(1), kEqual},
        {B(0), S("0.6"), kLess},
        {S("2"), F(2.0f), kEqual},
    });
    EXPECT_TRUE(Messages(m_log).empty());
}

// The other operand picks the parser and thereby the type named in the report: an int32 leads to
// int64, a double to float and a bool to bool. With 0 in place of the text, 0 < 5 holds, -1 > 0
// does not, and 0 <= 1 does.
TEST_F(Comparison, UnreadableTextIsSilentlyUnequalButOrderingReports)
{
    EXPECT_EQ(Compare(S("abc"), I(5), 3), '0');
    EXPECT_EQ(Compare(S("abc"), I(5), 4), '1');
    EXPECT_EQ(Compare(D(1), VS("abc"), 3), '0');
    EXPECT_EQ(Compare(B(1), S("abc"), 4), '1');
    ExpectReports({});

    // The ordering reports, then compares with what the parser left (0).
    EXPECT_EQ(Compare(S("abc"), I(5), 1), '1');
    ExpectReports({"unable to convert string \"abc\" to int64"});
    EXPECT_EQ(Compare(D(-1), S("abc"), 6), '0');
    ExpectReports({"unable to convert string \"abc\" to float"});
    EXPECT_EQ(Compare(S("abc"), B(1), 2), '1');
    ExpectReports({"unable to convert string \"abc\" to bool"});
}

TEST_F(Comparison, TextAgainstNumberFollowsStrictParsing)
{
    EXPECT_EQ(Compare(S("5abc"), I(5), 3), '0');
    // Without strict parsing the leading digits are enough, so "5abc" reads as 5.
    g_StrictNumberParsing = false;
    EXPECT_EQ(Compare(S("5abc"), I(5), 3), '1');
    EXPECT_EQ(Compare(S("5abc"), D(5), 3), '1');
    ExpectReports({});
}

TEST_F(Comparison, TextsCompareByBytes)
{
    RefString* shared = RefString_Create("same");
    // Six kinds with the record on both sides use up 12 references, and the constant record on one
    // side uses 6, which leaves 8 and 4.
    shared->m_refCount = 20;
    RefString* constant = RefString_CreateConst("same");
    constant->m_refCount = 10;
    Check({
        {S("abc"), S("abd"), kLess},
        {S("abc"), S("abc"), kEqual},
        {S("abc"), S("ab"), kGreater},
        {S("B"), S("a"), kLess},
        {S("\xC3\xA9"), S("z"), kGreater},  // bytes compare unsigned
        {SRecord(shared), SRecord(shared), kEqual},
        {SRecord(constant), VS("same"), kEqual},  // length without the not-owned bit
        {VK(VALUE_STRING), S(""), kEqual},        // no record reads as ""
        {S("5"), S("5.0"), kLess},                // no numeric reading
    });
    EXPECT_EQ(shared->m_refCount, 20 - 6 * 2);
    EXPECT_EQ(constant->m_refCount, 10 - 6);
    // The counts are set down to the test's own reference so that one release each gives up the
    // records.
    shared->m_refCount = 1;
    constant->m_refCount = 1;
    RefString_Release(shared);
    RefString_Release(constant);

    // Equality looks at the record lengths before the bytes: a text holding
    // a zero byte is not equal to its first part.
    auto* bytes = static_cast<char*>(MemoryManager::Alloc(4, __FILE__, __LINE__, false));
    memcpy(bytes, "a\0b", 4);
    RefString* withZero = RefString_Adopt(bytes, 3);
    // One reference for each of the two comparisons and one for the test.
    withZero->m_refCount = 3;
    EXPECT_EQ(Compare(SRecord(withZero), S("a"), 3), '0');
    EXPECT_EQ(Compare(SRecord(withZero), S("a"), 5), '1');  // orderings read to the zero byte
    RefString_Release(withZero);
}

// The addresses are made up and serve only as identities; order follows the address. A struct at
// 0x1000 does not equal the number 4096, and undefined equals undefined but not 0.
TEST_F(Comparison, ObjectsCompareByIdentity)
{
    Check({
        {VStruct(0x1000), VStruct(0x1000), kEqual},
        {VStruct(0x1000), VStruct(0x2000), kLess},
        {VPtr(0x2000), VStruct(0x1000), kGreater},
        {VStruct(0x1000), D(4096), kUnordered},
        {S("x"), VStruct(0x1000), kUnordered},
        {VU(), VU(), kEqual},
        {VU(), I(0), kUnordered},
        {D(0), VU(), kUnordered},
        {F(1.0f), D(1), kUnordered},  // a float meets only strings
        {B(1), F(1.0f), kUnordered},
    });
}

TEST_F(Comparison, ArraysOnlyByIdentityOrAgainstArraysAndUndefined)
{
    RefDynamicArrayOfRValue* a = ARRAY_RefAlloc();
    RefDynamicArrayOfRValue* b = ARRAY_RefAlloc();
    a->m_refCount = 100;
    b->m_refCount = 100;
    // Different arrays are ordered by address, which depends on the allocation, so the expected
    // row is worked out at run time. The string must outlive Check, because a case keeps only the
    // pointer.
    const std::string lessOrder = a < b ? kLess : kGreater;
    Check({
        {VArray(a), VArray(a), kEqual},
        {VArray(a), VArray(b), lessOrder.c_str()},
        {VArray(a), VU(), kUnordered},
        {VU(), VArray(a), kUnordered},
    });
    ExpectReports({});
    // Equality between an array and a number is answered without a report; only the orderings
    // below treat it as a fault.
    EXPECT_EQ(Compare(VArray(a), D(1), 3), '0');
    EXPECT_EQ(Compare(D(1), VArray(a), 4), '1');
    ExpectReports({});
    Compare(VArray(a), D(1), 1);
    ExpectReports({"illegal array use"});
    Compare(D(1), VArray(a), 6);
    ExpectReports({"illegal array use"});
    // Every push handed over one reference; every pop released it.
    EXPECT_EQ(a->m_refCount + b->m_refCount, 200 - (6 * 2 + 6 * 2 + 6 + 6 + 4));
}

TEST_F(Comparison, MalformedVariablesNameTheOperand)
{
    // Operand 1 is the right side, popped first, and operand 2 the left, so the null on the right
    // is reported as :1: and the vec3 on the left below as :2:.
    Compare(D(1), VK(VALUE_NULL), 3);
    ExpectReports({"DoSet :1: Malformed variable"});
    Compare(VK(VALUE_VEC3), D(1), 3);
    ExpectReports({"DoSet :2: Malformed variable"});
    // With errors suppressed the comparison completes by the fixed results.
    fSuppressErrors = true;
    // Two unset variables are not even equal to each other; only "not equal" is true.
    Check({
        {D(1), VK(VALUE_NULL), kUnordered},
        {VK(VALUE_UNSET), VK(VALUE_UNSET), kUnordered},
    });
    EXPECT_TRUE(g_CodeErrorOccurred);
}

TEST_F(Comparison, PoppedStringsAreReleased)
{
    RefString* text = RefString_Create("7");
    text->m_refCount = 3;
    // The same record is pushed once as a string item and once inside a variable. Both forms must
    // be released, which takes the count from 3 to 1.
    Compare(SRecord(text), VK(VALUE_STRING, reinterpret_cast<uintptr_t>(text)), 3);
    EXPECT_EQ(text->m_refCount, 1);
    RefString_Release(text);
}

}
