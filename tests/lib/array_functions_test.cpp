// Array built-ins called by name: the run an offset and length select,
// length changes, copying, comparing, sorting with directions and script
// comparators, shuffles, element accessors, method_call, and the result
// arrays other families hand back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ArrayTestSupport.h"
#include "core/Error.h"
#include "lib/ArrayFunctions.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionRegistrars.h"

namespace {

using namespace arraytest;

// What the test built-ins saw: the arguments of each call, as text.
std::vector<std::string> g_calls;
// Null except around the one array_sort call whose comparator is test_shrinking. A comparator is
// handed only two elements, so F_TestShrinking needs this to reach the array being sorted.
RValue* g_sortedArray = nullptr;

// The arguments become one line joined by spaces, so a call without arguments still records an
// empty string. The result is the argument count, which is why array_create_ext with this callback
// gives [1,1,1].
void F_TestRecord(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    std::string line;
    for (int i = 0; i < argc; ++i) line += (i ? " " : "") + Text(args[i]);
    g_calls.push_back(line);
    SetReal(&result, argc);
}

// Comparator: numbers in descending order.
void F_TestDescending(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // A positive result puts the second value first: for 3 and 5 it is 2, so 5 moves ahead. It
    // reads val directly and so suits arrays of numbers only.
    SetReal(&result, args[1].val - args[0].val);
}

void F_TestThrowing(RValue&, CInstance*, CInstance*, int, RValue*) { QXError("comparator failed"); }

// Comparator that tries to empty the array being sorted.
void F_TestShrinking(RValue& result, CInstance* self, CInstance* other, int, RValue*)
{
    RValue args[2];
    SetUndefined(&args[0]);
    // A second reference to the array, taken on top of the caller's; the guard below gives it
    // back.
    ASSIGN_RValue(&args[0], g_sortedArray);
    SetReal(&args[1], 0);
    RValue ignored;
    SetUndefined(&ignored);
    // The resize is expected to raise an error, which leaves this function early. The destructor
    // releases the borrowed reference on that path too; a plain call after the resize would be
    // skipped and the array would leak.
    struct Release {
        RValue* v;
        ~Release() { RELEASE_RValue(v); }
    } release{&args[0]};
    // Called straight through the table rather than as a new named call, so the refusal is
    // reported under array_sort, the built-in still running.
    g_pFunctions[Function_Find("array_resize")].f_routine(ignored, self, other, 2, args);
    SetReal(&result, 0);
}

// Replaces the base SetUp with a wider registration plus four test built-ins, but still ends with
// the base TearDown, which finalizes the function table. Scripts and tests alike name a callback
// by its table index, so the built-ins must be added before Fn looks them up.
class ArrayFunctions : public mathtest::MathFunctions {
protected:
    void SetUp() override
    {
        InitMathFunctions();
        // An argument count of -1 accepts any number; the tests call this one with none, one, two
        // and three arguments.
        Function_Add("test_record", F_TestRecord, -1, true);
        Function_Add("test_descending", F_TestDescending, 2, true);
        Function_Add("test_throwing", F_TestThrowing, 2, true);
        Function_Add("test_shrinking", F_TestShrinking, 2, true);
        g_calls.clear();
        // Saved before it is overwritten, because the setting is global and would otherwise carry
        // over into later tests.
        m_savedWarning = ForceErrorOnWarning;
        ForceErrorOnWarning = true;  // warnings show up among the errors
    }
    void TearDown() override
    {
        ForceErrorOnWarning = m_savedWarning;
        mathtest::MathFunctions::TearDown();
    }
    // The callback argument as a script would pass it: the function's index as a plain number. An
    // unknown name gives a negative index, which no built-in can call.
    RValue Fn(const char* name) { return Num(Function_Find(name)); }
    // The call's result as text; the result is released.
    std::string CallText(const char* name, std::vector<RValue> args)
    {
        // Call consumes the references in args, so callers pass Share(a) when they want to look at
        // the array afterwards. The text has to be made before the release, since it reads through
        // the result's pointers.
        RValue r = Call(name, std::move(args));
        std::string text = Text(r);
        RELEASE_RValue(&r);
        return text;
    }

private:
    bool m_savedWarning = false;
};

// A negative offset counts from the end and a negative length walks backwards from the start. With
// 4 elements, offset -1 and length -2 start at index 3 and visit 3, then 2.
TEST(ArrayRun, OffsetsAndLengthsSelectTheRun)
{
    struct Case {
        int32_t n;
        double offset, length;
        bool inside;
        int32_t start, count, step;
    };
    // Lengths are cut to what is there: from index 2, length -10 leaves 3 elements (2, 1, 0).
    // Fractions drop towards zero, so 2.7 takes 2 and -0.5 takes none. A NaN offset acts as 0, and
    // a NaN length as one element backwards. Offset 0 is inside even an empty array, while 4 or -5
    // is outside an array of 4.
    const Case cases[] = {
        {4, 0, 4, true, 0, 4, 1},      {4, 1, 10, true, 1, 3, 1},     {4, -1, -2, true, 3, 2, -1},
        {4, 2, -10, true, 2, 3, -1},   {4, 0, 2.7, true, 0, 2, 1},    {4, 0, -0.5, true, 0, 0, -1},
        {4, 4, 1, false, 0, 0, 1},     {4, -5, 1, false, 0, 0, 1},    {0, 0, 3, true, 0, 0, 1},
        {0, 1, 3, false, 0, 0, 1},     {4, NAN, 2, true, 0, 2, 1},    {4, 0, NAN, true, 0, 1, -1},
    };
    for (const Case& c : cases) {
        ArrayRun run;
        SCOPED_TRACE(testing::Message() << c.n << " " << c.offset << " " << c.length);
        EXPECT_EQ(ArrayRunFor(c.n, c.offset, c.length, &run), c.inside);
        // For an offset outside the array only the answer false is checked; the remaining columns
        // of those rows are fillers.
        if (!c.inside) continue;
        EXPECT_EQ(run.start, c.start);
        EXPECT_EQ(run.count, c.count);
        // A run of no elements has no direction to speak of, so step is compared only when
        // something is visited.
        if (run.count) {
            EXPECT_EQ(run.step, c.step);
        }
    }
}

// Each case: a function applied to an array; the array afterwards, the
// result and any error.
TEST_F(ArrayFunctions, ModifyingFunctionsWorkInPlace)
{
    struct Case {
        const char* name;
        std::vector<double> before;
        std::vector<double> args;  // after the array
        std::string after, result, error;
    };
    // Inserting at -1 in three elements means index 2, before the last; -10 stops at 0, and an
    // index past the end fills the gap with zeros. Deleting from -1 with length -2 removes indexes
    // 3 and 2, so [1,2,3,4] becomes [1,2]. Unlike insert, delete refuses a start equal to the
    // length.
    const Case cases[] = {
        {"array_resize", {1, 2, 3}, {1}, "[1]", "u", ""},
        {"array_resize", {1, 2}, {-4}, "[]", "u", ""},
        {"array_push", {1}, {2, 3}, "[1,2,3]", "u", ""},
        {"array_pop", {1, 2}, {}, "[1]", "2", ""},
        {"array_pop", {}, {}, "[]", "u", ""},
        {"array_shift", {1, 2, 3}, {}, "[2,3]", "1", ""},
        {"array_insert", {1, 2, 3}, {-1, 9}, "[1,2,9,3]", "u", ""},
        {"array_insert", {1, 2, 3}, {-10, 9}, "[9,1,2,3]", "u", ""},
        {"array_insert", {1, 2}, {5, 9}, "[1,2,0,0,0,9]", "u", ""},
        {"array_insert", {1}, {0, 7, 8}, "[7,8,1]", "u", ""},
        {"array_insert", {1}, {0}, "[1]", "u", "array_insert :: takes at least 3 arguments."},
        {"array_delete", {1, 2, 3, 4}, {-1, -2}, "[1,2]", "u", ""},
        {"array_delete", {1, 2, 3, 4}, {1, 10}, "[1]", "u", ""},
        {"array_delete", {1, 2, 3}, {3, 1}, "[1,2,3]", "u", "array_delete :: index is not within the array bounds."},
        {"array_delete", {}, {0, 1}, "[]", "u", "array_delete :: index is not within the array bounds."},
        {"array_first", {4, 5}, {}, "[4,5]", "4", ""},
        {"array_last", {4, 5}, {}, "[4,5]", "5", ""},
        {"array_last", {}, {}, "[]", "u", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.after);
        std::vector<RValue> numbers;
        for (double d : c.before) numbers.push_back(Num(d));
        RValue array = Arr(std::move(numbers));
        // The test keeps its own reference in array, so the modified array outlives the call and
        // can be read below.
        std::vector<RValue> args{Share(array)};
        for (double d : c.args) args.push_back(Num(d));
        EXPECT_EQ(CallText(c.name, std::move(args)), c.result);
        EXPECT_EQ(Text(array), c.after);
        const std::vector<std::string> errors = Errors();
        // Errors empties the list as it returns it, hence the local copy. The errors[0] in the
        // message is evaluated only when the expectation fails, and then the list has an element.
        if (c.error.empty()) EXPECT_TRUE(errors.empty()) << errors[0];
        else EXPECT_EQ(errors, std::vector<std::string>{c.error});
        RELEASE_RValue(&array);
    }
}

// Shrinking changes the length but keeps the storage, and growing again exposes the old slots.
// What they hold depends on who shrank the array: array_resize leaves undefined, array_shift
// leaves unset. Neither becomes the 0 that array_insert uses for gaps.
TEST_F(ArrayFunctions, ShrunkSlotsKeepWhatTheyWereLeftWith)
{
    RValue a = Nums({1, 2, 3});
    Call("array_resize", {Share(a), Num(1)});
    Call("array_resize", {Share(a), Num(3)});
    EXPECT_EQ(Text(a), "[1,u,u]");
    RValue b = Nums({1, 2});
    Call("array_shift", {Share(b)});
    Call("array_resize", {Share(b), Num(2)});
    EXPECT_EQ(Text(b), "[2,unset]");
    RELEASE_RValue(&a);
    RELEASE_RValue(&b);
}

TEST_F(ArrayFunctions, PushSwitchesGrowthToHalfAgainEvenWithoutValues)
{
    RValue a = Nums({1, 2, 3, 4});
    // A push of nothing leaves the contents alone but must still set the growth flag.
    Call("array_push", {Share(a)});
    EXPECT_TRUE(a.pRefArray->m_flags & ARRAY_FLAG_GROW_BY_HALF);
    Call("array_push", {Share(a), Num(5)});
    // The array was filled one element at a time to capacity 4; the fifth value grows it by half,
    // 4 + 2 = 6, where growth by one would give 5.
    EXPECT_EQ(a.pRefArray->m_capacity, 6);
    RELEASE_RValue(&a);
}

TEST_F(ArrayFunctions, ModifyingAnImmutableArrayIsRefused)
{
    RValue a = Nums({1, 2});
    a.pRefArray->m_flags |= ARRAY_FLAG_IMMUTABLE;
    Call("array_push", {Share(a), Num(3)});
    EXPECT_EQ(Errors(), std::vector<std::string>{"array_push :: argument 0 cannot be an immutable array"});
    EXPECT_EQ(Text(a), "[1,2]");
    a.pRefArray->m_flags &= ~ARRAY_FLAG_IMMUTABLE;
    RELEASE_RValue(&a);
}

TEST_F(ArrayFunctions, CopyFollowsTheRunAndReadsJustBeforeEachWrite)
{
    struct Case {
        std::vector<double> dest;
        double destIndex;
        std::vector<double> source;  // empty: copy within dest
        double sourceIndex, length;
        std::string after;
    };
    // Copying within one array to a lower index runs from the last element down. In the second row
    // slot 2 takes 3 from slot 3, slot 1 then reads the new slot 2 and slot 0 the new slot 1,
    // giving [3,3,3,3] and not [1,2,3,3]. A destination of -1 in [7,8] is index 1, and one past
    // the end is padded with 0.
    const Case cases[] = {
        {{}, 0, {1, 2, 3}, 2, -3, "[3,2,1]"},
        {{0, 1, 2, 3}, 0, {}, 1, 3, "[3,3,3,3]"},
        {{7, 8}, -1, {1, 2}, 0, 2, "[7,1,2]"},
        {{7}, 2, {1}, 0, 1, "[7,0,1]"},
        {{7}, 0, {1, 2}, 0, 0, "[7]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        std::vector<RValue> d;
        for (double x : c.dest) d.push_back(Num(x));
        RValue dest = Arr(std::move(d));
        std::vector<RValue> s;
        for (double x : c.source) s.push_back(Num(x));
        // This reference is passed on to the call as it is, so only dest is released at the end of
        // the loop.
        RValue source = c.source.empty() ? Share(dest) : Arr(std::move(s));
        Call("array_copy", {Share(dest), Num(c.destIndex), source, Num(c.sourceIndex), Num(c.length)});
        EXPECT_EQ(Text(dest), c.after);
        EXPECT_TRUE(Errors().empty());
        RELEASE_RValue(&dest);
    }
    Call("array_copy", {Nums({}), Num(0)});
    EXPECT_EQ(Errors(), std::vector<std::string>{"array_copy :: takes 5 arguments"});
}

TEST_F(ArrayFunctions, CreateFillsWithZeroOrCopiesOfTheValue)
{
    EXPECT_EQ(CallText("array_create", {Num(3)}), "[0,0,0]");
    EXPECT_EQ(CallText("array_create", {Num(2), Str("x")}), "[\"x\",\"x\"]");
    EXPECT_EQ(CallText("array_create", {Num(-1), Num(5)}), "[]");
    EXPECT_EQ(CallText("array_create", {}), "[]");
    // The callback gets each index as its single argument: the recorded lines show the indexes in
    // order, and the elements are its results.
    EXPECT_EQ(CallText("array_create_ext", {Num(3), Fn("test_record")}), "[1,1,1]");
    EXPECT_EQ(g_calls, (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ArrayFunctions, LengthsOfValuesThatAreNotArraysAreZero)
{
    EXPECT_EQ(CallText("array_length", {Nums({1, 2})}), "2");
    EXPECT_EQ(CallText("array_length", {Str("abc")}), "0");
    // The 2D length is that of the row at the given index. An entry that is a number, or an index
    // past the end, counts as length 0 without an error.
    EXPECT_EQ(CallText("array_length_2d", {Arr({Num(1), Nums({1, 2, 3})}), Num(1)}), "3");
    EXPECT_EQ(CallText("array_length_2d", {Arr({Num(1)}), Num(0)}), "0");
    EXPECT_EQ(CallText("array_length_2d", {Arr({Num(1)}), Num(5)}), "0");
    EXPECT_EQ(CallText("array_height_2d", {Nums({1, 2})}), "2");
    EXPECT_EQ(CallText("array_height_2d", {Nums({1, 2}), Num(0)}), "0");
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ArrayFunctions, EqualsComparesDeeplyWithTheContainerEpsilon)
{
    EXPECT_EQ(CallText("array_equals", {Arr({Num(1), Nums({2})}), Arr({Num(1), Nums({2})})}), "true");
    EXPECT_EQ(CallText("array_equals", {Nums({1, 2}), Nums({1})}), "false");
    // The two numbers differ by about 1e-9, which is within the tolerance.
    EXPECT_EQ(CallText("array_equals", {Nums({1}), Nums({1.000000001})}), "true");
    EXPECT_EQ(CallText("array_equals", {Arr({Str("a")}), Arr({Str("b")})}), "false");
    EXPECT_EQ(CallText("array_equals", {Nums({1})}), "u");
    EXPECT_EQ(Errors(), std::vector<std::string>{"array_equals :: takes 2 arguments"});
}

// A plain recursive comparison would never return here. Text has no guard against cycles either,
// so it must not be called on these arrays, not even in a failure message.
TEST_F(ArrayFunctions, EqualsFinishesOnArraysThatHoldThemselves)
{
    RValue a = Nums({1});
    RValue b = Nums({1});
    AddRValueToArray(&a, &a);
    AddRValueToArray(&b, &b);
    EXPECT_EQ(CallText("array_equals", {Share(a), Share(b)}), "true");
    // Break the cycles so the values can go.
    RELEASE_RValue(&a.pRefArray->m_pItems[1]);
    // The release dropped the array's reference to itself but left the pointer in the slot.
    // Marking it undefined keeps the final release from giving up that reference a second time.
    SetUndefined(&a.pRefArray->m_pItems[1]);
    RELEASE_RValue(&b.pRefArray->m_pItems[1]);
    SetUndefined(&b.pRefArray->m_pItems[1]);
    RELEASE_RValue(&a);
    RELEASE_RValue(&b);
}

TEST_F(ArrayFunctions, SortTakesADirectionOrAFunction)
{
    // The kind of how decides: a bool is a direction, true for ascending, and a number is looked
    // up as a function. Neither kind owns a reference, so the value can be passed without Share.
    struct Case {
        std::vector<double> before;
        RValue how;
        std::string after;
    };
    std::vector<Case> cases;
    cases.push_back({{3, 1, 2}, Bool(true), "[1,2,3]"});
    cases.push_back({{3, 1, 2}, Bool(false), "[3,2,1]"});
    cases.push_back({{3, 1, 2, 5, 4}, Fn("test_descending"), "[5,4,3,2,1]"});
    for (Case& c : cases) {
        std::vector<RValue> values;
        for (double d : c.before) values.push_back(Num(d));
        RValue a = Arr(std::move(values));
        Call("array_sort", {Share(a), c.how});
        EXPECT_EQ(Text(a), c.after);
        RELEASE_RValue(&a);
    }
    EXPECT_TRUE(Errors().empty());
    // A number names a function, not a direction.
    RValue a = Nums({2, 1});
    // No function has this index, so the sort is refused instead of treating a non-zero number as
    // true.
    Call("array_sort", {Share(a), Num(1e9)});
    EXPECT_EQ(Errors(), std::vector<std::string>{"array_sort :: argument 1 is neither a method or a function"});
    RELEASE_RValue(&a);
}

// Numbers, strings and undefined have no consistent order among them, and a sort that trusts its
// comparisons could run past the ends. So only the length and the presence of each value are
// checked, not the order.
TEST_F(ArrayFunctions, SortWithAnUnorderableMixStaysInsideTheArray)
{
    RValue a = Arr({Num(3), Undef(), Str("b"), Num(1), Undef(), Str("a"), Num(2)});
    Call("array_sort", {Share(a), Bool(true)});
    EXPECT_EQ(a.pRefArray->m_length, 7);
    std::string text = Text(a);
    for (const char* part : {"1", "2", "3", "\"a\"", "\"b\""}) EXPECT_NE(text.find(part), std::string::npos) << text;
    RELEASE_RValue(&a);
}

// The comparator first fails in mid-sort, then tries to change the array. Either way all elements
// must still be there, with their references intact and the array modifiable again.
TEST_F(ArrayFunctions, AFailingOrMeddlingComparatorLeavesTheArrayWhole)
{
    RValue a = Arr({Num(2), Str("x"), Num(1)});
    Call("array_sort", {Share(a), Fn("test_throwing")});
    const std::vector<std::string> errors = Errors();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0], "comparator failed");
    const std::string text = Text(a);
    for (const char* part : {"2", "\"x\"", "1"}) EXPECT_NE(text.find(part), std::string::npos) << text;
    // Expects the string still in the middle slot with the array as its only owner. A count of 2
    // would mean that the abandoned sort left a copy behind.
    EXPECT_EQ(a.pRefArray->m_pItems[1].pRefString->m_refCount, 1);

    g_sortedArray = &a;
    Call("array_sort", {Share(a), Fn("test_shrinking")});
    g_sortedArray = nullptr;
    // The sort marks the array immutable while comparators run, and that is what array_resize
    // trips over. Only the first error is compared.
    EXPECT_EQ(Errors().at(0), "array_sort :: argument 0 cannot be an immutable array");
    EXPECT_EQ(a.pRefArray->m_length, 3);
    // The mark has to come off on the error path as well, or every later change to this array
    // would be refused.
    EXPECT_FALSE(a.pRefArray->m_flags & ARRAY_FLAG_IMMUTABLE);
    RELEASE_RValue(&a);
}

TEST_F(ArrayFunctions, ShufflesKeepTheRunsValues)
{
    RValue a = Nums({1, 2, 3, 4});
    // Offset -1 with length -2 selects indexes 3 and 2, the values 4 and 3. They come back in a
    // new array in random order, so they are sorted before comparing.
    RValue part = Call("array_shuffle", {Share(a), Num(-1), Num(-2)});
    // An assertion rather than an expectation, because the loop below reads through pRefArray.
    ASSERT_EQ(part.Kind(), VALUE_ARRAY);
    std::vector<double> got;
    for (int32_t i = 0; i < part.pRefArray->m_length; ++i) got.push_back(part.pRefArray->m_pItems[i].val);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<double>{3, 4}));
    EXPECT_EQ(Text(a), "[1,2,3,4]");
    RELEASE_RValue(&part);

