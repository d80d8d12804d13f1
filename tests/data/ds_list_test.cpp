// Lists and the machinery under every container: handles and their errors,
// slot reuse, value comparison, the hexadecimal text form (and refusing
// damaged text), nested ownership through marks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "../lib/PythonOracle.h"
#include "core/Array.h"
#include "core/Error.h"
#include "core/ErrorRecord.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/RefString.h"
#include "core/ScriptErrorLog.h"
#include "data/DsCompare.h"
#include "data/DsList.h"
#include "data/DsShutdown.h"
#include "data/DsTable.h"
#include "support/BuiltinCaller.h"
#include "vm/FunctionRegistrars.h"
#include "vm/FunctionTable.h"
#include "vm/VM.h"

namespace {

using testsupport::Num;
using testsupport::Str;
using testsupport::Undef;

// The four helpers from here build one argument each of a kind the tests need exactly: the
// comparison rules and the written text both depend on the kind, so an int32 7 and a number 7 are
// different inputs.
RValue I32(int32_t i)
{
    RValue v;
    SetInt32(&v, i);
    return v;
}

RValue I64(int64_t i)
{
    RValue v;
    SetInt64(&v, i);
    return v;
}

RValue Bool(bool b)
{
    RValue v;
    SetBool(&v, b);
    return v;
}

// Takes the type as a parameter so that a test can also build a handle of the wrong container type
// for a given slot.
RValue Ref(uint32_t type, int32_t index)
{
    RValue v;
    SetRef(&v, type, index);
    return v;
}

// Answers a marker instead of reading a null pointer when the value is no text, so a wrong kind
// shows up as a readable mismatch.
std::string Text(const RValue& v)
{
    return v.Kind() == VALUE_STRING && v.pRefString && v.pRefString->m_thing ? v.pRefString->m_thing : "<not text>";
}

// Runs the list functions by name through the function table, as game code does. The tests keep
// bare slot indices and wrap them in a handle at each call, which lets them go on naming a slot
// after its list is destroyed.
class DsList : public ::testing::Test, protected testsupport::BuiltinCaller {
protected:
    void SetUp() override { InitDataStructuresFunctions(); }
    void TearDown() override
    {
        // Containers go first, while the function table still stands. The precision is global and
        // one test sets it to 0.5, so it is put back here; otherwise later comparisons would run
        // with that tolerance.
        DsDestroyAllContainers();
        DS_SetPrecision(1e-8);
        FINALIZE_Code_Function();
    }

