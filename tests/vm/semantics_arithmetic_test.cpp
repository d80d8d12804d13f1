// Arithmetic and logic instructions in assembled code: the result of every
// type pair that matters (typed items and variables of each kind), where the
// result goes, strings in arithmetic, and the exact fault texts.
// arg.0 int32 7, arg.1 int64 5, arg.2 true, arg.3 an array, arg.4 undefined,
// arg.5 a struct, arg.6 a ptr, arg.7 null, arg.8 a reference.
#include "SemanticsFixture.h"

#include <gtest/gtest.h>

namespace {

using semantics::Check;

// The fault for text that is parsed as a number and is not one. It is shared by the add, subtract,
// bitwise and negate tables; "! " marks an expected fault, and the rest must match the
// interpreter's text.
const std::string kNotFloatX = "! unable to convert string \"x\" to float";

// The left operand is pushed first and the right one lies on top. The first type letter of an
// instruction names the top item and the second the one below it, so "push.d 1.5; pushi 2;
// add.i.d" is double + int32. Swapping the letters without swapping the pushes would describe a
// different stack. The ret letter must fit the type the pair produces: add.l.i leaves an int64 and
// needs ret.l.
TEST(SemanticsArithmetic, AddByTypePair)
{
    // Expected lines start with "= " for the returned value and its kind, or "! " for a fault.
    // Wrapping and widening are visible in the numbers: 2147483647 + 1 becomes -2147483648 in 32
    // bits, while -1 + 0x200000000 is 8589934591 in 64. "4294967297" is 2^32 + 1, whose low 32
    // bits are 1, so 2 + it gives 3. In the faults ":1:" stands for the right operand and ":2:"
    // for the left: with an array on the left and undefined on the right, only the undefined one
    // is named.
    Check({
        // Typed items: the result is typed by the pair.
        {"double + double", "push.d 1.5; push.d 2.25; add.d.d; ret.d", {"= real 3.75"}},
        {"double + int32", "push.d 1.5; pushi 2; add.i.d; ret.d", {"= real 3.5"}},
        {"int32 + double", "pushi 2; push.d 1.5; add.d.i; ret.d", {"= real 3.5"}},
        {"int64 + double", "push.l 0x10000000000; push.d 0.5; add.d.l; ret.d", {"= real 1099511627776.5"}},
        {"int32 + int32 wraps in 32 bits", "push.i 2147483647; pushi 1; add.i.i; ret.i", {"= int32 -2147483648"}},
        {"int32 + int64 widens", "pushi -1; push.l 0x200000000; add.l.i; ret.l", {"= int64 8589934591"}},
        {"int64 + int64 wraps", "push.l 0x7FFFFFFFFFFFFFFF; push.l 1; add.l.l; ret.l", {"= int64 -9223372036854775808"}},
        // A string on the right is parsed by the left operand's type.
        {"double + string", "push.d 1.5; push.s \"2.5\"; add.s.d; ret.d", {"= real 4"}},
        {"int32 + string: low 32 bits of an int64 parse", "pushi 2; push.s \"4294967297\"; add.s.i; ret.i",
         {"= int32 3"}},
        {"int64 + string", "push.l 5; push.s \"0x10\"; add.s.l; ret.l", {"= int64 21"}},
        {"string + string joins", "push.s \"ab\"; push.s \"cd\"; add.s.s; ret.s", {"= string \"abcd\""}},
        {"string + empty string", "push.s \"\"; push.s \"cd\"; add.s.s; ret.s", {"= string \"cd\""}},
        {"string + double is no pair", "push.s \"2.5\"; push.d 1.5; add.d.s; ret.d", {"! DoAdd :: Execution Error"}},
        {"double + text that is no number", "push.d 1; push.s \"x\"; add.s.d; ret.d", {kNotFloatX}},
        {"int32 + text that is no integer", "pushi 1; push.s \"1.5\"; add.s.i; ret.i",
         {"! unable to convert string \"1.5\" to int64"}},
        {"bool is no operand of add", "push.b true; push.d 1; add.d.b; ret.d", {"! DoAdd :: Execution Error"}},
        {"float is no operand of add", "push.f 1.5; push.d 1; add.d.f; ret.d", {"! DoAdd :: Execution Error"}},
        // Variables: a variable result takes the kind of the computation.
        {"number variables give a number", "push.d 2; conv.d.v; push.d 3; conv.d.v; add.v.v; ret.v", {"= real 5"}},
        {"int32 variables stay int32", "push.v arg.0; push.v arg.0; add.v.v; ret.v", {"= int32 14"}},
        {"typed int32 beside an int32 variable", "pushi 3; push.v arg.0; add.v.i; ret.v", {"= int32 10"}},
        {"int32 variable + typed int64", "push.v arg.0; push.l 5; add.l.v; ret.v", {"= int64 12"}},
        {"int64 variable + number variable", "push.v arg.1; push.d 0.5; conv.d.v; add.v.v; ret.v", {"= real 5.5"}},
        {"a bool variable counts as a number", "push.v arg.2; push.v arg.2; add.v.v; ret.v", {"= real 2"}},
        {"string variables join", "push.s \"ab\"; conv.s.v; push.s \"cd\"; conv.s.v; add.v.v; ret.v",
         {"= string \"abcd\""}},
        {"number variable + string variable", "push.d 1; conv.d.v; push.s \"2\"; conv.s.v; add.v.v; ret.v",
         {"= real 3"}},
        {"string variable + number variable is no pair", "push.s \"2\"; conv.s.v; pushi 1; conv.i.v; add.v.v; ret.v",
         {"! DoAdd :: Execution Error"}},
        // Kinds that take no part: the right operand is checked first.
        {"array on the right", "push.d 1; conv.d.v; push.v arg.3; add.v.v; ret.v", {"! DoAdd :1: illegal array use"}},
        {"array on the left", "push.v arg.3; push.d 1; conv.d.v; add.v.v; ret.v", {"! DoAdd :2: illegal array use"}},
        {"both bad: the right one is reported", "push.v arg.3; push.v arg.4; add.v.v; ret.v",
         {"! DoAdd :1: undefined value"}},
        {"ptr", "push.v arg.6; pushi 1; add.i.v; ret.v", {"! DoAdd :2: illegal pointer use"}},
        {"struct", "pushi 1; push.v arg.5; add.v.i; ret.v", {"! DoAdd :1: Malformed variable"}},
        {"null", "pushi 1; push.v arg.7; add.v.i; ret.v", {"! DoAdd :1: Malformed variable"}},
        {"reference", "pushi 1; push.v arg.8; add.v.i; ret.v", {"! DoAdd :1: Malformed variable"}},
    });
}

// Order now matters: "pushi 3; pushi 5; sub.i.i" is 3 - 5 = -2. Unlike add, subtraction parses a
// string on the left as well, so "10" - 4 is 6, and a leading blank as in " 4" is accepted.
// Multiplication treats text differently again: with an int32 or double count on the left it
// repeats the text instead of parsing it.
TEST(SemanticsArithmetic, SubtractAndMultiply)
{
    // 65536 * 65536 is 2^32, whose low 32 bits are 0; with an int64 on the left, 0x100000000 * 3
    // keeps its full 12884901888. A repeat count of 2.9 is cut to 2, and -1 gives the empty text
    // and no fault. The pairing is strict: the count has to be on the left, and a typed int64
    // count is refused. In multiply's operand faults an array is named as such only on the right;
    // on the left it is reported as a malformed variable. The missing blank in "DoSub::" is part
    // of the text being matched.
    Check({
        {"int32 - int32", "pushi 3; pushi 5; sub.i.i; ret.i", {"= int32 -2"}},
        {"int64 - double", "push.l 5; push.d 0.5; sub.d.l; ret.d", {"= real 4.5"}},
        {"int64 - int32", "push.l 5; pushi 7; sub.i.l; ret.l", {"= int64 -2"}},
        {"a typed string is parsed as a number", "push.s \"10\"; pushi 4; sub.i.s; ret.d", {"= real 6"}},
        {"a string variable is parsed as a number", "push.d 10; conv.d.v; push.s \" 4\"; conv.s.v; sub.v.v; ret.v",
         {"= real 6"}},
        {"text that is no number", "push.s \"x\"; pushi 4; sub.i.s; ret.d", {kNotFloatX}},
        {"bool beside a double", "push.b true; push.d 1; sub.d.b; ret.d", {"! DoSub:: Execution Error"}},
        {"undefined on the left", "push.v arg.4; pushi 1; sub.i.v; ret.v", {"! DoSub :2: undefined value"}},
        {"ptr on the right", "pushi 1; push.v arg.6; sub.v.i; ret.v", {"! DoSub :1: illegal pointer use"}},

        {"int32 * int32 wraps", "push.i 65536; push.i 65536; mul.i.i; ret.i", {"= int32 0"}},
        {"int32 variable * double", "push.v arg.0; push.d 0.5; mul.d.v; ret.v", {"= real 3.5"}},
        {"int64 * int32", "push.l 0x100000000; pushi 3; mul.i.l; ret.l", {"= int64 12884901888"}},
        {"count * text repeats it", "pushi 3; push.s \"ab\"; mul.s.i; ret.s", {"= string \"ababab\""}},
        {"a double count is truncated", "push.d 2.9; push.s \"ab\"; mul.s.d; ret.s", {"= string \"abab\""}},
        {"a count of 0 or less gives the empty text", "pushi -1; push.s \"ab\"; mul.s.i; ret.s", {"= string \"\""}},
        {"number variable * string variable", "push.d 2; conv.d.v; push.s \"xy\"; conv.s.v; mul.v.v; ret.v",
         {"= string \"xyxy\""}},
        {"text * count is no pair", "push.s \"ab\"; pushi 3; mul.i.s; ret.s", {"! DoMul :: Execution Error"}},
        {"int64 count * text is no pair", "push.l 2; push.s \"ab\"; mul.s.l; ret.s", {"! DoMul :: Execution Error"}},
        {"text * text is no pair", "push.s \"2\"; push.s \"3\"; mul.s.s; ret.s", {"! DoMul :: Execution Error"}},
        // The multiply's own texts, without the instruction's name.
        {"array on the right", "pushi 2; push.v arg.3; mul.v.i; ret.v", {"! illegal array use"}},
        {"array on the left", "push.v arg.3; pushi 2; mul.i.v; ret.v", {"! Variable is malformed"}},
        {"undefined", "pushi 2; push.v arg.4; mul.v.i; ret.v", {"! undefined value"}},
        {"ptr", "pushi 2; push.v arg.6; mul.v.i; ret.v", {"! illegal pointer use"}},
        {"struct", "pushi 2; push.v arg.5; mul.v.i; ret.v", {"! Variable is malformed"}},
    });
}

// Three instructions with different ideas of zero. div faults on an integer zero but lets a double
// divided by 0 become infinite. rem truncates both operands first, so a divisor of 0.5 is already
// zero. mod works on the doubles themselves and faults for a divisor below 1e-10, so a double mod
// 0 is a fault where a double / 0 is not. A change to one of these checks should not be copied to
// the others.
TEST(SemanticsArithmetic, DivideRemainderAndModulo)
{
    // The quotient of -2147483648 / -1 does not fit in an int32; plain C++ division is undefined
    // there, so the wrapped result and the matching mod result of 0 are pinned. rem of 7.9 and 2.5
    // is 7 / 2 = 3, and with an int64 beside a double it is int64: 9 / 2 = 4. Beside an int32 a
    // double makes the result a double. mod follows the left sign: -7 is -2 * 3 - 1, giving -1,
    // and -5.5 mod 2 gives -1.5.
    Check({
        {"int32 / int32 truncates", "pushi 7; pushi 2; div.i.i; ret.i", {"= int32 3"}},
        {"negative int32 / int32 truncates toward zero", "pushi -7; pushi 2; div.i.i; ret.i", {"= int32 -3"}},
        {"double / int32", "push.d 7; pushi 2; div.i.d; ret.d", {"= real 3.5"}},
        {"int64 / int32", "push.l -7; pushi 2; div.i.l; ret.l", {"= int64 -3"}},
        {"the most negative int32 / -1", "push.i -2147483648; push.i -1; div.i.i; ret.i", {"= int32 -2147483648"}},
        {"double / 0 is infinite", "push.d 1; pushi 0; div.i.d; ret.d", {"= real inf"}},
        {"int32 / 0", "pushi 7; pushi 0; div.i.i; ret.i", {"! DoDiv :: Divide by zero"}},
        {"int64 / 0", "push.l 7; push.l 0; div.l.l; ret.l", {"! DoDiv :: Divide by zero"}},
        {"int32 variable / int32 variable", "push.v arg.0; pushi 2; div.i.v; ret.v", {"= int32 3"}},
        {"a string is parsed", "push.s \"9\"; pushi 2; div.i.s; ret.d", {"= real 4.5"}},
        {"array", "push.v arg.3; pushi 2; div.i.v; ret.v", {"! DoDiv :2: illegal array use"}},

        // rem is the integer quotient of the truncated operands.
        {"rem double, double", "push.d 7.9; push.d 2.5; rem.d.d; ret.d", {"= real 3"}},
        {"rem int32, int32", "pushi -7; pushi 2; rem.i.i; ret.i", {"= int32 -3"}},
        {"rem double, int64 gives int64", "push.d 9.5; push.l 2; rem.l.d; ret.l", {"= int64 4"}},
        {"rem int32, double gives a double", "pushi 7; push.d 2.9; rem.d.i; ret.d", {"= real 3"}},
        {"rem by 0.5 (0 once truncated)", "push.d 7.9; push.d 0.5; rem.d.d; ret.d", {"! DoRem :: Divide by zero"}},
        {"rem by NaN", "push.d 7; push.d nan; rem.d.d; ret.d", {"! DoRem :: Divide by zero"}},
        {"rem of variables", "push.v arg.0; push.v arg.1; rem.v.v; ret.v", {"= int64 1"}},
        {"rem undefined", "pushi 1; push.v arg.4; rem.v.i; ret.v", {"! DoRem :1: undefined value"}},

        {"mod int32 keeps the sign of the left", "pushi -7; pushi 3; mod.i.i; ret.i", {"= int32 -1"}},
        {"mod doubles", "push.d 5.5; push.d 2; mod.d.d; ret.d", {"= real 1.5"}},
        {"mod negative double", "push.d -5.5; pushi 2; mod.i.d; ret.d", {"= real -1.5"}},
        {"mod int64", "push.l -7; push.l 3; mod.l.l; ret.l", {"= int64 -1"}},
        {"the most negative int32 mod -1", "push.i -2147483648; push.i -1; mod.i.i; ret.i", {"= int32 0"}},
        {"mod by a double below 1e-10", "push.d 1; push.d 1e-11; mod.d.d; ret.d", {"! DoMod :: Divide by zero"}},
        {"mod by a small double above 1e-10", "push.d 1; push.d 0.25; mod.d.d; ret.d", {"= real 0"}},
        {"mod of a double by int32 0", "push.d 5; pushi 0; mod.i.d; ret.d", {"! DoMod :: Divide by zero"}},
        {"mod of int32 by 0", "pushi 5; pushi 0; mod.i.i; ret.i", {"! DoMod :: Divide by zero"}},
        {"mod bool is no pair", "push.b true; push.b true; mod.b.b; ret.b", {"! DoMod :: Execution Error"}},
    });
}

// The integer cases use 12 (1100) and 10 (1010), whose and, or and xor are 8, 14 and 6, so a
// mix-up between the three instructions shows at once. An int64 beside a double gives an int64
// here, whereas add and subtract give a double for that pair. Typed bools and bool variables
// differ too: or of two typed bools stays a bool, while or of two bool variables gives real 1.
TEST(SemanticsArithmetic, BitwiseAndLogic)
{
    // Truncation is toward zero: -1.5 becomes -1, which has every bit set, so and with 255 leaves
    // 255; rounding down to -2 would leave 254. Beside a double, true counts as the number 1: 3
    // and 1 is 1, 2 or 1 is 3. That mixed pair exists for and and or but not for xor, and an int32
    // beside a bool is no pair for and.
    Check({
        {"and int32", "pushi 12; pushi 10; and.i.i; ret.i", {"= int32 8"}},
        {"or int32", "pushi 12; pushi 10; or.i.i; ret.i", {"= int32 14"}},
        {"xor int32", "pushi 12; pushi 10; xor.i.i; ret.i", {"= int32 6"}},
        {"and doubles truncates first", "push.d 12.7; push.d 10.2; and.d.d; ret.d", {"= real 8"}},
        {"and of a negative double", "push.d -1.5; pushi 255; and.i.d; ret.d", {"= real 255"}},
        {"and double, int64 gives int64", "push.d 12.7; push.l 10; and.l.d; ret.l", {"= int64 8"}},
        {"or int64, double gives int64", "push.l 12; push.d 3.9; or.d.l; ret.l", {"= int64 15"}},
        {"xor int32, int64", "pushi 12; push.l 10; xor.l.i; ret.l", {"= int64 6"}},
        {"and of a string", "push.s \"12\"; pushi 10; and.i.s; ret.d", {"= real 8"}},
        {"and of a bad string", "push.s \"x\"; pushi 10; and.i.s; ret.d", {kNotFloatX}},
        // Booleans: logical between two, a number beside a double.
        {"and bools", "push.b true; push.b false; and.b.b; ret.b", {"= bool 0"}},
        {"or bools", "push.b false; push.b true; or.b.b; ret.b", {"= bool 1"}},
        {"xor bools", "push.b true; push.b true; xor.b.b; ret.b", {"= bool 0"}},
        {"and double, bool", "push.d 3; push.b true; and.b.d; ret.d", {"= real 1"}},
        {"or double, bool", "push.d 2; push.b true; or.b.d; ret.d", {"= real 3"}},
        {"or bool, double", "push.b true; push.d 4; or.d.b; ret.d", {"= real 5"}},
        {"xor double, bool is no pair", "push.d 2; push.b true; xor.b.d; ret.d", {"! DoXor :: Execution Error"}},
        {"and int32, bool is no pair", "pushi 2; push.b true; and.b.i; ret.i", {"! DoAnd :: Execution Error"}},
        {"or of bool variables works on their numbers", "push.v arg.2; push.v arg.2; or.v.v; ret.v", {"= real 1"}},
        {"and of int32 variables", "push.v arg.0; pushi 3; and.i.v; ret.v", {"= int32 3"}},
        {"or array", "push.v arg.3; pushi 1; or.i.v; ret.v", {"! DoOr :2: illegal array use"}},
        {"xor undefined", "pushi 1; push.v arg.4; xor.v.i; ret.v", {"! DoXor :1: undefined value"}},
        {"and struct", "pushi 1; push.v arg.5; and.v.i; ret.v", {"! DoAnd :1: Malformed variable"}},
    });
}

// The left operand sets the width of the shift and with it how many bits of the count are used. An
// int32 uses 5, so 33 acts as 1; an int64 or a double uses 6, so 33 stays 33 and 1 becomes 2^33 =
// 8589934592. A double count does not widen an int32: 33.9 is cut to 33, then to 1, and the 2 is
// returned as a double.
TEST(SemanticsArithmetic, Shifts)
{
    // For >>, -8 shifted by 1 has the bits FFFFFFFC. With the signed flag these read as -4;
    // without it the top bit is clear, giving 7FFFFFFC = 2147483644. When the result goes to a
    // double, the signed form is read as unsigned and becomes 4294967292, not -4. The operand
    // number in the faults is uneven: an array on the right of shl has none, while undefined on
    // the left has ":2:" and a ptr on the right of shr has ":1:".
    Check({
        {"int32 << uses 5 count bits", "pushi 1; pushi 33; shl.i.i; ret.i", {"= int32 2"}},
        {"int64 << uses 6 count bits", "push.l 1; pushi 33; shl.i.l; ret.l", {"= int64 8589934592"}},
        {"double << shifts in 64 bits", "push.d 1; pushi 33; shl.i.d; ret.d", {"= real 8589934592"}},
        {"int32 << double shifts in 32 bits", "pushi 1; push.d 33.9; shl.d.i; ret.d", {"= real 2"}},
        {"<< of a negative double is signed", "push.d -1; pushi 4; shl.i.d; ret.d", {"= real -16"}},
        {"int32 >> clears the sign bit", "pushi -8; pushi 1; shr.i.i; ret.i", {"= int32 2147483644"}},
        {"int32 >> signed keeps it", "pushi -8; pushi 1; shr.i.i signed; ret.i", {"= int32 -4"}},
        {"int64 >> clears the sign bit", "push.l -8; pushi 1; shr.i.l; ret.l", {"= int64 9223372036854775804"}},
        {"signed >> to a double reads as unsigned", "pushi -8; push.d 1; shr.d.i signed; ret.d", {"= real 4294967292"}},
        {">> to a double, sign bit cleared", "pushi -8; push.d 1; shr.d.i; ret.d", {"= real 2147483644"}},
        {"shl of a string", "push.s \"3\"; pushi 2; shl.i.s; ret.d", {"= real 12"}},
        {"shl of int32 variables", "push.v arg.0; pushi 1; shl.i.v; ret.v", {"= int32 14"}},
        {"shl array on the right", "pushi 1; push.v arg.3; shl.v.i; ret.v", {"! DoShl :: illegal array use"}},
        {"shl undefined on the left", "push.v arg.4; pushi 1; shl.i.v; ret.v", {"! DoShl :2: undefined value"}},
        {"shr ptr", "pushi 1; push.v arg.6; shr.v.i; ret.v", {"! DoShr :1: illegal pointer use"}},
        {"shl bools is no pair", "push.b true; push.b true; shl.b.b; ret.b", {"! DoShl :: Execution Error"}},
        {"shr bools is no pair", "push.b true; push.b true; shr.b.b; ret.b", {"! DoShr :: Execution Error"}},
    });
}

// Both instructions work on the top item in place, and the kind of a variable normally stays: a
// bool variable holding 1 becomes bool -1 under neg and bool -2 under not, values outside 0 and 1.
// Strings are the exception, since they are parsed and come back as a number. For that reason code
// using neg.s or not.s must go on with .v instructions, as the cases here do with ret.v and
// popnull.v.
TEST(SemanticsArithmetic, NegateAndNot)
{
    // Negating -2147483648 has no int32 result and wraps to itself. not is logical only for a
    // typed bool; elsewhere it complements, so 5 gives -6, 7 gives -8, and 5.7 is cut to 5 first
    // and gives -6. The two also word their faults differently: neg tells a ptr, undefined, a
    // reference and a struct apart, while not reports both undefined and a ptr as a malformed
    // variable and gives no operand number.
    Check({
        {"neg double", "push.d 2.5; neg.d; ret.d", {"= real -2.5"}},
        {"neg float", "push.f 1.5; neg.f; ret.f", {"= real -1.5"}},
        {"neg int32 wraps", "push.i -2147483648; neg.i; ret.i", {"= int32 -2147483648"}},
        {"neg int64", "push.l 5; neg.l; ret.l", {"= int64 -5"}},
        {"neg of an int32 variable", "push.v arg.0; neg.v; ret.v", {"= int32 -7"}},
        {"neg of an int64 variable", "push.v arg.1; neg.v; ret.v", {"= int64 -5"}},
        {"neg of a bool variable keeps the kind", "push.v arg.2; neg.v; ret.v", {"= bool -1"}},
        {"neg of a string variable gives a number", "push.s \"3\"; conv.s.v; neg.v; ret.v", {"= real -3"}},
        // A typed string becomes a 16-byte variable: the item below stays intact.
        {"neg of a typed string", "pushi 99; push.s \"3\"; neg.s; ret.v", {"= real -3"}},
        {"neg of a typed string grows the stack", "pushi 99; push.s \"3\"; neg.s; popnull.v; ret.i", {"= int32 99"}},
        {"neg of bad text", "push.s \"x\"; neg.s; ret.v", {kNotFloatX}},
        {"neg array", "push.v arg.3; neg.v; ret.v", {"! DoNeg :1: illegal array use"}},
        {"neg ptr", "push.v arg.6; neg.v; ret.v", {"! DoNeg :1: illegal pointer use"}},
        {"neg undefined", "push.v arg.4; neg.v; ret.v", {"! DoNeg :1: undefined value"}},
        {"neg reference", "push.v arg.8; neg.v; ret.v", {"! DoNeg :1: illegal reference use"}},
        {"neg struct", "push.v arg.5; neg.v; ret.v", {"! DoNeg :1: Malformed variable"}},

        {"not bool is logical", "push.b true; not.b; ret.b", {"= bool 0"}},
        {"not int32 complements", "pushi 5; not.i; ret.i", {"= int32 -6"}},
        {"not int64", "push.l 0; not.l; ret.l", {"= int64 -1"}},
        {"not double truncates and complements", "push.d 5.7; not.d; ret.d", {"= real -6"}},
        {"not of a bool variable complements its number", "push.v arg.2; not.v; ret.v", {"= bool -2"}},
        {"not of an int32 variable", "push.v arg.0; not.v; ret.v", {"= int32 -8"}},
        {"not of a typed string", "push.s \"5\"; not.s; ret.v", {"= real -6"}},
        {"not array", "push.v arg.3; not.v; ret.v", {"! DoNot :: illegal array use"}},
        {"not undefined", "push.v arg.4; not.v; ret.v", {"! DoNot :: Malformed variable"}},
        {"not ptr", "push.v arg.6; not.v; ret.v", {"! DoNot :: Malformed variable"}},
    });
}

} // namespace