    // The ext form shuffles in place. Only indexes 1 and 2 may swap, so the ends stay put and the
    // middle pair still adds up to 2 + 3 = 5 in either order.
    Call("array_shuffle_ext", {Share(a), Num(1), Num(2)});
    EXPECT_EQ(a.pRefArray->m_pItems[0].val, 1);
    EXPECT_EQ(a.pRefArray->m_pItems[3].val, 4);
    EXPECT_EQ(a.pRefArray->m_pItems[1].val + a.pRefArray->m_pItems[2].val, 5);

    EXPECT_EQ(CallText("array_shuffle", {Nums({})}), "[]");
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(CallText("array_shuffle", {Nums({1, 2, 3}), Num(5)}), "u");
    EXPECT_EQ(Errors(), std::vector<std::string>{"array_shuffle :: index is not within the array bounds."});
    RELEASE_RValue(&a);
}

// Share adds one reference and the call gives one back, so the count must match. If the shuffle
// released the source itself, the count would be one lower and the last release would come too
// late.
TEST_F(ArrayFunctions, ShuffleDoesNotCostTheSourceAReference)
{
    RValue a = Nums({1, 2, 3});
    const int32_t before = a.pRefArray->m_refCount;
    RValue copy = Call("array_shuffle", {Share(a)});
    EXPECT_EQ(a.pRefArray->m_refCount, before);
    RELEASE_RValue(&copy);
    RELEASE_RValue(&a);
}