    // Booleans keep their answer in val as a double, just like numbers, so one reader serves both.
    // Another kind fails the expectation and names the function that gave it.
    double Real(const char* name, std::vector<RValue> args)
    {
        RValue r = Call(name, std::move(args));
        EXPECT_TRUE(r.Kind() == VALUE_REAL || r.Kind() == VALUE_BOOL) << name << " answered kind " << r.Kind();
        return r.val;
    }
    int32_t Create()
    {
        RValue r = Call("ds_list_create", {});
        EXPECT_EQ(r.Kind(), uint32_t(VALUE_REF));
        // A handle packs the container type into the high 32 bits and the slot index into the low
        // 32; the type is checked here and only the index is returned.
        EXPECT_EQ(uint32_t(uint64_t(r.v64) >> 32), REF_DS_LIST);
        return int32_t(r.v64 & 0xFFFFFFFF);
    }
    RValue L(int32_t index) { return Ref(REF_DS_LIST, index); }
    std::string Write(int32_t list)
    {
        RValue r = Call("ds_list_write", {L(list)});
        // The text is copied into a std::string before the answer is released, since the release
        // may free the characters.
        std::string s = Text(r);
        RELEASE_RValue(&r);
        return s;
    }
    // Entry i as text for compact expectations ("n:1", "s:abc", ...).
    std::string At(int32_t list, int32_t pos)
    {
        RValue v = Call("ds_list_find_value", {L(list), Num(pos)});
        std::string s;
        switch (v.Kind()) {
        // std::to_string prints six decimals, so 2 reads "n:2.000000" and a difference as small as
        // 1e-10 does not show. The prefix keeps kinds apart: an int32 2 would read "i32:2".
        case VALUE_REAL: s = "n:" + std::to_string(v.val); break;
        case VALUE_STRING: s = "s:" + Text(v); break;
        case VALUE_INT32: s = "i32:" + std::to_string(v.v32); break;
        case VALUE_INT64: s = "i64:" + std::to_string(v.v64); break;
        case VALUE_BOOL: s = "b:" + std::to_string(v.val); break;
        case VALUE_UNDEFINED: s = "undefined"; break;
        default: s = "kind:" + std::to_string(v.Kind()); break;
        }
        RELEASE_RValue(&v);
        return s;
    }
    // The type is a plain number so that a test can also ask about a class that does not exist,
    // such as 9.
    bool Exists(RValue handle, double type) { return Real("ds_exists", {handle, Num(type)}) != 0; }
};

TEST(DsMutexTest, HolderTakesItAgainAndOtherThreadsWait)
{
    // A plain counter: only the lock keeps the increments whole, and only a
    // lock that is still held after the inner scope lets go of it.
    int counter = 0;
    auto work = [&counter] {
        for (int i = 0; i < 5000; ++i) {
            // The inner lock is taken and let go while the outer one is held. If that release
            // dropped the lock altogether, the lines below would run unprotected.
            DS_AutoMutex outer;
            { DS_AutoMutex inner; }
            // Reading, yielding and writing back as separate steps invites another thread in
            // between. Without the lock two threads could both read 7 and both store 8, losing an
            // increment.
            const int seen = counter;
            std::this_thread::yield();
            counter = seen + 1;
        }
    };
    std::thread a(work);
    std::thread b(work);
    // The test's own thread joins in as the third worker, so the total is 3 times 5000, or 15000.
    work();
    a.join();
    b.join();
    EXPECT_EQ(counter, 15000);
}

// The expected results are 0 for equal, -1 and 1 for an order, and -2 where the pair has none. The
// rules are not symmetric: a text that is no number gives 1 on either side, and NaN gives -2
// against a number but 1 against an int64.
TEST(DsCompare, CrossKindRules)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    RValue ptr;
    // Its own address serves as a pointer that is surely not null; the fields are set by hand,
    // with flags cleared, to make a plain pointer value.
    ptr.ptr = &ptr;
    ptr.flags = 0;
    ptr.kind = VALUE_PTR;
    struct Case {
        const char* what;
        RValue a, b;
        int expected;
    };
    // 16777217 is 2^24 + 1, which single precision rounds to 16777216, so the int32 case is equal
    // while the int64 case, exact as a double, is greater. With a precision of 1e-8, 1.000000001
    // is off by 1e-9 and counts as equal, but 1.0001 does not.
    std::vector<Case> cases = {
        {"within precision", Num(1), Num(1.000000001), 0},
        {"outside precision", Num(1), Num(1.0001), -1},
        {"int32 through single precision", I32(16777217), Num(16777216), 0},
        {"int64 through double", I64(16777217), Num(16777216), 1},
        {"numeric text", Str("10"), Num(10), 0},
        {"text that is no number, first", Str("abc"), Num(10), 1},
        {"text that is no number, second", Num(10), Str("abc"), 1},
        {"number before numeric text", Num(5), Str("10"), -1},
        {"NaN against number", Num(nan), Num(5), -2},
        {"NaN against int64", Num(nan), I64(5), 1},
        {"infinities", Num(inf), Num(inf), 0},
        {"undefined pair", Undef(), Undef(), 0},
        {"undefined against number", Undef(), Num(0), -2},
        {"undefined against empty text", Undef(), Str(""), 1},
        {"number against ptr", Num(1), ptr, -1},
        {"ptr against number", ptr, Num(1), 1},
        {"texts bytewise", Str("abc"), Str("abd"), -1},
        {"int64 against int32", I64(-1), I32(-2), 1},
        {"bool against int32", Bool(true), I32(1), 0},
        {"marks ignored", Num(3), Num(3), 0},
    };
    // This marks the last entry, so the "marks ignored" case has to stay at the end of the table;
    // a case added after it would get the mark instead.
    cases.back().a.kind |= DS_MARK_MAP;
    for (Case& c : cases) {
        EXPECT_EQ(QXCompareVal(c.a, c.b, 1e-8, false), c.expected) << c.what;
        RELEASE_RValue(&c.a);
        RELEASE_RValue(&c.b);
    }
}

