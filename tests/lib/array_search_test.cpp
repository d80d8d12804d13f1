// Searching arrays, calling functions for runs of their elements, and the
// duplicate, reverse and set functions, called directly with native
// callbacks that record what they receive.
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/Array.h"
#include "core/Error.h"
#include "lib/ArrayRuns.h"
#include "string_test_support.h"

namespace {

using namespace string_test;

// Log shared by the native callbacks, which append one entry per call, and by Run, which empties
// it before a call and takes it afterwards. The throwing test does not use Run and clears it by
// hand.
std::vector<std::string> g_calls;

// Turns a value into text so that results of any kind compare as strings. The kind stays visible:
// an int32 1 reads "i1", a real 1 reads "1" and a text reads "\"1\"". Nested arrays recurse. Reals
// print with %g, so 1 + 1e-10 would read "1" while negative zero reads "-0".
std::string Describe(const RValue& v)
{
    switch (v.Kind()) {
    case VALUE_REAL: {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%g", v.val);
        return buffer;
    }
    case VALUE_STRING: return "\"" + TextOf(v) + "\"";
    case VALUE_BOOL: return v.val != 0 ? "true" : "false";
    case VALUE_UNDEFINED: return "undefined";
    case VALUE_INT32: return "i" + std::to_string(v.v32);
    case VALUE_ARRAY: {
        std::string out = "[";
        // The record pointer is tested before the length is asked for, so an array without a
        // record reads "[]".
        for (int32_t i = 0; v.pRefArray && i < Array_GetLength(v.pRefArray); ++i)
            out += (i ? "," : "") + Describe(*Array_GetEntry(v.pRefArray, i));
        return out + "]";
    }
    default: return "<kind " + std::to_string(v.Kind()) + ">";
    }
}

// Writes the arguments in the order received: "(4,2)" is element 4 at index 2, and a fold's
// "(3,3,2)" is the running value, the element and its index.
void Record(int argc, RValue* args)
{
    std::string call = "(";
    for (int i = 0; i < argc; ++i) call += (i ? "," : "") + Describe(args[i]);
    g_calls.push_back(call + ")");
}

// Reads val without looking at the kind, so the rows must hand it numbers; int() drops any
// fraction before the parity test.
void F_IsEven(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Record(argc, args);
    SetBool(&result, int(args[0].val) % 2 == 0);
}
void F_Twice(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Record(argc, args);
    SetReal(&result, 2 * args[0].val);
}
// args[0] is the value folded so far and args[1] the element; the index that follows them is
// recorded but not added.
void F_Add(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Record(argc, args);
    SetReal(&result, args[0].val + args[1].val);
}
// Records before throwing, so the log shows how many calls were made before the loop stopped.
void F_Throws(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    Record(argc, args);
    RValue thrown = Num(13);
    throw QXQBLException(thrown);
}

// Builds an array and gives up the references held by the elements passed in: each is stored, then
// released here. A caller that wants to keep its own value must pass Copy(value).
RValue Arr(std::vector<RValue> elements)
{
    RValue a;
    a.pRefArray = ARRAY_RefAlloc();
    a.flags = 0;
    a.kind = VALUE_ARRAY;
    // Stores from the highest index down. The test comes before the decrement, so three elements
    // give 2, 1, 0 and an empty vector gives no pass, without the unsigned index wrapping.
    for (size_t i = elements.size(); i-- > 0;) {
        SET_RValue_Array(&a, &elements[i], nullptr, int32_t(i));
        RELEASE_RValue(&elements[i]);
    }
    return a;
}
// A copy that holds its own reference.
RValue Copy(const RValue& v)
{
    RValue c = Undefined();
    ASSIGN_RValue(&c, &v);
    return c;
}
RValue Bool(bool b)
{
    RValue v;
    SetBool(&v, b);
    return v;
}
RValue I32(int32_t i)
{
    RValue v;
    SetInt32(&v, i);
    return v;
}

class ArraySearch : public StringCalls {
protected:
    // The callbacks must be registered before a test builds its rows, because Fn looks them up by
    // name at that moment.
    void SetUp() override
    {
        StringCalls::SetUp();
        AddArraySearchFunctions();
        AddArraySetFunctions();
        Function_Add("t_is_even", F_IsEven, -1, true);
        Function_Add("t_twice", F_Twice, -1, true);
        Function_Add("t_add", F_Add, -1, true);
        Function_Add("t_throws", F_Throws, -1, true);
        g_calls.clear();
    }
    // Callbacks are passed as their registry index in an ordinary number, so one such value can be
    // reused across rows without copying a reference.
    RValue Fn(const char* name) { return Num(Function_Find(name)); }