TEST_F(ArrayFunctions, AccessorsReportTheirOwnErrors)
{
    struct Case {
        const char* name;
        std::vector<double> args;  // after a fresh [1,2,3]
        std::string result, after, error;
    };
    // The pre forms answer the new value and the post forms the old one; array_set_post at a
    // missing index writes nothing. For -1 array_get reports 2147483647, the index without its
    // sign bit, while the setters report -1. The 2D setters put a new row where the entry is
    // missing or a number: index 4, column 1 gives [0,5] after a padding 0.
    const Case cases[] = {
        {"array_get", {1}, "2", "[1,2,3]", ""},
        {"array_get", {-1}, "u", "[1,2,3]", "array_get :: Index [2147483647] out of range [3]"},
        {"array_set", {4, 9}, "u", "[1,2,3,0,9]", ""},
        {"array_set", {-1, 9}, "u", "[1,2,3]", "array_set :: variable Index [-1] out of range [3]"},
        {"array_set", {1}, "u", "[1,2,3]", "array_set :: takes 3 arguments"},
        {"array_set_pre", {0, 9}, "9", "[9,2,3]", ""},
        {"array_set_post", {0, 9}, "1", "[9,2,3]", ""},
        {"array_set_post", {3, 9}, "0", "[1,2,3]", "array_set_post :: variable Index [3] out of range [3]"},
        {"@@array_get_2D@@", {7, 0}, "u", "[1,2,3]", "array_get_2D :: first referenced entry is not an array"},
        {"array_set_2D", {4, 1, 5}, "u", "[1,2,3,0,[0,5]]", ""},
        {"array_set_2D", {-1, 1, 5}, "u", "[1,2,3]", "array_set_2D :: first referenced entry is not an array"},
        {"array_set_2D_pre", {0, 0, 5}, "5", "[[5],2,3]", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.after);
        RValue a = Nums({1, 2, 3});
        std::vector<RValue> args{Share(a)};
        for (double d : c.args) args.push_back(Num(d));
        EXPECT_EQ(CallText(c.name, std::move(args)), c.result);
        EXPECT_EQ(Text(a), c.after);
        const std::vector<std::string> errors = Errors();
        if (c.error.empty()) EXPECT_TRUE(errors.empty()) << errors[0];
        else EXPECT_EQ(errors, std::vector<std::string>{c.error});
        RELEASE_RValue(&a);
    }
    // The message ends with the kind of the value, in decimal and in hexadecimal; a number is kind
    // 0.
    EXPECT_EQ(CallText("array_get", {Num(4), Num(0)}), "u");
    EXPECT_EQ(Errors(), std::vector<std::string>{"array_get :: argument 0 is not an array 0(00000000)"});
    EXPECT_EQ(CallText("array_set", {Str("s"), Num(0), Num(1)}), "u");
    EXPECT_EQ(Errors(), std::vector<std::string>{"array_set :: argument 0 is not an array"});
}