// The operation changes the target in place: 1 sets, 2 adds, 3 multiplies. Adding joins two texts
// and sums two numbers into a real, but with one of each the operand replaces the target.
// Multiplying by a text leaves the target as it was.
TEST(DsCompare, GridCellOperations)
{
    struct Case {
        const char* what;
        int op;
        RValue target, operand;
        const char* expected;  // "n:" number or "s:" text
    };
    std::vector<Case> cases = {
        {"set", 1, Num(1), Str("x"), "s:x"},
        {"add texts", 2, Str("ab"), Str("cd"), "s:abcd"},
        {"add number to text sets", 2, Str("ab"), Num(2), "n:2"},
        {"add text to number sets", 2, Num(2), Str("ab"), "s:ab"},
        {"add numbers of any kind", 2, I32(2), Bool(true), "n:3"},
        {"multiply", 3, I64(4), Num(0.5), "n:2"},
        {"multiply with text does nothing", 3, Num(4), Str("2"), "n:4"},
        {"unknown op does nothing", 7, Num(4), Num(2), "n:4"},
    };
    for (Case& c : cases) {
        DoOperation(c.op, &c.target, &c.operand);
        // The kind is part of the compared text, so int32 2 plus true has to come out as a real to
        // read "n:3"; an int32 3 would read as a kind number and fail.
        const std::string got = c.target.Kind() == VALUE_STRING ? "s:" + Text(c.target)
                                : c.target.Kind() == VALUE_REAL  ? "n:" + std::to_string(int(c.target.val))
                                                                 : "kind " + std::to_string(c.target.Kind());
        EXPECT_EQ(got, c.expected) << c.what;
        RELEASE_RValue(&c.target);
        RELEASE_RValue(&c.operand);
    }
}

TEST_F(DsList, EditingPositions)
{
    const int32_t l = Create();
    // Setting position 5 of an empty list grows it to six entries and fills positions 0 to 4 with
    // the number 0.
    Call("ds_list_set", {L(l), Num(5), Str("five")});
    EXPECT_EQ(Real("ds_list_size", {L(l)}), 6);
    EXPECT_EQ(At(l, 0), "n:0.000000");
    EXPECT_EQ(At(l, 4), "n:0.000000");
    EXPECT_EQ(At(l, 5), "s:five");

    Call("ds_list_insert", {L(l), Num(6), Num(60)});   // at the size: appends
    Call("ds_list_insert", {L(l), Num(8), Num(80)});   // one further: nothing
    Call("ds_list_insert", {L(l), Num(-1), Num(-10)}); // before the start: nothing
    EXPECT_EQ(Real("ds_list_size", {L(l)}), 7);
    EXPECT_EQ(At(l, 6), "n:60.000000");

    Call("ds_list_delete", {L(l), Num(6)});
    EXPECT_EQ(Real("ds_list_size", {L(l)}), 6);
    // Position 6 is now just past the count. Read straight from the storage it is a plain number,
    // while the lookup by position answers undefined.
    EXPECT_EQ(DsAt<CDS_List>(DS_CLASS_LIST, l)->m_items[6].kind, uint32_t(VALUE_REAL));
    EXPECT_EQ(At(l, 6), "undefined");

    // set_post answers the old value, set_pre the new one.
    RValue post = Call("ds_list_set_post", {L(l), Num(5), Num(55)});
    EXPECT_EQ(Text(post), "five");
    RELEASE_RValue(&post);
    RValue pre = Call("ds_list_set_pre", {L(l), Num(1), Num(11)});
    EXPECT_EQ(pre.val, 11);
    // The list has six entries, so setting position 9 grows it to ten. The old value answered for
    // a position that did not exist is the number 0, the same as the filler.
    RValue created = Call("ds_list_set_post", {L(l), Num(9), Num(99)});
    EXPECT_EQ(created.Kind(), uint32_t(VALUE_REAL));
    EXPECT_EQ(created.val, 0);
    EXPECT_TRUE(Errors().empty());

    // A negative position: set warns and changes nothing, the others raise.
    Call("ds_list_set", {L(l), Num(-1), Num(1)});
    Call("ds_list_set_pre", {L(l), Num(-2), Num(1)});
    Call("ds_list_replace", {L(l), Num(10), Num(1)});
    // The plain set at -1 leaves no entry here; the -2 identifies the message as coming from
    // set_pre. Replace does not grow the list, so 10, the first position past ten entries, is
    // already out of bounds.
    EXPECT_EQ(Errors(), (std::vector<std::string>{"DS_LIST index is negative (-2)",
                                                  "ds_list_replace :: Trying to access an out-of-bounds index [| 10]"}));
    EXPECT_EQ(Real("ds_list_size", {L(l)}), 10);
}