    struct Outcome {
        std::string result;
        std::string array;  // argument 0 after the call
        std::vector<std::string> calls;
    };
    // Calls a function by name and describes what came back, what argument 0 looks like
    // afterwards, and which callbacks ran.
    Outcome Run(const char* name, std::vector<RValue> args)
    {
        g_calls.clear();
        RValue first = Undefined();
        // A second hold on argument 0, taken before the arguments are moved away, lets changes
        // made in place be read after the call. With no arguments it stays undefined.
        if (!args.empty()) ASSIGN_RValue(&first, &args[0]);
        RValue r = Call(name, std::move(args));
        // Everything is turned into text before the two releases below; the exchange also leaves
        // the log empty.
        Outcome out{Describe(r), Describe(first), std::exchange(g_calls, {})};
        RELEASE_RValue(&r);
        RELEASE_RValue(&first);
        return out;
    }
};

// Each row fixes the result, the array afterwards and the exact order of callback calls. After the
// callback (and a fold's initial value) come an offset, where negative counts from the end, and a
// length, where negative walks backwards.
TEST_F(ArraySearch, CallbacksVisitTheSelectedRun)
{
    using Calls = std::vector<std::string>;
    struct Case {
        const char* function;
        std::vector<RValue> args;
        std::string result, array;
        Calls calls;
    };
    const RValue even = Fn("t_is_even"), twice = Fn("t_twice"), add = Fn("t_add");
    std::vector<Case> cases;
    cases.push_back({"array_find_index", {Arr({}), even}, "-1", "[]", {}});
    cases.push_back({"array_find_index", {Arr({Num(1), Num(3), Num(4), Num(6)}), even}, "2", "[1,3,4,6]",
                     {"(1,0)", "(3,1)", "(4,2)"}});
    // Offset -1 starts at index 3 and would walk down to 0, but 4 is even, so one call is enough.
    // The answer is the index in the array, not the position in the run.
    cases.push_back({"array_find_index", {Arr({Num(1), Num(2), Num(3), Num(4)}), even, Num(-1), Num(-4)}, "3",
                     "[1,2,3,4]", {"(4,3)"}});
    cases.push_back({"array_any", {Arr({}), even}, "false", "[]", {}});
    cases.push_back({"array_all", {Arr({}), even}, "true", "[]", {}});
    // Both stop as soon as the answer is settled: array_any at the first true, array_all at the
    // first false, so neither reaches the third element.
    cases.push_back({"array_any", {Arr({Num(1), Num(2), Num(3)}), even}, "true", "[1,2,3]", {"(1,0)", "(2,1)"}});
    cases.push_back({"array_all", {Arr({Num(2), Num(3), Num(4)}), even}, "false", "[2,3,4]", {"(2,0)", "(3,1)"}});
    cases.push_back({"array_foreach", {Arr({Str("a"), Num(7)}), even, Num(1)}, "undefined", "[\"a\",7]", {"(7,1)"}});
    cases.push_back({"array_filter", {Arr({Num(1), Num(2), Num(3), Num(4)}), even}, "[2,4]", "[1,2,3,4]",
                     {"(1,0)", "(2,1)", "(3,2)", "(4,3)"}});
    cases.push_back({"array_filter", {Arr({Num(1), Num(2), Num(3), Num(4)}), even, Num(3), Num(-4)}, "[4,2]",
                     "[1,2,3,4]", {"(4,3)", "(3,2)", "(2,1)", "(1,0)"}});
    // A length of 0.9 counts as 0. The result would be "[]" even if element 1 were visited, since
    // it is odd; the empty call list is what proves the point.
    cases.push_back({"array_filter", {Arr({Num(1), Num(2)}), even, Num(0), Num(0.9)}, "[]", "[1,2]", {}});
    // The kept values 2 and 4 are packed at indices 0 and 1 and their count is returned; the array
    // keeps its length and its old tail 3, 4.
    cases.push_back({"array_filter_ext", {Arr({Num(1), Num(2), Num(3), Num(4)}), even}, "2", "[2,4,3,4]",
                     {"(1,0)", "(2,1)", "(3,2)", "(4,3)"}});
    // Walking down from index 3, the kept 4 goes to index 3 and the kept 2 to index 2. Index 1
    // still holds its old 2.
    cases.push_back({"array_filter_ext", {Arr({Num(1), Num(2), Num(3), Num(4)}), even, Num(-1), Num(-3)}, "2",
                     "[1,2,2,4]", {"(4,3)", "(3,2)", "(2,1)"}});
    cases.push_back({"array_map", {Arr({Num(1), Num(2), Num(3)}), twice, Num(-1), Num(-2)}, "[6,4]", "[1,2,3]",
                     {"(3,2)", "(2,1)"}});
    cases.push_back({"array_map_ext", {Arr({Num(1), Num(2), Num(3)}), twice, Num(1)}, "2", "[1,4,6]",
                     {"(2,1)", "(3,2)"}});
    // The 5 is tested and ends the copy, so the even 6 after it is never looked at.
    cases.push_back({"array_copy_while", {Arr({Num(2), Num(4), Num(5), Num(6)}), even}, "[2,4]", "[2,4,5,6]",
                     {"(2,0)", "(4,1)", "(5,2)"}});
    // Without an initial value the first element takes its place and calls begin at index 1:
    // 1+2=3, then 3+3=6.
    cases.push_back({"array_reduce", {Arr({Num(1), Num(2), Num(3)}), add}, "6", "[1,2,3]", {"(1,2,1)", "(3,3,2)"}});
    cases.push_back({"array_reduce", {Arr({}), add, Num(10)}, "10", "[]", {}});
    cases.push_back({"array_reduce", {Arr({Num(1), Num(2), Num(3)}), add, Num(0), Num(1)}, "5", "[1,2,3]",
                     {"(0,2,1)", "(2,3,2)"}});
    // Initial value 0, offset 2, length -2: 0+3=3, then 3+2=5.
    cases.push_back({"array_reduce", {Arr({Num(1), Num(2), Num(3)}), add, Num(0), Num(2), Num(-2)}, "5", "[1,2,3]",
                     {"(0,3,2)", "(3,2,1)"}});
    for (Case& c : cases) {
        const Outcome out = Run(c.function, std::move(c.args));
        EXPECT_EQ(out.result, c.result) << c.function << " " << c.array;
        EXPECT_EQ(out.array, c.array) << c.function;
        EXPECT_EQ(out.calls, c.calls) << c.function << " " << c.array;
    }
    EXPECT_TRUE(TakeLines().empty());
}

// For a two-element array, offset 2 is one past the end and -3 one before the start. Both must
// warn once and give the function's neutral result.
TEST_F(ArraySearch, OffsetsOutsideTheArrayWarnAndGiveTheDefault)
{
    struct Case {
        const char* function;
        bool withFunction;
        std::string result;
        // The name as the warning prints it, kept apart from the function's own because
        // array_foreach reports itself as array_for_each.
        std::string text;
    };
    const std::vector<Case> cases = {
        {"array_find_index", true, "-1", "array_find_index"},
        {"array_foreach", true, "undefined", "array_for_each"},
        {"array_any", true, "false", "array_any"},
        {"array_all", true, "true", "array_all"},
        {"array_filter", true, "[]", "array_filter"},
        {"array_map_ext", true, "0", "array_map_ext"},
        {"array_copy_while", true, "[]", "array_copy_while"},
        {"array_get_index", true, "-1", "array_get_index"},
        {"array_contains", true, "false", "array_contains"},
        {"array_unique", false, "[]", "array_unique"},
        {"array_reverse", false, "[]", "array_reverse"},
        {"array_reverse_ext", false, "0", "array_reverse_ext"},
    };
    for (const Case& c : cases) {
        for (double offset : {2.0, -3.0}) {
            std::vector<RValue> args = {Arr({Num(1), Num(2)})};
            // The offset must be the third argument here, so the second is filled with a value for
            // the two searches and a callback for the rest.
            if (c.withFunction) args.push_back(c.function == std::string("array_get_index") ||
                                                       c.function == std::string("array_contains")
                                                   ? Num(1)
                                                   : Fn("t_is_even"));
            args.push_back(Num(offset));
            EXPECT_EQ(Run(c.function, std::move(args)).result, c.result) << c.function;
            EXPECT_EQ(TakeLines(), std::vector<std::string>{"Warning! - <unknown>(0) : " + c.text +
                                                            " :: index is not within the array bounds.\n\n"})
                << c.function;
        }
    }
    // A fold writes its text plainly, without the warning line.
    EXPECT_EQ(Run("array_reduce", {Arr({Num(1)}), Fn("t_add"), Num(0), Num(5)}).result, "undefined");
    // The result is undefined even though an initial value of 0 was given, and the text ends in
    // one newline, not two.
    EXPECT_EQ(TakeLines(), std::vector<std::string>{"array_reduce :: index is not within the array bounds.\n"});
}

// The texts are compared exactly, including where they differ in form: array_map uses a single
// colon, the others a double one.
TEST_F(ArraySearch, MisuseRaisesItsError)
{
    struct Case {
        const char* function;
        std::vector<RValue> args;
        std::string error;
    };
    std::vector<Case> cases;
    cases.push_back({"array_reduce", {Arr({}), Fn("t_add")}, "array_reduce :: called with both empty array and no initial value"});
    cases.push_back({"array_map", {Arr({Num(1)})}, "array_map : requires at least 2 arguments"});
    cases.push_back({"array_concat", {Arr({Num(1)})}, "array_concat :: needs at least 2 arguments to operate on"});
    cases.push_back({"array_union", {Arr({Num(1)})}, "array_union :: needs at least 2 arguments to operate on"});
    cases.push_back({"array_intersection", {Arr({})}, "array_intersection :: needs at least 2 arguments to operate on"});
    cases.push_back({"array_filter", {Num(3), Fn("t_is_even")}, "array_filter :: argument 0 is not an array"});
    cases.push_back({"array_foreach", {}, "array_foreach :: argument 0 is not an array"});
    for (Case& c : cases) {
        Run(c.function, std::move(c.args));
        const std::vector<std::string> errors = TakeErrors();
        EXPECT_EQ(errors, c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.error}) << c.function;
    }
}