TEST_F(ArrayFunctions, TwoDimensionalAccess)
{
    RValue a = Arr({Nums({1, 2, 3}), Num(4)});
    EXPECT_EQ(CallText("@@array_get_2D@@", {Share(a), Num(0), Num(2)}), "3");
    EXPECT_EQ(CallText("@@array_get_2D@@", {Share(a), Num(0), Num(3)}), "u");
    EXPECT_EQ(Errors(), std::vector<std::string>{"array_get_2d :: variable Index [3] out of range [3]"});
    // The post form writes first, then reports that the element was new.
    EXPECT_EQ(CallText("array_set_2D_post", {Share(a), Num(0), Num(3), Num(7)}), "u");
    // Unlike array_set_post, the 2D form keeps the written 7 even though the call answers
    // undefined and reports an error.
    EXPECT_EQ(Text(a), "[[1,2,3,7],4]");
    EXPECT_EQ(Errors(), std::vector<std::string>{"array_set_2d_post :: variable Index [3] out of range [3]"});
    EXPECT_EQ(CallText("array_set_2D_post", {Share(a), Num(0), Num(0), Num(8)}), "1");
    EXPECT_EQ(Text(a), "[[8,2,3,7],4]");
    EXPECT_TRUE(Errors().empty());
    RELEASE_RValue(&a);
}

