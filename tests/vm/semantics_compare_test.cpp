// Comparisons and branches in assembled code: the six comparisons over each
// pair of operand kinds, the epsilon and not-a-number rules, strings against
// numbers and texts, objects by identity, the fault texts; then branches.
#include "SemanticsFixture.h"

#include <gtest/gtest.h>

#include "vm/ConvInstructions.h"

namespace {

using semantics::Case;
using semantics::Check;

// A case that runs all six comparisons of L (pushed by left) with R (pushed
// by right) and prints each truth as 1 or 0, in the order lt le eq ne ge gt:
// truths is six characters such as "110100". An error ends the transcript.
Case Ways(std::string name, const std::string& left, const std::string& right, const std::string& types,
          const std::string& truths, const std::string& error = "")
{
    // The order of this table fixes what each character of truths means. "011010" is what equal
    // operands give (le, eq and ge hold), "110100" a smaller left operand, "000111" a larger one,
    // and "000100" a pair for which only ne holds.
    static const char* const kinds[] = {"lt", "le", "eq", "ne", "ge", "gt"};
    Case c{std::move(name), "", {}};
    for (int k = 0; k < 6; ++k) {
        // Both operands are pushed again for each comparison, since cmp takes them off the stack.
        // The types suffix names the right operand first because it lies on top: a double on the
        // left and an int32 on the right is "i.d". conv.b.v makes the truth a variable, as the
        // call takes variables, and popnull.v drops the call's result.
        c.code += left + "; " + right + "; cmp." + kinds[k] + "." + types +
                  "; conv.b.v; call show_debug_message, 1; popnull.v\n";
        // The bound lets truths be shorter than six characters when an error cuts the run off:
        // "11" with an error expects two printed lines and then the error line.
        if (k < int(truths.size())) c.expect.push_back(std::string(1, truths[size_t(k)]));
    }
    if (!error.empty()) c.expect.push_back("! " + error);
    return c;
}

TEST(SemanticsCompare, NumbersWithinTheEpsilon)
{
    // With an epsilon of 1e-05, 1 and 1.000001 differ by 1e-06 and count as equal, so le and ge
    // hold while lt and gt do not; 1.00002 is 2e-05 away and counts as greater. The int64 rows
    // guard the width and the range: 0x100000000 cut to 32 bits would be 0 and sort below 1, and
    // the most negative int64 minus 1 does not fit in an int64, so an order taken from that
    // difference would come out wrong.
    Check({
        Ways("1 and 1.000001 (within 1e-05)", "push.d 1", "push.d 1.000001", "d.d", "011010"),
        Ways("1 and 1.1", "push.d 1", "push.d 1.1", "d.d", "110100"),
        Ways("1.1 and 1", "push.d 1.1", "push.d 1", "d.d", "000111"),
        Ways("0.1 + 0.2 and 0.3", "push.d 0.1; push.d 0.2; add.d.d", "push.d 0.3", "d.d", "011010"),
        Ways("1.000005 and 1", "push.d 1.000005", "push.d 1", "d.d", "011010"),
        Ways("1.00002 and 1", "push.d 1.00002", "push.d 1", "d.d", "000111"),
        Ways("1 and 0.999995", "push.d 1", "push.d 0.999995", "d.d", "011010"),
        Ways("int32 3 and 5", "pushi 3", "pushi 5", "i.i", "110100"),
        Ways("double 2.5 and int32 2", "push.d 2.5", "pushi 2", "i.d", "000111"),
        Ways("int32 2 and double 2.000001", "pushi 2", "push.d 2.000001", "d.i", "011010"),
        Ways("bool true and int32 1", "push.b true", "pushi 1", "i.b", "011010"),
        Ways("int64 and int32", "push.l 0x100000000", "pushi 1", "i.l", "000111"),
        Ways("int64 and double", "push.l 3", "push.d 3.5", "d.l", "110100"),
        Ways("int32 variable and int64 variable", "push.v arg.0", "push.v arg.1", "v.v", "000111"),
        Ways("bool variable and number variable", "push.v arg.2", "push.d 1; conv.d.v", "v.v", "011010"),
        Ways("a reference compares as its int32", "push.v arg.8", "push.i 100000", "i.v", "011010"),
        Ways("the most negative int64 and 1", "push.l -9223372036854775808", "pushi 1", "i.l", "110100"),
        Ways("the largest int64 and -1", "push.l 9223372036854775807", "push.l -1", "l.l", "000111"),
    });
}

TEST(SemanticsCompare, NotANumberAndInfinities)
{
    // NaN makes every comparison false except ne, even against itself. Equal infinities need more
    // than a test of the difference against the epsilon: inf - inf is NaN, which is within no
    // bound, yet the row expects "011010".
    Check({
        Ways("NaN and NaN: only not equal", "push.d nan", "push.d nan", "d.d", "000100"),
        Ways("NaN and int32", "push.d nan", "pushi 1", "i.d", "000100"),
        Ways("inf and inf are equal", "push.d inf", "push.d inf", "d.d", "011010"),
        Ways("-inf and inf", "push.d -inf", "push.d inf", "d.d", "110100"),
        Ways("inf and a large number", "push.d inf", "push.d 1e308", "d.d", "000111"),
        Ways("inf and the text inf", "push.d inf", "push.s \"inf\"", "s.d", "011010"),
    });
}

TEST(SemanticsCompare, EpsilonSetToItsSmallest)
{
    // math_set_epsilon(0) stores 1e-11.
    semantics::Setting tiny;
    // The hook runs inside the started game, just before the first case. With 1e-11, a gap of
    // 1e-12 still counts as equal, while 1 and 1.000001, equal under 1e-05, now order as less.
    tiny.before = [] { QBLMathEpsilon = 1e-11; };
    // The epsilon is a global that outlives this game and Check does not save it, so without this
    // line later tests in the same process would compare with 1e-11.
    tiny.after = [] { QBLMathEpsilon = 1e-05; };
    Check(
        {
            Ways("1 and 1 + 1e-12", "push.d 1", "push.d 1.000000000001", "d.d", "011010"),
            Ways("1 and 1.000001", "push.d 1", "push.d 1.000001", "d.d", "110100"),
        },
        tiny);
}

TEST(SemanticsCompare, StringsAgainstNumbersAndTexts)
{
    // Against a number the text is parsed, and the type of the number picks the parser, which
    // shows in the fault: int64 for an int32, float for a double, bool for a bool. The 'abc' rows
    // are written out one by one because Ways starts with lt, which raises and would hide eq and
    // ne. Between two texts the first differing byte decides, so 'b' is above 'abc', and a prefix
    // sorts first. Byte 0xC3 must count as 195, above 'z' at 122; as a signed char it would be
    // negative and sort below.
    Check({
        Ways("typed text '5' and int32 5", "push.s \"5\"", "pushi 5", "i.s", "011010"),
        Ways("int32 5 and text ' 6'", "pushi 5", "push.s \" 6\"", "s.i", "110100"),
        Ways("double and text", "push.d 2.5", "push.s \"2.5\"", "s.d", "011010"),
        Ways("float and text", "push.f 1.5", "push.s \"1.5\"", "s.f", "011010"),
        Ways("int64 and hexadecimal text", "push.l 31", "push.s \"0x1F\"", "s.l", "011010"),
        Ways("the most negative int64 and the text 1", "push.l -9223372036854775808", "push.s \"1\"", "s.l",
             "110100"),
        Ways("text 'TRUE' and bool", "push.s \"TRUE\"", "push.b true", "b.s", "011010"),
        Ways("text '0.6' and bool", "push.b true", "push.s \"0.6\"", "s.b", "011010"),
        Ways("string variable and number variable", "push.s \"3\"; conv.s.v", "pushi 4; conv.i.v", "v.v", "110100"),
        // A text that is no number: equal and not equal answer without a
        // report, the orderings report the parse.
        {"'abc' = 5 and 'abc' != 5", "push.s \"abc\"; pushi 5; cmp.eq.i.s; ret.b", {"= bool 0"}},
        {"'abc' != 5", "push.s \"abc\"; pushi 5; cmp.ne.i.s; ret.b", {"= bool 1"}},
        {"'abc' < int32 5", "push.s \"abc\"; pushi 5; cmp.lt.i.s; ret.b",
         {"! unable to convert string \"abc\" to int64"}},
        {"double < 'abc'", "push.d 5; push.s \"abc\"; cmp.lt.s.d; ret.b", {"! unable to convert string \"abc\" to float"}},
        {"'yes' > bool", "push.s \"yes\"; push.b true; cmp.gt.b.s; ret.b", {"! unable to convert string \"yes\" to bool"}},
        // Texts: bytes compared as unsigned, no epsilon.
        Ways("'abc' and 'abd'", "push.s \"abc\"", "push.s \"abd\"", "s.s", "110100"),
        Ways("'b' and 'abc'", "push.s \"b\"", "push.s \"abc\"", "s.s", "000111"),
        Ways("'ab' and 'abc'", "push.s \"ab\"", "push.s \"abc\"", "s.s", "110100"),
        Ways("a byte above 127 sorts after ASCII", "push.s \"\\xC3\\xA9\"", "push.s \"z\"", "s.s", "000111"),
        Ways("a joined text and the same constant", "push.s \"a\"; push.s \"b\"; add.s.s", "push.s \"ab\"", "s.s",
             "011010"),
        Ways("empty texts", "push.s \"\"", "push.s \"\"", "s.s", "011010"),
        Ways("string variables", "push.s \"x\"; conv.s.v", "push.s \"y\"; conv.s.v", "v.v", "110100"),
    });
}

TEST(SemanticsCompare, ObjectsUndefinedAndFaults)
{
    // Kinds that cannot be ordered against each other give "000100": ne holds and nothing is
    // raised, even for float 1 against double 1. Arrays are stricter, since ordering one against a
    // number raises while eq just answers false. In the null faults the number counts from the top
    // of the stack, so the right operand is 1 and the left one is 2.
    Check({
        Ways("a struct and itself", "push.v arg.5", "push.v arg.5", "v.v", "011010"),
        Ways("a struct and a number", "push.v arg.5", "pushi 1", "i.v", "000100"),
        Ways("a ptr and itself", "push.v arg.6", "push.v arg.6", "v.v", "011010"),
        {"a struct and a ptr are not equal", "push.v arg.5; push.v arg.6; cmp.eq.v.v; ret.b", {"= bool 0"}},
        Ways("undefined and undefined", "push.v arg.4", "push.v arg.4", "v.v", "011010"),
        Ways("undefined and 0", "push.v arg.4", "pushi 0", "i.v", "000100"),
        Ways("a text and undefined", "push.s \"\"", "push.v arg.4", "v.s", "000100"),
        Ways("float and double have no comparison", "push.f 1", "push.d 1", "d.f", "000100"),
        // Arrays: identity only, or against an array or undefined.
        Ways("an array and itself", "push.v arg.3", "push.v arg.3", "v.v", "011010"),
        Ways("an array and undefined", "push.v arg.3", "push.v arg.4", "v.v", "000100"),
        {"an array = a number", "push.v arg.3; pushi 1; cmp.eq.i.v; ret.b", {"= bool 0"}},
        {"an array < a number", "push.v arg.3; pushi 1; cmp.lt.i.v; ret.b", {"! illegal array use"}},
        {"a number >= an array", "pushi 1; push.v arg.3; cmp.ge.v.i; ret.b", {"! illegal array use"}},
        {"null on the left", "push.v arg.7; pushi 1; cmp.eq.i.v; ret.b", {"! DoSet :2: Malformed variable"}},
        {"null on the right", "pushi 1; push.v arg.7; cmp.eq.v.i; ret.b", {"! DoSet :1: Malformed variable"}},
    });
}

TEST(SemanticsCompare, Branches)
{
    // The loop prints 3, 2 and 1, then leaves with local.n at 0, which is a real by then because
    // the subtraction gave a number. Branch operands count words of four bytes: "b 2" at byte 0
    // aims at byte 8, inside the operand of the push.d that starts at byte 4. In "b 3; exit" the
    // code ends at byte 8, so 12 lies past it, whereas a branch to exactly the end is allowed and
    // returns nothing.
    Check({
        {"bf jumps on false", R"(
            pushi 1; pushi 2; cmp.gt.i.i
            bf no
            push.s "yes"; ret.s
        no: push.s "no"; ret.s)",
         {"= string \"no\""}},
        {"bt jumps on any non-zero int32", R"(
            pushi -2
            bt yes
            push.s "no"; ret.s
        yes: push.s "yes"; ret.s)",
         {"= string \"yes\""}},
        {"a loop counts down with a backward branch", R"(
            pushi 3; pop.v.i local.n
        top:
            push.v local.n
            call show_debug_message, 1
            popnull.v
            push.v local.n; pushi 1; sub.i.v; pop.v.v local.n
            push.v local.n; pushi 0; cmp.gt.i.v
            bt top
            push.v local.n; ret.v)",
         {"3", "2", "1", "= real 0"}},
        {"a branch to the end of the code ends it", "b end; push.s \"not here\"; ret.s\nend:", {}},
        {"a branch onto an operand word", "b 2; push.d 1; ret.d", {"! Invalid branch target 8"}},
        {"a branch past the end of the code", "b 3; exit", {"! Invalid branch target 12"}},
    });
}

} // namespace