TEST_F(ArraySearch, SearchesCompareValues)
{
    struct Case {
        const char* function;
        std::vector<RValue> args;
        std::string result;
    };
    std::vector<Case> cases;
    // Indices: 0 real 1, 1 text "1", 2 real 2, 3 true, 4 int32 2. It is a lambda so that each row
    // gets its own array.
    const auto mixed = [] { return Arr({Num(1), Str("1"), Num(2), Bool(true), I32(2)}); };
    // Searches use the data-structure comparison: a text that reads as the
    // number equals it.
    cases.push_back({"array_get_index", {mixed(), Str("1")}, "0"});
    cases.push_back({"array_get_index", {mixed(), Num(2)}, "2"});
    cases.push_back({"array_get_index", {mixed(), Num(2), Num(3)}, "4"});  // an int32 2 is the number 2
    // Walks from index 4 down to 0; the int32 2 does not match, then true at index 3 equals 1.
    cases.push_back({"array_get_index", {mixed(), Num(1), Num(-1), Num(-5)}, "3"});
    cases.push_back({"array_get_index", {mixed(), Str("2")}, "2"});
    cases.push_back({"array_get_index", {mixed(), Str("two")}, "-1"});
    // Numbers compare with a tolerance: a difference of 1e-10 still matches, while 0.001 in the
    // next row does not.
    cases.push_back({"array_contains", {mixed(), Num(1 + 1e-10)}, "true"});
    cases.push_back({"array_contains", {mixed(), Num(1.001)}, "false"});
    cases.push_back({"array_contains", {mixed(), Undefined()}, "false"});
    // An empty list of wanted values is found in any array, even in an empty one as the next row
    // shows.
    cases.push_back({"array_contains_ext", {mixed(), Arr({})}, "true"});
    cases.push_back({"array_contains_ext", {Arr({}), Arr({})}, "true"});
    // By default one match is enough, so 2 makes up for the missing "x"; with true as third
    // argument every wanted value must be present.
    cases.push_back({"array_contains_ext", {mixed(), Arr({Str("x"), Num(2)})}, "true"});
    cases.push_back({"array_contains_ext", {mixed(), Arr({Str("x"), Num(2)}), Bool(true)}, "false"});
    cases.push_back({"array_contains_ext", {mixed(), Arr({Str("1"), Num(2)}), Bool(true)}, "true"});
    // A value held twice does not stand in for a missing one.
    cases.push_back({"array_contains_ext", {Arr({Num(1), Num(1)}), Arr({Num(1), Num(2)}), Bool(true)}, "false"});
    // The run covers only indices 0 and 1, so the 2s at indices 2 and 4 are out of reach.
    cases.push_back({"array_contains_ext", {mixed(), Arr({Num(2)}), Bool(false), Num(0), Num(2)}, "false"});
    for (Case& c : cases) EXPECT_EQ(Run(c.function, std::move(c.args)).result, c.result) << c.function << " case "
                                                                                         << &c - cases.data();
    EXPECT_TRUE(TakeLines().empty());
}