TEST_F(ArrayFunctions, WriteModeGetHandsOutAnElementReference)
{
    // Asking for an element in write mode turns the number 5 into an empty row and returns a
    // pointer to that slot. The pointer lies inside the storage of a, so a has to stay alive and
    // unresized while ref is used.
    RValue a = Nums({0, 5});
    RValue ref = Call("@@array_get@@", {Share(a), Num(1), Bool(true)});
    ASSERT_TRUE(IsArrayElementReference(&ref));
    EXPECT_EQ(Text(a), "[0,[]]");
    // A setter follows the reference to the row it names.
    Call("array_set", {ref, Num(0), Num(6)});
    EXPECT_EQ(Text(a), "[0,[6]]");
    // A pointer made up elsewhere is not followed.
    RValue fake;
    fake.ptr = &a;
    // One flipped bit is enough to make the flags differ from the stamp of genuine references. The
    // pointer itself leads to a real array, so a setter that followed it would change a and report
    // nothing.
    fake.flags = flagBitPattern ^ 1;
    fake.kind = VALUE_PTR;
    Call("array_set", {fake, Num(0), Num(6)});
    EXPECT_EQ(Errors(), std::vector<std::string>{"array_set :: argument 0 is not an array"});
    RELEASE_RValue(&a);
}