TEST_F(DsList, FindAndSort)
{
    const int32_t l = Create();
    // The three kinds show that the search uses the loose comparison: the int64 3 is found by the
    // number 3 and by the text "3", and 2 is found by a value 1e-9 away. The leading "x" must not
    // match any of them.
    Call("ds_list_add", {L(l), Str("x"), I64(3), Num(2)});
    EXPECT_EQ(Real("ds_list_find_index", {L(l), Num(3)}), 1);
    EXPECT_EQ(Real("ds_list_find_index", {L(l), Str("3")}), 1);
    EXPECT_EQ(Real("ds_list_find_index", {L(l), Num(2.000000001)}), 2);
    EXPECT_EQ(Real("ds_list_find_index", {L(l), Num(4)}), -1);

    // Numbers and texts each sort by value; a text never equals a number.
    const int32_t m = Create();
    // 1.0000000001 and 1 are equal within the precision, so their order relative to each other is
    // left open and only the positions of 2 and 3 are checked.
    Call("ds_list_add", {L(m), Num(3), Num(1.0000000001), Num(2), Num(1)});
    Call("ds_list_sort", {L(m), Bool(true)});
    EXPECT_EQ(At(m, 2), "n:2.000000");
    EXPECT_EQ(At(m, 3), "n:3.000000");
    Call("ds_list_sort", {L(m), Bool(false)});
    EXPECT_EQ(At(m, 0), "n:3.000000");
    EXPECT_EQ(At(m, 1), "n:2.000000");
    const int32_t t = Create();
    Call("ds_list_add", {L(t), Str("b"), Str("c"), Str("a")});
    Call("ds_list_sort", {L(t), Bool(false)});
    EXPECT_EQ(At(t, 0) + At(t, 1) + At(t, 2), "s:cs:bs:a");

    // One entry is the one case where a shuffle has a predictable result, and it is also the
    // smallest list on which the function has nothing to swap.
    const int32_t one = Create();
    Call("ds_list_add", {L(one), Num(7)});
    Call("ds_list_shuffle", {L(one)});
    EXPECT_EQ(At(one, 0), "n:7.000000");
}

TEST_F(DsList, HandlesAndSlots)
{
    const int32_t a = Create();
    // The error text quotes the table's slot count, so it is read from the table instead of being
    // written out as a fixed number.
    const std::string max = std::to_string(DsTableOf(DS_CLASS_LIST).count);
    // Three wrong handles: a reference of another container type, a bare number beyond the table,
    // and a value that is no handle at all. The first and last fail on type, the middle one on
    // range.
    Call("ds_list_size", {Ref(REF_DS_STACK, a)});
    Call("ds_list_size", {Num(40)});
    Call("ds_list_size", {Undef()});
    EXPECT_EQ(Errors(), (std::vector<std::string>{
                            "ds_list_size argument 1 incorrect type (ds_stack) expecting a ds_list",
                            "ds_list_size argument 1 invalid reference to (ds_list) - requested 40 max is " + max,
                            "ds_list_size argument 1 incorrect type (undefined) expecting a ds_list",
                        }));

    // Destroying frees the slot; the next list takes it and old handles name it.
    Call("ds_list_destroy", {L(a)});
    EXPECT_FALSE(Exists(L(a), DS_CLASS_LIST));
    Call("ds_list_destroy", {L(a)});  // a free slot in range: nothing
    Call("ds_list_size", {L(a)});
    // Reading the errors also empties the record, so this one is from the size call alone; the
    // second destroy added none.
    EXPECT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Create(), a);
    EXPECT_TRUE(Exists(L(a), DS_CLASS_LIST));
    EXPECT_TRUE(Exists(Num(a), DS_CLASS_LIST));
    // A typed handle has to agree with the class asked about, while a bare number is taken as a
    // slot of that class. An unknown class, a negative index and undefined are answered with false
    // and raise nothing, as the empty error record below shows.
    EXPECT_FALSE(Exists(L(a), DS_CLASS_MAP));
    EXPECT_FALSE(Exists(Ref(REF_DS_MAP, a), DS_CLASS_LIST));
    EXPECT_FALSE(Exists(L(a), 9));
    EXPECT_FALSE(Exists(Num(-1), DS_CLASS_MAP));
    EXPECT_FALSE(Exists(Undef(), DS_CLASS_LIST));
    EXPECT_TRUE(Errors().empty());

    // A table grows by 16 slots when the 17th item arrives, and reuses the
    // lowest free slot first.
    DsSlotTable table;
    // One address is stored again and again, because only the slot numbers handed out matter here.
    int item = 0;
    for (int i = 0; i < 16; ++i) table.Allocate(&item);
    EXPECT_EQ(table.capacity, 16);
    EXPECT_EQ(table.Allocate(&item), 16);
    EXPECT_EQ(table.capacity, 32);
    // With 3 and 5 free, the next item takes 3 and leaves 5 empty. The count stays at 17 because
    // it covers the slots in use up to the top, free ones included, while the live count is 16 and
    // the highest live index is 16.
    table.Release(3);
    table.Release(5);
    EXPECT_EQ(table.Allocate(&item), 3);
    EXPECT_EQ(table.count, 17);
    int32_t highest = 0;
    EXPECT_EQ(table.CountLive(&highest), 16);
    EXPECT_EQ(highest, 16);
    // This table is a local one outside the global set that TearDown clears, so the test gives its
    // slot array back itself.
    MemoryManager::Free(table.slots);

    // A negative precision is stored by its size, so -0.5 becomes 0.5.
    Call("ds_set_precision", {Num(-0.5)});
    EXPECT_EQ(g_DsPrecision, 0.5);
}