TEST_F(ArraySearch, DuplicatesReversalAndSets)
{
    // Two texts with one checksum: the sets must still tell them apart.
    RValue a = Str("plumless"), b = Str("buckeroo");
    // The rows on colliding values rest on this. If the hash changed, they would still pass but no
    // longer test a collision, so the test stops here.
    ASSERT_EQ(HASH_RValue64(&a), HASH_RValue64(&b));
    RValue u = Undefined(), one = I32(1);
    ASSERT_EQ(HASH_RValue64(&u), HASH_RValue64(&one));
    struct Case {
        const char* function;
        std::vector<RValue> args;
        std::string result, array;
    };
    std::vector<Case> cases;
    // Set equality is stricter than search equality: true still counts as a repeat of 1, but the
    // text "1" is kept as a value of its own.
    cases.push_back({"array_unique", {Arr({Num(1), Bool(true), Str("1"), Num(1)})}, "[1,\"1\"]", ""});
    // Zero and negative zero stay apart, as do int32 1 and real 1; only the second int32 1 is
    // dropped. Undefined survives although it hashes like int32 1.
    cases.push_back({"array_unique", {Arr({Num(0), Num(-0.0), I32(1), Num(1), Undefined(), I32(1)})},
                     "[0,-0,i1,1,undefined]", ""});
    cases.push_back({"array_unique", {Arr({Copy(a), Copy(b), Copy(a)})}, "[\"plumless\",\"buckeroo\"]", ""});
    cases.push_back({"array_unique", {Arr({Num(1), Num(2), Num(2), Num(3)}), Num(-1), Num(-4)}, "[3,2,1]", ""});
    cases.push_back({"array_unique_ext", {Arr({Num(1), Num(2), Num(1), Num(3), Num(2)})}, "3", "[1,2,3,3,2]"});
    // Visits 1, 3, 1, 2, 1 from the end; the distinct 1, 3, 2 are written to indices 4, 3, 2,
    // while indices 0 and 1 keep their old values.
    cases.push_back({"array_unique_ext", {Arr({Num(1), Num(2), Num(1), Num(3), Num(1)}), Num(-1), Num(-5)}, "3", "[1,2,2,3,1]"});
    cases.push_back({"array_reverse", {Arr({Num(1), Num(2), Num(3), Num(4)}), Num(1), Num(2)}, "[3,2]", ""});
    // Length -2 from index 3 selects 4 then 3, and reversing that order gives [3,4].
    cases.push_back({"array_reverse", {Arr({Num(1), Num(2), Num(3), Num(4)}), Num(3), Num(-2)}, "[3,4]", ""});
    cases.push_back({"array_reverse_ext", {Arr({Num(1), Num(2), Num(3), Num(4), Num(5)}), Num(1)}, "4", "[1,5,4,3,2]"});
    cases.push_back({"array_reverse_ext", {Arr({Num(1), Num(2), Num(3)}), Num(2), Num(-2)}, "2", "[1,3,2]"});
    cases.push_back({"array_concat", {Arr({Num(1)}), Arr({}), Arr({Num(2), Str("x")})}, "[1,2,\"x\"]", ""});
    cases.push_back({"array_union", {Arr({Num(1), Num(2)}), Arr({Num(2), Num(3), Num(1)})}, "[1,2,3]", ""});
    cases.push_back({"array_union", {Arr({Copy(a)}), Arr({Copy(b), u, one})}, "[\"plumless\",\"buckeroo\",undefined,i1]", ""});
    // The result follows the first array's order and holds 2 once although that array has it
    // twice; 1 is missing from the others.
    cases.push_back({"array_intersection",
                     {Arr({Num(1), Num(2), Num(2), Num(3)}), Arr({Num(2), Num(3), Num(4)}), Arr({Num(3), Num(2)})},
                     "[2,3]", ""});
    // The 2 occurs twice in the second array but not in the third, so counting occurrences instead
    // of arrays would wrongly let it through.
    cases.push_back({"array_intersection", {Arr({Num(1), Num(2)}), Arr({Num(2), Num(2)}), Arr({Num(1)})}, "[]", ""});
    cases.push_back({"array_intersection", {Arr({Copy(a), u}), Arr({Copy(b), one})}, "[]", ""});
    for (Case& c : cases) {
        const std::string before = Describe(c.args[0]);
        const Outcome out = Run(c.function, std::move(c.args));
        EXPECT_EQ(out.result, c.result) << c.function << " " << before;
        // An empty expected text means the row does not check argument 0.
        if (!c.array.empty()) {
            EXPECT_EQ(out.array, c.array) << c.function << " " << before;
        }
    }
    RELEASE_RValue(&a);
    RELEASE_RValue(&b);
    EXPECT_TRUE(TakeLines().empty());
}