// A clock reading of 0 to 7 at start-up once made the stamp equal the flags
// of pointers a game holds (pointer_invalid), and the accessors followed them.
TEST_F(ArrayFunctions, PointersAGameHoldsAreNeverFollowed)
{
    struct Case {
        const char* name;
        int argc;
        const char* result;  // array_set_post hands back what its read gave
        const char* error;
    };
    // argc includes the array argument, and the others are zeros. The kind3 result is the pointer
    // itself coming back from the failed read.
    const Case cases[] = {
        {"array_get", 2, "u", "array_get :: argument 0 is not an array 3(00000003)"},
        {"@@array_get@@", 3, "u", "array_get :: argument 0 is not an array 3(00000003)"},
        {"array_set", 3, "u", "array_set :: argument 0 is not an array"},
        {"array_set_pre", 3, "u", "array_set_pre :: argument 0 is not an array"},
        {"array_set_post", 3, "kind3", "trying to index a variable which is not an array"},
        {"@@array_get_2D@@", 3, "u", "array_get_2D :: argument 0 is not an array"},
        {"array_set_2D", 4, "u", "array_set_2d :: argument 0 is not an array"},
    };
    const uint32_t saved = flagBitPattern;
    // Runs through every value of the three low bits, giving stamp seed and pointer flags the same
    // number each time.
    for (uint32_t seed = 0; seed < 8; ++seed) {
        SetElementReferenceStamp(seed);
        RValue pointer;
        // An address that cannot be read, so an accessor that followed it would most likely crash
        // rather than fail quietly.
        pointer.v64 = -1;
        pointer.flags = seed;  // the attribute bits a game's values carry
        pointer.kind = VALUE_PTR;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " stamp seed " << seed);
            std::vector<RValue> args{pointer};
            for (int i = 1; i < c.argc; ++i) args.push_back(Num(0));
            EXPECT_EQ(CallText(c.name, std::move(args)), c.result);
            EXPECT_EQ(Errors(), std::vector<std::string>{c.error});
        }
    }
    // Put back directly, because SetElementReferenceStamp takes a seed and need not store it
    // unchanged.
    flagBitPattern = saved;
}