TEST_F(DsList, NestedListsDieWithTheirOwner)
{
    const int32_t outer = Create();
    const int32_t middle = Create();
    const int32_t inner = Create();
    // The entry is just the number of the nested list. It is the mark that makes it owned and
    // tells which table the number belongs to.
    Call("ds_list_add", {L(outer), Num(middle)});
    Call("ds_list_mark_as_list", {L(outer), Num(0)});
    Call("ds_list_add", {L(middle), Num(inner)});
    RValue marked = Call("ds_list_mark_as_list", {L(middle), Num(0)});
    // The raw kind word is compared here because Kind() leaves the marks out and would hide one
    // that came along.
    EXPECT_EQ(marked.kind, uint32_t(VALUE_REAL));  // handed back without its mark
    EXPECT_EQ(Real("ds_list_is_list", {L(middle), Num(0)}), 1);
    EXPECT_EQ(Real("ds_list_is_map", {L(middle), Num(0)}), 0);
    // Past the end the two families differ: the query answers undefined, while marking answers -1.
    EXPECT_EQ(Call("ds_list_is_list", {L(middle), Num(3)}).Kind(), uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(Real("ds_list_mark_as_map", {L(middle), Num(3)}), -1);

    // A copy claims the same nested list: destroying the copy takes it away.
    const int32_t copy = Create();
    Call("ds_list_copy", {L(copy), L(outer)});
    EXPECT_EQ(Real("ds_list_is_list", {L(copy), Num(0)}), 1);
    // Destroying the copy follows the copied mark to middle and from there to inner, although
    // outer still points at middle.
    Call("ds_list_destroy", {L(copy)});
    EXPECT_FALSE(Exists(Num(middle), DS_CLASS_LIST));
    EXPECT_FALSE(Exists(Num(inner), DS_CLASS_LIST));
    Call("ds_list_destroy", {L(outer)});  // its mark now names a free slot
    // The lowest free slot is reused first, so getting outer and then middle back shows that both
    // were released and that the stale mark did no harm.
    EXPECT_EQ(Create(), outer);
    EXPECT_EQ(Create(), middle);
}

TEST_F(DsList, SelfAndCyclicMarksDestroyOnce)
{
    // A list marked as owning itself, and two lists owning each other:
    // destroying must not reach a list that is already being destroyed.
    const int32_t self = Create();
    // The entry holds the list's own index, so following its mark during the destroy leads back to
    // the list that is being destroyed.
    Call("ds_list_add", {L(self), Num(self)});
    Call("ds_list_mark_as_list", {L(self), Num(0)});
    Call("ds_list_destroy", {L(self)});

    const int32_t a = Create();
    const int32_t b = Create();
    Call("ds_list_add", {L(a), Num(b)});
    Call("ds_list_mark_as_list", {L(a), Num(0)});
    Call("ds_list_add", {L(b), Num(a)});
    Call("ds_list_mark_as_list", {L(b), Num(0)});
    // Clearing a destroys b, whose own mark names a. That step back must be skipped: a has to
    // survive its own clear as an empty list, while b is gone.
    Call("ds_list_clear", {L(a)});
    EXPECT_FALSE(Exists(Num(b), DS_CLASS_LIST));
    EXPECT_TRUE(Exists(Num(a), DS_CLASS_LIST));
    EXPECT_EQ(Real("ds_list_size", {L(a)}), 0);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(DsList, TextForm)
{
    const int32_t l = Create();
    Call("ds_list_add", {L(l), Str("A")});
    // The words are little-endian: 2F010000 is version 303, then count 1, kind 1 for text, length
    // 1, and the byte 41, which is the letter A.
    EXPECT_EQ(Write(l), "2F01000001000000010000000100000041");

    // Every storable kind survives the round trip; marks do not.
    const int32_t src = Create();
    Call("ds_list_add", {L(src), Num(1.5), Str("hi"), I32(-7), I64(1LL << 40), Ref(REF_DS_MAP, 3), Bool(true),
                         Num(2)});
    // Entry 6 is the number 2. Its mark is left out of the text, so the list read back holds the
    // number but does not own a map.
    Call("ds_list_mark_as_map", {L(src), Num(6)});
    RValue array;
    // The array is grown from an undefined value: the writes at 0 and 1 turn it into [1, "a"],
    // which puts both a number and a text inside the nested form.
    SetUndefined(&array);
    RValue one = Num(1), a = Str("a");
    SET_RValue_Array(&array, &one, nullptr, 0);
    SET_RValue_Array(&array, &a, nullptr, 1);
    RELEASE_RValue(&a);
    Call("ds_list_add", {L(src), array});
    const std::string text = Write(src);
    const int32_t dst = Create();
    // Lower-case digits are fed in and upper-case ones are expected back, which shows that reading
    // accepts both and that writing uses capitals.
    std::string lower = text;
    for (char& c : lower) c = char(std::tolower(c));
    Call("ds_list_read", {L(dst), Str(lower.c_str())});
    EXPECT_EQ(Write(dst), text);
    EXPECT_EQ(Real("ds_list_is_map", {L(dst), Num(6)}), 0);
    RValue ref = Call("ds_list_find_value", {L(dst), Num(4)});
    EXPECT_EQ(ref.kind, uint32_t(VALUE_REF));
    // Both halves of the reference have to survive, the map type in the high word and index 3 in
    // the low word, though no map with that index has to exist.
    EXPECT_EQ(uint64_t(ref.v64), (uint64_t(REF_DS_MAP) << 32) | 3);

    // A struct is written as its kind alone and reads back undefined; what
    // follows still decodes. Version 301 reads numbers and texts too.
    const std::string withStruct = "2F010000" "02000000" "06000000" "00000000" "000000000000F03F";
    // Kind word 6 is followed directly by the next entry, kind 0 with the double 1.0. Taking any
    // payload for the struct would shift what follows. The size of 2 also shows that a read
    // replaces the old entries.
    Call("ds_list_read", {L(dst), Str(withStruct.c_str())});
    EXPECT_EQ(At(dst, 0), "undefined");
    EXPECT_EQ(Real("ds_list_size", {L(dst)}), 2);
    // 2D010000 is version 301; one entry follows, of kind 1 with length 2 and the bytes of "hi".
    Call("ds_list_read", {L(dst), Str("2D0100000100000001000000020000006869")});
    EXPECT_EQ(At(dst, 0), "s:hi");

    // Version 302 arrays: a leading 1 means one flat row, any other count
    // is that many rows, each stored as an array.
    Call("ds_list_read", {L(dst), Str("2E010000" "02000000"
                                      "02000000" "01000000" "01000000" "07000000" "09000000"
                                      "02000000" "02000000" "01000000" "07000000" "05000000" "00000000")});
    // The list is read directly because the nested shape is what counts. The first entry has the
    // leading 1, then length 1 and the int32 9, so it is a flat array. The second has two rows:
    // one holding the int32 5 and an empty one.
    const CDS_List* read = DsAt<CDS_List>(DS_CLASS_LIST, dst);
    ASSERT_EQ(read->m_count, 2);
    EXPECT_EQ(read->m_items[0].pRefArray->m_length, 1);
    EXPECT_EQ(read->m_items[0].pRefArray->m_pItems[0].v32, 9);
    const RefDynamicArrayOfRValue* rows = read->m_items[1].pRefArray;
    ASSERT_EQ(rows->m_length, 2);
    EXPECT_EQ(rows->m_pItems[0].Kind(), uint32_t(VALUE_ARRAY));
    EXPECT_EQ(rows->m_pItems[0].pRefArray->m_pItems[0].v32, 5);
    EXPECT_EQ(rows->m_pItems[1].pRefArray->m_length, 0);
    EXPECT_TRUE(Errors().empty());
}

// The written bytes against an independent packing of the same values.
TEST_F(DsList, WrittenBytesMatchAnIndependentPacking)
{
    if (!mathtest::PythonAvailable()) GTEST_SKIP() << "python3 is not available";
    const int32_t inner = Create();
    Call("ds_list_add", {L(inner), Num(-0.25), Str("")});
    // The nested list has an empty text as its last entry, so its written form ends in a zero
    // length with no bytes after it.
    RValue nested = Call("ds_list_write", {L(inner)});  // any string will do as an element
    const int32_t l = Create();
    Call("ds_list_add", {L(l), Num(1.5), Str("h\xc3\xa9"), I32(-7), I64(-(1LL << 40)), Ref(REF_DS_MAP, 3),
                         Bool(true), Undef(), nested});
    // The "<" formats pack little-endian without padding, so each kind word is followed at once by
    // its payload; undefined has none. Text lengths count UTF-8 bytes, not characters: the
    // accented text has two characters but length 3. The reference is the map type shifted up by
    // 32 bits, plus index 3.
    const std::string program = R"(
import struct
def s(t):
    b = t.encode()
    return struct.pack('<i', len(b)) + b
inner = (struct.pack('<i', 303) + struct.pack('<i', 2) + struct.pack('<id', 0, -0.25) + struct.pack('<i', 1) + s(''))
items = [struct.pack('<id', 0, 1.5), struct.pack('<i', 1) + s('h\u00e9'), struct.pack('<ii', 7, -7),
         struct.pack('<iq', 10, -(1 << 40)), struct.pack('<iq', 15, (0x2000002 << 32) | 3),
         struct.pack('<id', 13, 1.0), struct.pack('<i', 5), struct.pack('<i', 1) + s(inner.hex().upper())]
print((struct.pack('<ii', 303, len(items)) + b''.join(items)).hex().upper())
)";
    std::vector<std::string> lines;
    ASSERT_TRUE(mathtest::RunPython(program, &lines));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(Write(l), lines[0]);
}

// A refused read leaves the list exactly as it was and raises no error. One list serves for all
// cases, so a read that cleared or partly filled it before finding the damage would show up as a
// changed text.
TEST_F(DsList, DamagedTextIsRefused)
{
    const int32_t l = Create();
    Call("ds_list_add", {L(l), Num(1)});
    const std::string before = Write(l);
    struct Case {
        const char* what;
        const char* text;
    };
    // Lengths are checked against the bytes that are left: a text claims 16 bytes and has 1, a
    // number has 2 of its 8. Kind words with mark bits are refused because marks mean ownership: a
    // list that took the first one in would claim the list in slot 0 and destroy it along with
    // itself.
    const Case cases[] = {
        {"foreign version", "93010000" "00000000"},
        {"count beyond the data", "2F010000" "FFFFFF7F" "00000000"},
        {"negative count", "2F010000" "FFFFFFFF"},
        {"string longer than the data", "2F010000" "01000000" "01000000" "10000000" "41"},
        {"array count beyond the data", "2F010000" "01000000" "02000000" "00000010"},
        {"number cut short", "2F010000" "01000000" "00000000" "0000"},
        {"kind word with a list mark", "2F010000" "01000000" "00000040" "0000000000000000"},
        {"kind word with a map mark", "2F010000" "01000000" "00000080" "0000000000000000"},
    };
    for (const Case& c : cases) {
        Call("ds_list_read", {L(l), Str(c.text)});
        EXPECT_EQ(Write(l), before) << c.what;
        EXPECT_TRUE(Errors().empty()) << c.what;
    }
}

} // namespace