// Checks reference counts after an exception leaves a callback: all elements are one shared text,
// so a copy left behind would raise its count.
TEST_F(ArraySearch, ACallbackThatThrowsStopsTheLoopAndReleasesItsCopies)
{
    for (const char* function : {"array_foreach", "array_filter", "array_map", "array_reduce", "array_map_ext"}) {
        RValue text = Str("shared text");
        RValue array = Arr({Copy(text), Copy(text), Copy(text)});
        std::vector<RValue> args = {Copy(array), Fn("t_throws")};
        // With an initial value the fold's first call is at index 0, with the text as both running
        // value and element.
        if (std::string(function) == "array_reduce") args.push_back(Copy(text));
        g_calls.clear();
        RValue result = Undefined();
        const int index = Function_Find(function);
        pFunction = &g_pFunctions[index];
        // Calls the routine straight from its table entry, so the exception reaches EXPECT_THROW
        // and the arguments remain the test's to release.
        EXPECT_THROW(g_pFunctions[index].f_routine(result, nullptr, nullptr, int(args.size()), args.data()),
                     QXQBLException)
            << function;
        pFunction = nullptr;
        RELEASE_RValue(&result);
        // Must come before the count is checked: for array_reduce the arguments hold one more
        // reference to the text.
        for (RValue& v : args) RELEASE_RValue(&v);
        const bool fold = std::string(function) == "array_reduce";
        EXPECT_EQ(g_calls, std::vector<std::string>{fold ? "(\"shared text\",\"shared text\",0)" : "(\"shared text\",0)"})
            << function;
        EXPECT_EQ(Describe(array), "[\"shared text\",\"shared text\",\"shared text\"]") << function;
        // Ours and the three elements': the callback's copy is gone.
        EXPECT_EQ(text.pRefString->m_refCount, 4) << function;
        RELEASE_RValue(&array);
        RELEASE_RValue(&text);
    }
}

} // namespace