TEST_F(ArrayFunctions, SetOwnerSetsTheCurrentArrayOwner)
{
    const int64_t saved = CurrentArrayOwner;
    Call("@@array_set_owner@@", {Num(42)});
    EXPECT_EQ(CurrentArrayOwner, 42);
    CurrentArrayOwner = saved;
}

TEST_F(ArrayFunctions, MethodCallTakesArgumentsFromTheArray)
{
    struct Case {
        std::vector<double> extra;  // offset, count
        std::string seen;
    };
    // Offsets are clamped here rather than refused: -10 starts at 0, and 3 with count -1 starts at
    // the last element and passes "3". Offset 3 going forwards leaves nothing to pass, yet the
    // function is still called, once, and records an empty line.
    const Case cases[] = {
        {{}, "1 2 3"}, {{-1, -2}, "3 2"}, {{1}, "2 3"}, {{0, 10}, "1 2 3"}, {{3, -1}, "3"}, {{-10, 1}, "1"}, {{3}, ""},
    };
    for (const Case& c : cases) {
        g_calls.clear();
        std::vector<RValue> args{Fn("test_record"), Nums({1, 2, 3})};
        for (double d : c.extra) args.push_back(Num(d));
        Call("method_call", std::move(args));
        EXPECT_EQ(g_calls, std::vector<std::string>{c.seen});
    }
    EXPECT_TRUE(Errors().empty());
    Call("method_call", {Fn("test_record"), Num(5)});
    Call("method_call", {});
    EXPECT_EQ(Errors(), (std::vector<std::string>{"method_call : argument 1 must be an array",
                                                  "method_call : wrong number of arguments"}));
}

