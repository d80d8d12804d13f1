// Building strings: text forms and templates, fixed-point numbers, "#" line
// breaks, trimming, splitting, joining, concatenating, and visiting the
// characters of a string.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/Array.h"
#include "string_test_support.h"

namespace {

using namespace string_test;
using StringBuild = StringCalls;

// Takes the vector by value and releases each element once SET_RValue_Array has stored it, so
// callers can write Array({Str("a")}) inline with nothing left to release. The store has to come
// before the release. An empty list gives an array of length 0.
RValue Array(std::vector<RValue> elements)
{
    RValue a;
    a.pRefArray = ARRAY_RefAlloc();
    a.flags = 0;
    a.kind = VALUE_ARRAY;
    for (size_t i = 0; i < elements.size(); ++i) {
        SET_RValue_Array(&a, &elements[i], nullptr, int32_t(i));
        RELEASE_RValue(&elements[i]);
    }
    return a;
}

// The elements of an array result as texts (numbers as "#N"); the result is
// released.
std::vector<std::string> Elements(RValue result)
{
    std::vector<std::string> out;
    EXPECT_EQ(result.Kind(), VALUE_ARRAY);
    // EXPECT_EQ records a failure but lets the function run on, so this return is what keeps a
    // non-array from being read through pRefArray. The recorded failure also tells a wrong kind
    // apart from a real empty array, since both give an empty list here.
    if (result.Kind() != VALUE_ARRAY) return out;
    for (int32_t i = 0; i < Array_GetLength(result.pRefArray); ++i) {
        const RValue* v = Array_GetEntry(result.pRefArray, i);
        // The "#" mark separates a real 5 ("#5") from the string "5". int() cuts any fraction, so
        // this suits whole numbers only.
        out.push_back(v->Kind() == VALUE_REAL ? "#" + std::to_string(int(v->val)) : TextOf(*v));
    }
    // The texts are already copied into std::string objects, so the array can go.
    RELEASE_RValue(&result);
    return out;
}

using Texts = std::vector<std::string>;

TEST_F(StringBuild, TextFormsOfValues)
{
    RValue t;
    SetBool(&t, true);
    // Whole numbers print without decimals and others with two, so 1/3 becomes "0.33". Negative
    // zero loses its sign.
    EXPECT_EQ(Text("string", {Num(5)}), "5");
    EXPECT_EQ(Text("string", {Num(5.5)}), "5.50");
    EXPECT_EQ(Text("string", {Num(-0.0)}), "0");
    EXPECT_EQ(Text("string", {Num(1.0 / 3)}), "0.33");
    EXPECT_EQ(Text("string", {t}), "1");
    EXPECT_EQ(Text("string", {Undefined()}), "undefined");
    EXPECT_EQ(Text("string", {Array({Num(1), Num(2)})}), "[ 1,2 ]");
    // Strings are quoted inside an array, while a string passed directly to string() is not.
    EXPECT_EQ(Text("string", {Array({Str("a")})}), "[ \"a\" ]");
    EXPECT_EQ(Text("string", {Num(7), Str("{0}")}), "7");  // further arguments are ignored
    EXPECT_EQ(Text("string", {}), "");
    // A lone string is the same string value, braces and all.
    RValue s = Str("{{0}}");
    RValue r = Call("string", {s});
    // Comparing pointers shows that no new string was built; the text check below would pass for a
    // copy too.
    EXPECT_EQ(r.pRefString, s.pRefString);
    EXPECT_EQ(TextOf(r), "{{0}}");
    RELEASE_RValue(&r);
}

// Placeholder {N} counts from 0 and stands for the Nth value after the template. Each row is one
// call with its exact result, and the loop at the end runs them all.
TEST_F(StringBuild, TemplatesFillPlaceholders)
{
    struct Case {
        const char* function;
        std::vector<RValue> args;
        std::string expected;
    };
    std::vector<Case> cases;
    cases.push_back({"string", {Str("Hi {0}, {1}!"), Str("Bo"), Num(3)}, "Hi Bo, 3!"});
    // With a value present, the doubled braces act as escapes: "{{" gives "{" and "}}" gives "}",
    // so the 7 is not used.
    cases.push_back({"string", {Str("{{0}}"), Num(7)}, "{0}"});
    // There is one value, so index 2 names nothing and the placeholder stays as written.
    cases.push_back({"string", {Str("{2}"), Num(1)}, "{2}"});
    cases.push_back({"string", {Str("{0}{0}-{1}"), Str("x"), Str("y")}, "xx-y"});
    // A leading zero, a space before the brace and a missing closing brace each stop a placeholder
    // from being recognised, and the text is copied through.
    cases.push_back({"string", {Str("{01}{1 }{0"), Str("a"), Str("b")}, "{01}{1 }{0"});
    cases.push_back({"string", {Str("\xC3\xA9{0}\xC3\xA9}}"), Str("\xE2\x82\xAC")}, "\xC3\xA9\xE2\x82\xAC\xC3\xA9}"});
    // Read from the left, "{{" becomes "{" and the remaining "{0}" is filled with 1, which gives
    // "{1".
    cases.push_back({"string", {Str("{{{0}"), Num(1)}, "{1"});
    // The values are 0, 10, ... 100, so {10} is 100 and {1} is 10, joined as "10010". Reading just
    // one digit of the index would give a different text.
    std::vector<RValue> eleven = {Str("{10}{1}")};
    for (int i = 0; i < 11; ++i) eleven.push_back(Num(i * 10));
    cases.push_back({"string", eleven, "10010"});
    // "@@string@@" has no brace escapes: "{{" stays doubled, and in "{{0}}" the inner {0} is
    // filled, leaving the outer braces around the 1.
    cases.push_back({"@@string@@", {Str("{{"), Num(1)}, "{{"});
    cases.push_back({"@@string@@", {Str("{{0}}"), Num(1)}, "{1}"});
    // string_ext takes its values from an array, so {1} is "b". With an empty array the template
    // comes back unchanged, doubled braces included.
    cases.push_back({"string_ext", {Str("{1}{0}"), Array({Str("a"), Str("b")})}, "ba"});
    cases.push_back({"string_ext", {Str("{{0}}"), Array({})}, "{{0}}"});
    cases.push_back({"string_ext", {Str("{0}!"), Array({Num(2.5)})}, "2.50!"});
    for (Case& c : cases) EXPECT_EQ(Text(c.function, c.args), c.expected) << c.function << " " << c.expected;

    // Both calls pass a wrong type. The messages number arguments from 0, so the template is
    // argument 0 and the array is argument 1.
    Call("string_ext", {Num(1), Array({})});
    Call("string_ext", {Str("{0}"), Str("a")});
    EXPECT_EQ(TakeErrors(), (Texts{"string_ext :: argument 0 is not a string", "string_ext :: argument 1 is not an array"}));
}

TEST_F(StringBuild, FixedPointNumbersAndLineBreaks)
{
    // The arguments are value, places before the point and decimals. The padded width is 4 + 1 + 2
    // = 7, so "3.14" gets three leading spaces.
    EXPECT_EQ(Text("string_format", {Num(3.14159), Num(4), Num(2)}), "   3.14");
    EXPECT_EQ(Text("string_format", {Num(3.14159), Num(0), Num(0)}), "3");
    // Without decimals no place is added for the point, so the width is 3. The minus sign uses one
    // of those places.
    EXPECT_EQ(Text("string_format", {Num(-5), Num(3), Num(0)}), " -5");
    // Negative counts act as 0, and 2.5 without decimals gives "2", not "3".
    EXPECT_EQ(Text("string_format", {Num(2.5), Num(-3), Num(-1)}), "2");
    // The width is a minimum: 2 + 1 + 1 = 4 places do not shorten a number that needs 8.
    EXPECT_EQ(Text("string_format", {Num(123456), Num(2), Num(1)}), "123456.0");
    // A string that is no number comes back as it is, without padding.
    EXPECT_EQ(Text("string_format", {Str("x y"), Num(9), Num(9)}), "x y");
    // Widths beyond the 255-character text are cut, never overrun.
    const std::string wide = Text("string_format", {Num(1e300), Num(1000000000), Num(1000000000)});
    EXPECT_EQ(wide.size(), 255u);

    EXPECT_EQ(Text("string_hash_to_newline", {Str("a#b")}), "a\r\nb");
    // A backslash directly before "#" is dropped and keeps the "#" literal. Only that one goes, so
    // in the next case two backslashes leave one.
    EXPECT_EQ(Text("string_hash_to_newline", {Str("a\\#b")}), "a#b");
    EXPECT_EQ(Text("string_hash_to_newline", {Str("a\\\\#b")}), "a\\#b");
    // A backslash before any other character stays, and each "#" of a run gives its own line
    // break.
    EXPECT_EQ(Text("string_hash_to_newline", {Str("\\a#\xC3\xA9##")}), "\\a\r\n\xC3\xA9\r\n\r\n");
}

TEST_F(StringBuild, Trimming)
{
    // U+3000 takes three bytes, so the default trimming has to recognise whole characters and not
    // single bytes.
    const std::string ideographicSpace = "\xE3\x80\x80";
    EXPECT_EQ(Text("string_trim", {Str(" \tx " + ideographicSpace)}), "x");
    EXPECT_EQ(Text("string_trim_start", {Str(" \t x y ")}), "x y ");
    EXPECT_EQ(Text("string_trim_end", {Str(" x y \xC2\xA0\n")}), " x y");
    EXPECT_EQ(Text("string_trim", {Str(" \xC2\xA0 ")}), "");
    EXPECT_EQ(Text("string_trim_start", {Str("xxab"), Array({Str("x")})}), "ab");
    EXPECT_EQ(Text("string_trim_end", {Str("abxab"), Array({Str("ab")})}), "abx");
    // Trimming repeats until no listed string fits at the end: "abxab" loses "ab", then "x", then
    // "ab", and nothing is left.
    EXPECT_EQ(Text("string_trim_end", {Str("abxab"), Array({Str("ab"), Str("x")})}), "");
    // The order of the list does not matter here: "-" comes off first although it is listed
    // second, and "=" follows.
    EXPECT_EQ(Text("string_trim", {Str("-=a=-"), Array({Str("="), Str("-")})}), "a");
    EXPECT_EQ(Text("string_trim", {Str("aba"), Array({})}), "aba");
    // An empty string in the list removes nothing, and trimming still ends.
    EXPECT_EQ(Text("string_trim", {Str("xax"), Array({Str(""), Str("x")})}), "a");
    EXPECT_TRUE(TakeErrors().empty());

    // One number among the strings rejects the whole list. The result is undefined, even though
    // the "a" before it would have matched.
    EXPECT_EQ(Call("string_trim", {Str("a"), Array({Str("a"), Num(1)})}).Kind(), VALUE_UNDEFINED);
    Call("string_trim_start", {Str("a"), Array({Num(1)})});
    Call("string_trim_end", {Str("a"), Array({Undefined()})});
    Call("string_trim_start", {});
    Call("string_trim_end", {Str("a"), Array({}), Num(1)});
    Call("string_trim", {});
    Call("string_trim", {Str("a"), Num(1)});
    // Errors are compared in call order and character by character, so the uneven spacing before
    // "::" is part of the expected text.
    EXPECT_EQ(TakeErrors(), (Texts{"string_trim :: argument1 should be an array of strings",
                                   "string_trim_start :: argument1 should be an array of strings",
                                   "string_trim_end :: argument1 should be an array of strings",
                                   "string_trim_start:: function expects either 1 or 2 arguments",
                                   "string_trim_end :: function expects either 1 or 2 arguments",
                                   "string_trim :: function expects either 1 or 2 arguments",
                                   "string_trim :: argument 1 is not an array"}));
}

TEST_F(StringBuild, Splitting)
{
    RValue yes;
    SetBool(&yes, true);
    EXPECT_EQ(Elements(Call("string_split", {Str("a,,b"), Str(",")})), (Texts{"a", "", "b"}));
    // The third argument drops empty pieces.
    EXPECT_EQ(Elements(Call("string_split", {Str("a,,b"), Str(","), yes})), (Texts{"a", "b"}));
    // The fourth argument limits the number of splits, not of pieces: after one split the rest,
    // ",b", stays whole.
    EXPECT_EQ(Elements(Call("string_split", {Str("a,,b"), Str(","), Num(0), Num(1)})), (Texts{"a", ",b"}));
    // A split counts even when its piece is dropped. The first comma uses up the limit of 1, its
    // empty left side is removed, and "a," remains unsplit.
    EXPECT_EQ(Elements(Call("string_split", {Str(",a,"), Str(","), yes, Num(1)})), (Texts{"a,"}));
    // Empty text gives one empty piece, which the drop flag then removes, leaving an empty array.
    EXPECT_EQ(Elements(Call("string_split", {Str(""), Str(",")})), (Texts{""}));
    EXPECT_EQ(Elements(Call("string_split", {Str(""), Str(","), yes})), (Texts{}));
    EXPECT_EQ(Elements(Call("string_split", {Str("a,b"), Str("")})), (Texts{"a,b"}));
    // The number is read as text when a delimiter is searched for, so the piece is the string "5"
    // and carries no "#" mark.
    EXPECT_EQ(Elements(Call("string_split", {Num(5), Str(",")})), (Texts{"5"}));
    EXPECT_EQ(Elements(Call("string_split", {Num(5), Str("")})), (Texts{"#5"}));  // the value itself
    // A negative limit allows no split at all.
    EXPECT_EQ(Elements(Call("string_split", {Str("a,b"), Str(","), Num(0), Num(-1)})), (Texts{"a,b"}));
    // The literal is broken before "b" because b is a hex digit and would be read as part of the
    // \xAC escape.
    EXPECT_EQ(Elements(Call("string_split", {Str("a\xE2\x82\xAC" "b\xE2\x82\xAC"), Str("\xE2\x82\xAC")})),
              (Texts{"a", "b", ""}));
    // A delimiter never matches inside a character.
    EXPECT_EQ(Elements(Call("string_split", {Str("\xC3\xA9\xA9"), Str("\xA9")})), (Texts{"\xC3\xA9", ""}));

    EXPECT_EQ(Elements(Call("string_split_ext", {Str("a-b_c"), Array({Str("-"), Str("_")})})), (Texts{"a", "b", "c"}));
    // At each position the delimiters are tried in list order and the first that fits wins. With
    // "ab" listed first the split takes both characters; in the next case "a" wins and "b" stays
    // in the second piece.
    EXPECT_EQ(Elements(Call("string_split_ext", {Str("xaby"), Array({Str("ab"), Str("a")})})), (Texts{"x", "y"}));
    EXPECT_EQ(Elements(Call("string_split_ext", {Str("xaby"), Array({Str("a"), Str("ab")})})), (Texts{"x", "by"}));
    EXPECT_EQ(Elements(Call("string_split_ext", {Str("a-b"), Array({})})), (Texts{"a-b"}));
    EXPECT_EQ(Elements(Call("string_split_ext", {Str("a-b"), Array({Str("")})})), (Texts{"a-b"}));
    EXPECT_EQ(Elements(Call("string_split_ext", {Str(""), Array({}), yes})), (Texts{}));
    // The pieces "1" and "2" are strings even though they look like numbers; reals would show as
    // "#1" and "#2".
    EXPECT_EQ(Elements(Call("string_split_ext", {Str("1-2"), Array({Str("-")}), Num(0), Num(1)})), (Texts{"1", "2"}));
    EXPECT_TRUE(TakeErrors().empty());
    Call("string_split_ext", {Str("a"), Str("-")});
    EXPECT_EQ(TakeErrors(), (Texts{"string_split_ext :: argument 1 is not an array"}));
}

TEST_F(StringBuild, JoiningAndConcatenating)
{
    // Builds a new array for each call, so no case depends on what an earlier call did with its
    // argument.
    const auto numbers = [] { return Array({Num(1), Num(2), Num(3)}); };
    EXPECT_EQ(Text("string_join", {Str(", ")}), "");
    EXPECT_EQ(Text("string_join", {Str(", "), Num(1), Str("x")}), "1, x");
    // The delimiter is read as text as well, so the number 0 joins as "0".
    EXPECT_EQ(Text("string_join", {Num(0), Str("a"), Str("b"), Str("c")}), "a0b0c");
    EXPECT_EQ(Text("string_join_ext", {Str("-"), numbers()}), "1-2-3");
    // A negative offset counts from the end and a negative length walks backwards: start at the
    // last element, 3, then take 2.
    EXPECT_EQ(Text("string_join_ext", {Str("-"), numbers(), Num(-1), Num(-2)}), "3-2");
    // Offsets count from 0 and the length loses its fraction, so 1.9 takes one element, the 2.
    EXPECT_EQ(Text("string_join_ext", {Str("-"), numbers(), Num(1), Num(1.9)}), "2");
    EXPECT_EQ(Text("string_join_ext", {Str("-"), numbers(), Num(1), Num(0)}), "");
    EXPECT_EQ(Text("string_join_ext", {Str("-"), Array({})}), "");
    // A missing array gives empty text and no error, unlike the string passed as the array near
    // the end of this test.
    EXPECT_EQ(Text("string_join_ext", {Str("-")}), "");
    EXPECT_EQ(Text("string_concat", {Str("a"), Num(1), Str("\xC3\xA9")}), "a1\xC3\xA9");
    EXPECT_EQ(Text("string_concat", {Num(1.5)}), "1.50");
    EXPECT_EQ(Text("string_concat_ext", {numbers()}), "123");
    EXPECT_EQ(Text("string_concat_ext", {numbers(), Num(-2)}), "23");
    // A backward run stops at the first element: from index 1 the five wanted elements come down
    // to 2 and 1.
    EXPECT_EQ(Text("string_concat_ext", {numbers(), Num(1), Num(-5)}), "21");
    // Each argument reads as string() gives it, also past the arguments held
    // on the native stack.
    const auto value = [](int kind, double d) {
        RValue v;
        if (kind == VALUE_INT32) SetInt32(&v, int32_t(d));
        else if (kind == VALUE_INT64) SetInt64(&v, int64_t(d));
        else if (kind == VALUE_BOOL) SetBool(&v, d != 0);
        else SetReal(&v, d);
        return v;
    };
    // 9.2e18 still fits a 64-bit signed integer and 1e19 does not, so both sides of that limit are
    // covered. 2.345 needs rounding, and NAN and infinity have no digits.
    const std::pair<int, double> values[] = {
        {VALUE_REAL, -0.0},   {VALUE_REAL, -7},   {VALUE_REAL, 9.2e18}, {VALUE_REAL, 1e19},
        {VALUE_REAL, 2.345},  {VALUE_REAL, NAN},  {VALUE_REAL, -INFINITY}, {VALUE_INT32, -2147483648.0},
        {VALUE_INT64, -5e15}, {VALUE_BOOL, 1},    {VALUE_BOOL, 0},
    };
    std::vector<RValue> many;
    std::string expected;
    // Two rounds over the 11 values give one call with 22 arguments.
    for (int round = 0; round < 2; ++round) {
        for (const auto& [kind, d] : values) {
            // The expected text comes from string() itself, so this checks that the two functions
            // agree, not what the text is.
            const std::string alone = Text("string", {value(kind, d)});
            EXPECT_EQ(Text("string_concat", {Str("<"), value(kind, d), Str(">")}), "<" + alone + ">") << alone;
            many.push_back(value(kind, d));
            expected += alone;
        }
    }
    EXPECT_EQ(Text("string_concat", many), expected);
    RValue s = Str("same");
    RValue r = Call("string_concat", {s});
    // With a single string argument the same string object comes back, as with string().
    EXPECT_EQ(r.pRefString, s.pRefString);
    RELEASE_RValue(&r);
    EXPECT_TRUE(TakeLines().empty());

    // Offset 5 lies beyond three elements, and in the next call -4 lies before the first, which is
    // -3. Both return undefined and print a warning; neither adds to the error list checked below.
    EXPECT_EQ(Call("string_join_ext", {Str("-"), numbers(), Num(5)}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Call("string_concat_ext", {numbers(), Num(-4)}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(TakeLines(), (Texts{"Warning! - <unknown>(0) : string_join_ext :: index is not within the array bounds.\n\n",
                                  "Warning! - <unknown>(0) : string_concat_ext :: index is not within the array bounds.\n\n"}));
    Call("string_concat", {});
    Call("string_join_ext", {Str("-"), Str("a")});
    Call("string_concat_ext", {Str("a")});
    EXPECT_EQ(TakeErrors(), (Texts{"string_concat :: needs at least 1 argument to operate on",
                                   "string_join_ext :: argument 1 is not an array",
                                   "string_concat_ext :: argument 0 is not an array"}));
}

// A built-in that records the (character, position) calls it receives.
std::vector<std::pair<std::string, double>> g_visits;
// A built-in has this fixed signature and no state of its own, so the calls are collected in
// g_visits. A call with another argument count records nothing, which shows up as a missing visit.
void F_RecordVisit(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, 99);  // ignored by the caller
    if (argc == 2) g_visits.emplace_back(TextOf(args[0]), args[1].val);
}

TEST_F(StringBuild, ForeachVisitsARunOfCharacters)
{
    Function_Add("record_visit", F_RecordVisit, 2, true);
    // string_foreach is given its callback as a number, the value Function_Find returns for the
    // name.
    const double recorder = Function_Find("record_visit");
    const std::string hello = "h\xC3\xA9llo";
    using Visits = std::vector<std::pair<std::string, double>>;
    const auto visits = [&](std::vector<RValue> args) {
        // Each run starts from an empty list, and the return below hands out a copy, so a later
        // run cannot change an earlier result.
        g_visits.clear();
        RValue r = Call("string_foreach", std::move(args));
        EXPECT_EQ(r.Kind(), VALUE_UNDEFINED);
        return g_visits;
    };
    EXPECT_EQ(visits({Str("ab"), Num(recorder)}), (Visits{{"a", 1}, {"b", 2}}));
    // Positions count characters from 1. -1 is the last one, and a length of -3 visits 5, 4 and 3
    // in that order.
    EXPECT_EQ(visits({Str(hello), Num(recorder), Num(-1), Num(-3)}), (Visits{{"o", 5}, {"l", 4}, {"l", 3}}));
    EXPECT_EQ(visits({Str(hello), Num(recorder), Num(2), Num(2)}), (Visits{{"\xC3\xA9", 2}, {"l", 3}}));
    // The backward run ends at the first character, after two of the five wanted visits.
    EXPECT_EQ(visits({Str(hello), Num(recorder), Num(2), Num(-5)}), (Visits{{"\xC3\xA9", 2}, {"h", 1}}));
    // 0.9 is cut to 0, so nothing is visited, and the check below shows that this gives no
    // warning.
    EXPECT_EQ(visits({Str(hello), Num(recorder), Num(0), Num(0.9)}), (Visits{}));
    EXPECT_TRUE(TakeLines().empty());
    EXPECT_EQ(visits({Str(""), Num(recorder)}), (Visits{}));
    EXPECT_EQ(visits({Str("abc"), Num(recorder), Num(4)}), (Visits{}));
    EXPECT_EQ(visits({Str("abc"), Num(recorder), Num(-4)}), (Visits{}));
    // One warning for each of the three calls above: empty text has no position 1, and "abc" has
    // neither a position 4 nor a position -4.
    EXPECT_EQ(TakeLines(), (Texts(3, "Warning! - <unknown>(0) : string_foreach :: index is not within the string bounds.\n\n")));
}

} // namespace
