// Conversions in assembled code: every source and target type, variables of
// each kind as sources, the fault texts; then the number dialect that text
// is read with, strict (the default) and lax (the game's option).
#include "SemanticsFixture.h"

#include <gtest/gtest.h>

namespace {

using semantics::Check;

// Each case pushes one typed item, converts it and returns it with its new type, so the "= " line
// shows both the resulting kind and the value. Returned floats are shown as reals, widened to
// double, which is why 0.1 reads 0.10000000149011612 after passing through a float.
TEST(SemanticsConversion, FromTypedItems)
{
    // Narrowing depends on the source. Doubles truncate toward zero and clamp at the limits, so
    // 1e10 gives 2147483647, and NaN gives 0; a plain C++ cast of such values would be undefined.
    // An int64 instead keeps its low 32 bits: 0x100000005 gives 5, and the text "4294967297",
    // which is 2^32 + 1, gives 1. A bool is true only above 0.5, which makes -1 false. The
    // precision rows sit one past what the target can hold: 2^24 + 1 for float and 2^53 + 1 for
    // double.
    Check({
        {"double to float", "push.d 0.1; conv.d.f; ret.f", {"= real 0.10000000149011612"}},
        {"double to int32 truncates", "push.d -2.7; conv.d.i; ret.i", {"= int32 -2"}},
        {"double to int32 saturates", "push.d 1e10; conv.d.i; ret.i", {"= int32 2147483647"}},
        {"NaN to int32 is 0", "push.d nan; conv.d.i; ret.i", {"= int32 0"}},
        {"double to int64 saturates", "push.d -1e19; conv.d.l; ret.l", {"= int64 -9223372036854775808"}},
        {"double 0.5 to bool is false", "push.d 0.5; conv.d.b; ret.b", {"= bool 0"}},
        {"double 0.51 to bool is true", "push.d 0.51; conv.d.b; ret.b", {"= bool 1"}},
        {"double to variable", "push.d 2.5; conv.d.v; ret.v", {"= real 2.5"}},
        {"double 3 to text", "push.d 3; conv.d.s; ret.s", {"= string \"3\""}},
        {"double 0.1 to text", "push.d 0.1; conv.d.s; ret.s", {"= string \"0.1\""}},
        {"six significant digits", "push.d 1234567; conv.d.s; ret.s", {"= string \"1.23457e+06\""}},
        {"a small double to text", "push.d 0.00001; conv.d.s; ret.s", {"= string \"1e-05\""}},
        {"infinity to text", "push.d -inf; conv.d.s; ret.s", {"= string \"-inf\""}},

        {"float to double is exact", "push.f 0.1; conv.f.d; ret.d", {"= real 0.10000000149011612"}},
        {"float to int32", "push.f -2.7; conv.f.i; ret.i", {"= int32 -2"}},
        {"float to bool", "push.f 0.75; conv.f.b; ret.b", {"= bool 1"}},
        {"float to text", "push.f 0.1; conv.f.s; ret.s", {"= string \"0.1\""}},

        {"int32 to float", "push.i 16777217; conv.i.f; ret.f", {"= real 16777216"}},
        {"int32 to int64 sign-extends", "pushi -1; conv.i.l; ret.l", {"= int64 -1"}},
        {"int32 -1 to bool is false", "pushi -1; conv.i.b; ret.b", {"= bool 0"}},
        {"int32 2 to bool is true", "pushi 2; conv.i.b; ret.b", {"= bool 1"}},
        {"int32 to variable is a number", "pushi -3; conv.i.v; ret.v", {"= real -3"}},
        {"int32 to text", "pushi -42; conv.i.s; ret.s", {"= string \"-42\""}},

        {"int64 to double", "push.l 9007199254740993; conv.l.d; ret.d", {"= real 9007199254740992"}},
        {"int64 to int32 keeps the low 32 bits", "push.l 0x100000005; conv.l.i; ret.i", {"= int32 5"}},
        {"int64 -1 to bool is false", "push.l -1; conv.l.b; ret.b", {"= bool 0"}},
        {"int64 to variable stays int64", "push.l 0x100000000; conv.l.v; ret.v", {"= int64 4294967296"}},
        {"int64 to text", "push.l -9223372036854775808; conv.l.s; ret.s", {"= string \"-9223372036854775808\""}},

        {"bool to double", "push.b true; conv.b.d; ret.d", {"= real 1"}},
        {"bool to int64", "push.b true; conv.b.l; ret.l", {"= int64 1"}},
        {"bool to variable", "push.b true; conv.b.v; ret.v", {"= bool 1"}},
        {"true to text", "push.b true; conv.b.s; ret.s", {"= string \"true\""}},
        {"false to text", "push.b false; conv.b.s; ret.s", {"= string \"false\""}},

        {"text to double", "push.s \"12.5\"; conv.s.d; ret.d", {"= real 12.5"}},
        {"text to float", "push.s \"0.1\"; conv.s.f; ret.f", {"= real 0.10000000149011612"}},
        {"text to int32 keeps the low 32 bits of an int64", "push.s \"4294967297\"; conv.s.i; ret.i", {"= int32 1"}},
        {"text to int64", "push.s \"-0x10\"; conv.s.l; ret.l", {"! unable to convert string \"-0x10\" to int64"}},
        {"text to bool", "push.s \"TRUE\"; conv.s.b; ret.b", {"= bool 1"}},
        {"text to variable", "push.s \"x\"; conv.s.v; ret.v", {"= string \"x\""}},
        {"text that is no number to double", "push.s \"x\"; conv.s.d; ret.d",
         {"! unable to convert string \"x\" to float"}},
        {"text that is no bool", "push.s \"yes\"; conv.s.b; ret.b", {"! unable to convert string \"yes\" to bool"}},

        {"to a debugger string is no pair", "push.d 1; conv.d.p; ret.d", {"! DoConv :: Execution Error"}},
    });
}

TEST(SemanticsConversion, FromVariables)
{
    // The sources are mostly the standard arguments that MakeArguments builds, such as arg.0 as
    // int32 7 and arg.8 as a reference whose low half is 100000. conv.v.v is not a plain copy:
    // int32 7 and bool true come back as reals 7 and 1. A bool held in a variable becomes the text
    // "1", where a typed bool gives "true". An address differs from run to run, so the ptr rows
    // check its typeof and compare two conversions of it instead of expecting a literal. Arrays
    // raise even for bool, the one target that undefined and null accept.
    Check({
        {"int32 variable to double", "push.v arg.0; conv.v.d; ret.d", {"= real 7"}},
        {"int32 variable to variable becomes a number", "push.v arg.0; conv.v.v; ret.v", {"= real 7"}},
        {"int64 variable to int32", "push.v arg.1; conv.v.i; ret.i", {"= int32 5"}},
        {"bool variable to text reads it as a number", "push.v arg.2; conv.v.s; ret.s", {"= string \"1\""}},
        {"bool variable to variable", "push.v arg.2; conv.v.v; ret.v", {"= real 1"}},
        {"number variable to int32", "push.d 7.9; conv.d.v; conv.v.i; ret.i", {"= int32 7"}},
        {"string variable to double", "push.s \"2.5\"; conv.s.v; conv.v.d; ret.d", {"= real 2.5"}},
        {"string variable that is no number", "push.s \"x\"; conv.s.v; conv.v.d; ret.d",
         {"! unable to convert string \"x\" to float"}},
        {"a reference reads as its int32", "push.v arg.8; conv.v.i; ret.i", {"= int32 100000"}},
        {"a reference to text", "push.v arg.8; conv.v.s; ret.s", {"= string \"100000\""}},
        // Objects: their address.
        {"a struct to bool", "push.v arg.5; conv.v.b; ret.b", {"= bool 1"}},
        {"a ptr to a variable is an int64", "push.v arg.6; conv.v.v; call \"@@typeof@@\", 1; ret.v",
         {"= string \"number\""}},
        {"a ptr to a variable keeps the address",
         "push.v arg.6; conv.v.v; push.v arg.6; conv.v.d; cmp.eq.d.v; ret.b", {"= bool 1"}},
        {"a struct to int64 is no pair", "push.v arg.5; conv.v.l; ret.l", {"! DoConv :: Execution Error"}},
        // Undefined and null only become bools.
        {"undefined to bool", "push.v arg.4; conv.v.b; ret.b", {"= bool 0"}},
        {"null to bool", "push.v arg.7; conv.v.b; ret.b", {"= bool 0"}},
        {"undefined to double", "push.v arg.4; conv.v.d; ret.d", {"! DoConv :1: illegal undefined/null use"}},
        {"null to text", "push.v arg.7; conv.v.s; ret.s", {"! DoConv :1: illegal undefined/null use"}},
        {"an array", "push.v arg.3; conv.v.b; ret.b", {"! DoConv :1: illegal array use"}},
    });
}

// Text read as numbers by each conversion target: double (tryParseDouble),
// int64 (tryParseInt64) and bool.
TEST(SemanticsConversion, StrictNumberParsing)
{
    // The shared start of the parse faults. Despite the name it serves all three targets: each
    // case adds the text, the closing quote and the target, as in noFloat + "12 \" to int64".
    const std::string noFloat = "! unable to convert string \"";
    // Strict parsing must use up the whole text, so "12 " fails although " 12" is read. The two
    // number parsers accept different notations: "1e3", "0X1F" and "-0x10" are numbers only to the
    // double parser, "1_000" and "_1" only to the int64 one. "0xFFFFFFFFFFFFFFFF" gives -1 even as
    // a double, because the 64 bits are taken as a signed integer first. Underscores between
    // digits are skipped, so "0b10_01" is binary 1001, or 9. In "0xFF_ff" reading stops after
    // 0xFF, and the rest makes the text fail.
    Check({
        {"'12'", "push.s \"12\"; conv.s.d; ret.d", {"= real 12"}},
        {"' 12' (white space first)", "push.s \" 12\"; conv.s.l; ret.l", {"= int64 12"}},
        {"'12 ' to double", "push.s \"12 \"; conv.s.d; ret.d", {noFloat + "12 \" to float"}},
        {"'12 ' to int64", "push.s \"12 \"; conv.s.l; ret.l", {noFloat + "12 \" to int64"}},
        {"'1e3' to double", "push.s \"1e3\"; conv.s.d; ret.d", {"= real 1000"}},
        {"'1e3' to int64", "push.s \"1e3\"; conv.s.l; ret.l", {noFloat + "1e3\" to int64"}},
        {"'12.5' to int64", "push.s \"12.5\"; conv.s.l; ret.l", {noFloat + "12.5\" to int64"}},
        {"'0x1F' to double", "push.s \"0x1F\"; conv.s.d; ret.d", {"= real 31"}},
        {"'0x1F' to int64", "push.s \"0x1F\"; conv.s.l; ret.l", {"= int64 31"}},
        {"'0X1F' to double (C notation)", "push.s \"0X1F\"; conv.s.d; ret.d", {"= real 31"}},
        {"'0X1F' to int64", "push.s \"0X1F\"; conv.s.l; ret.l", {noFloat + "0X1F\" to int64"}},
        {"'0x' alone", "push.s \"0x\"; conv.s.l; ret.l", {noFloat + "0x\" to int64"}},
        {"'-0x10' to double (C notation)", "push.s \"-0x10\"; conv.s.d; ret.d", {"= real -16"}},
        {"'0xFFFFFFFFFFFFFFFF' to double", "push.s \"0xFFFFFFFFFFFFFFFF\"; conv.s.d; ret.d", {"= real -1"}},
        {"'0b10_01'", "push.s \"0b10_01\"; conv.s.l; ret.l", {"= int64 9"}},
        {"'0xff_FF'", "push.s \"0xff_FF\"; conv.s.l; ret.l", {"= int64 65535"}},
        {"'0xFF_ff' stops at the lower-case group", "push.s \"0xFF_ff\"; conv.s.l; ret.l",
         {noFloat + "0xFF_ff\" to int64"}},
        {"'1_000' to int64", "push.s \"1_000\"; conv.s.l; ret.l", {"= int64 1000"}},
        {"'1_000' to double", "push.s \"1_000\"; conv.s.d; ret.d", {noFloat + "1_000\" to float"}},
        {"'1_'", "push.s \"1_\"; conv.s.l; ret.l", {"= int64 1"}},
        {"'_1' to int64", "push.s \"_1\"; conv.s.l; ret.l", {"= int64 1"}},
        {"'_1' to double", "push.s \"_1\"; conv.s.d; ret.d", {noFloat + "_1\" to float"}},
        {"'4294967297' to int64", "push.s \"4294967297\"; conv.s.l; ret.l", {"= int64 4294967297"}},
        {"'ref 42'", "push.s \"ref 42\"; conv.s.d; ret.d", {"= real 42"}},
        {"'ref x'", "push.s \"ref x\"; conv.s.d; ret.d", {noFloat + "ref x\" to float"}},
        {"'-inf'", "push.s \"-inf\"; conv.s.d; ret.d", {"= real -inf"}},
        {"'NaN'", "push.s \"NaN\"; conv.s.d; ret.d", {"= real nan"}},
        {"'Infinity'", "push.s \"Infinity\"; conv.s.d; ret.d", {"= real inf"}},
        {"the empty text", "push.s \"\"; conv.s.d; ret.d", {noFloat + "\" to float"}},
        {"'0.6' to bool", "push.s \"0.6\"; conv.s.b; ret.b", {"= bool 1"}},
        {"'0.5' to bool", "push.s \"0.5\"; conv.s.b; ret.b", {"= bool 0"}},
        {"'False' to bool", "push.s \"False\"; conv.s.b; ret.b", {"= bool 0"}},
        {"'true ' to bool", "push.s \"true \"; conv.s.b; ret.b", {noFloat + "true \" to bool"}},
        {"arithmetic reads the same way", "push.s \"12 \"; pushi 1; sub.i.s; ret.d", {noFloat + "12 \" to float"}},
    });
}

// Lax parsing takes the longest number at the start of the text and ignores what follows. The same
// texts are used as in the strict test where possible, so a change that mixes up the two modes
// shows in one of them.
TEST(SemanticsConversion, LaxNumberParsing)
{
    // The options chunk: format 2, flags with bit 31 (lax parsing) and bit
    // 29 (copy on write, as without options).
    semantics::Setting lax;
    // 0xA0000000 is 0x80000000 + 0x20000000, that is bits 31 and 29. Check appends this chunk
    // after the code block of the packed game, so the mode is set as the game loads and not by a
    // hook. Check also puts the strict flag back after the run, which keeps the lax mode from
    // reaching other tests.
    lax.chunks = "chunk OPTN { s32 -1; u32 2; u64 0xA0000000; zeros 44; u32 0 }";
    // Only two cases here still fail, and both convert to double, so each adds its text and "to
    // float".
    const std::string noFloat = "! unable to convert string \"";
    // "12abc" gives 12 and "10 apples" - 4 gives 6. The target still matters: "1_000" is 1 as a
    // double, which stops at the underscore, but 1000 as an int64, which skips it. "0xFF_ff",
    // refused in strict mode, now keeps the 0xFF already read and gives 255. Lax mode does not
    // make every text a number: "abc" has no leading number, and "0x" fails and is not read as 0
    // followed by an x.
    Check(
        {
            {"'12 ' to double", "push.s \"12 \"; conv.s.d; ret.d", {"= real 12"}},
            {"'12abc' to int64", "push.s \"12abc\"; conv.s.l; ret.l", {"= int64 12"}},
            {"'1_000' to double stops at the underscore", "push.s \"1_000\"; conv.s.d; ret.d", {"= real 1"}},
            {"'1_000' to int64", "push.s \"1_000\"; conv.s.l; ret.l", {"= int64 1000"}},
            {"'0xFF_ff' reads the first run", "push.s \"0xFF_ff\"; conv.s.l; ret.l", {"= int64 255"}},
            {"'0.6x' to bool", "push.s \"0.6x\"; conv.s.b; ret.b", {"= bool 1"}},
            {"arithmetic reads the same way", "push.s \"10 apples\"; pushi 4; sub.i.s; ret.d", {"= real 6"}},
            {"a number must still begin the text", "push.s \"abc\"; conv.s.d; ret.d", {noFloat + "abc\" to float"}},
            {"'0x' alone still fails", "push.s \"0x\"; conv.s.d; ret.d", {noFloat + "0x\" to float"}},
        },
        lax);
}

} // namespace