TEST(ResultArrays, CreateAndAppend)
{
    RValue r;
    SetUndefined(&r);
    CreateArray(&r, 3, 1.0, 2.5, -3.0);
    EXPECT_EQ(Text(r), "[1,2.5,-3]");
    EXPECT_EQ(r.pRefArray->m_capacity, 3);

    RValue s = Str("shared");
    AddRValueToArray(&r, &s);
    // Appending grows a full array by a single slot, from 3 to 4, as long as array_push has not
    // switched it to growth by half.
    EXPECT_EQ(r.pRefArray->m_capacity, 4);
    // The array shares the string rather than copying its text: one reference is held by s and one
    // by the new element.
    EXPECT_EQ(s.pRefString->m_refCount, 2);
    AddRValueToArray(r.pRefArray, &s);
    EXPECT_EQ(r.pRefArray->m_capacity, 5);
    RELEASE_RValue(&s);

    RValue number = Num(1);
    // Appending to a value that is not an array, or to null, does nothing, and the number keeps
    // its value.
    AddRValueToArray(&number, &number);
    AddRValueToArray(static_cast<RValue*>(nullptr), &number);
    EXPECT_EQ(Text(number), "1");
    RELEASE_RValue(&r);

    char buffer[8] = "text";
    // Each element is a number and string pair: a null string selects the number, otherwise the
    // string is used. The cast makes the null travel as a pointer argument.
    CreateArrayValOrString(&r, 2, 0.0, static_cast<const char*>(nullptr), 0.0, static_cast<const char*>(buffer));
    // Changing the buffer afterwards shows that the array took its own copy of the text.
    buffer[0] = 'X';
    EXPECT_EQ(Text(r), "[0,\"text\"]");
    RELEASE_RValue(&r);
    CreateArray(&r, 0);
    EXPECT_EQ(Text(r), "[]");
    RELEASE_RValue(&r);
}

}  // namespace
