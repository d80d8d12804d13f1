/*
 * Checks how script values behave when they are indexed: growth of arrays, copy-on-write, nested
 * writes, recorded misses and native properties. The fixture creates variable cells, and the tests
 * then read and write them through GET_RValue and SET_RValue or the functions beneath them. Much
 * of the outcome depends on globals: CurrentArrayOwner says who is writing, a missed access leaves
 * its details in the index-range variables, and pArraySetContainer names the array being written
 * into. A second fixture builds on the first and uses accessors that record their last call, so
 * that tests can see which object, value and index reached them.
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "ScriptErrorLog.h"
#include "ValueFixture.h"
#include "core/Array.h"
#include "core/GCArrayThing.h"
#include "core/ObjectServices.h"
#include "core/RValue.h"

namespace {

// Two different owners, neither of them zero, because zero is what a new record holds before an
// owner has been set.
constexpr int64_t kOwnerA = 0x1000;
constexpr int64_t kOwnerB = 0x2000;

class ArrayTest : public ValueFixture {
protected:
    void SetUp() override
    {
        MemoryManager::Init();
        CurrentArrayOwner = kOwnerA;
        // A known pattern, so that the nested-write test can recognise it in the flags of an
        // element reference.
        flagBitPattern = 0x13570000;
        // A miss recorded by an earlier test would otherwise satisfy ExpectMissRecord without a
        // new one.
        fIndexOutOfRange = false;
        pArraySetContainer = nullptr;
    }
    void TearDown() override
    {
        // Gives back the references that the cells hold, before the base fixture cleans up.
        for (RValue& v : m_vars) RELEASE_RValue(&v);
        ValueFixture::TearDown();
    }

    // A variable cell the test writes into; released afterwards.
    RValue* Var(const RValue& initial = OfKind(VALUE_UNSET))
    {
        // The cell starts as a valid unset value, because the assignment that follows treats its
        // target as an existing variable. The assignment also takes a reference: after Var(*first)
        // the array's record counts two holders.
        m_vars.push_back(OfKind(VALUE_UNSET));
        ASSIGN_RValue(&m_vars.back(), &initial);
        return &m_vars.back();
    }

    // An array variable holding the items (its record's only reference).
    RValue* ArrayVar(std::initializer_list<RValue> items)
    {
        m_vars.push_back(OfKind(VALUE_ARRAY));
        RValue* var = &m_vars.back();
        var->pRefArray = ARRAY_RefAlloc();
        int32_t i = 0;
        // Written with SET_RValue_Array rather than SET_RValue, which leaves the record's owner at
        // 0. Appending one item at a time grows exactly, so the capacity ends up equal to the
        // number of items.
        for (const RValue& item : items) SET_RValue_Array(var, const_cast<RValue*>(&item), nullptr, i++);
        return var;
    }

    static RValue* At(const RValue& array, int32_t i) { return Array_GetEntry(array.pRefArray, i); }
    static double NumAt(const RValue& array, int32_t i) { return REAL_RValue_Ex(At(array, i)); }
    static int32_t Len(const RValue& array) { return Array_GetLength(array.pRefArray); }
    // The kind is compared as well, so an unset element or an integer zero does not pass for the
    // number 0.
    static bool IsNumberZero(const RValue* v) { return v->kind == VALUE_REAL && v->val == 0.0; }
    static std::string TextAt(const RValue& array, int32_t i) { return At(array, i)->pRefString->m_thing; }

    // Checks the globals left by a missed access. With a single index the second pair keeps fixed
    // values, 0 for the index and -1 for the range. The flag stays set until a test clears it.
    static void ExpectMissRecord(int32_t index, int32_t length)
    {
        EXPECT_TRUE(fIndexOutOfRange);
        EXPECT_EQ(nIndexOutOfRange1, index);
        EXPECT_EQ(nIndexOutOfRange2, 0);
        EXPECT_EQ(nMaxIndexRange1, length);
        EXPECT_EQ(nMaxIndexRange2, -1);
    }

private:
    // A deque, because push_back leaves references to existing elements valid. The tests hold
    // pointers to earlier cells while adding more, and Var may be given a reference to a cell in
    // this same container.
    std::deque<RValue> m_vars;
};

struct GrowthCase {
    const char* name;
    int32_t prefill;  // elements written first, one by one (exact growth)
    uint32_t flags;
    int32_t index;
    int32_t length;
    int32_t capacity;
};

// Half growth from a capacity of 10 gives 10 + 5 = 15, enough for index 10. Index 20 needs 21
// elements, more than 15, so the capacity becomes 21. From an empty array half growth would give
// 0, and the single element needed wins.
const GrowthCase kGrowthCases[] = {
    {"exact growth to the next index", 3, 0, 3, 4, 4},
    {"exact growth past the end", 3, 0, 9, 10, 10},
    {"write inside the length keeps the capacity", 3, 0, 1, 3, 3},
    {"3/2 growth", 10, ARRAY_FLAG_GROW_BY_HALF, 10, 11, 15},
    {"3/2 growth never below the index", 10, ARRAY_FLAG_GROW_BY_HALF, 20, 21, 21},
    {"3/2 growth from empty", 0, ARRAY_FLAG_GROW_BY_HALF, 0, 1, 1},
};

TEST_F(ArrayTest, WritesGrowExactlyOrByHalfAndClearNewElements)
{
    for (const GrowthCase& c : kGrowthCases) {
        SCOPED_TRACE(c.name);
        RValue* array = ArrayVar({});
        for (int32_t i = 0; i < c.prefill; ++i) {
            RValue item = Num(100 + i);
            SET_RValue_Array(array, &item, nullptr, i);
        }
        // The expected capacities are worked out from this starting point, so a wrong start stops
        // the test here.
        ASSERT_EQ(array->pRefArray->m_capacity, c.prefill);
        // Set after the prefill; with the flag on earlier, those writes would already have grown
        // by half and changed the starting capacity.
        array->pRefArray->m_flags = c.flags;

        RValue item = Num(7);
        SET_RValue_Array(array, &item, nullptr, c.index);

        EXPECT_EQ(Len(*array), c.length);
        EXPECT_EQ(array->pRefArray->m_capacity, c.capacity);
        EXPECT_EQ(NumAt(*array, c.index), 7);
        // Covers the gap between the old end and the written index. With 3 elements and a write at
        // 9, elements 3 to 8 must be the number 0. For a write inside or right at the end the loop
        // has nothing to check.
        for (int32_t i = c.prefill; i < c.index; ++i) EXPECT_TRUE(IsNumberZero(At(*array, i))) << i;
    }
}

// The old value is discarded, not moved into element 0: a variable holding 3 and written at index
// 5 becomes five zeros followed by the new item.
TEST_F(ArrayTest, IndexedWriteMakesAnyVariableAnArray)
{
    RValue text = Str("held");
    // Taken before the variable exists. The plain copy in the initials array adds no reference;
    // the one taken by Var must be gone at the end.
    const int32_t textRefs = Refs(text);
    const RValue initials[] = {OfKind(VALUE_UNSET), Num(3), text, Struct()};
    for (const RValue& initial : initials) {
        SCOPED_TRACE(initial.Kind());
        RValue* var = Var(initial);
        RValue item = Num(1);
        SET_RValue(var, &item, nullptr, 5);

        ASSERT_EQ(var->kind, uint32_t(VALUE_ARRAY));
        EXPECT_EQ(Len(*var), 6);
        for (int32_t i = 0; i < 5; ++i) EXPECT_TRUE(IsNumberZero(At(*var, i))) << i;
        EXPECT_EQ(NumAt(*var, 5), 1);
        EXPECT_EQ(var->pRefArray->m_owner, kOwnerA);
    }
    // The string variable let go of its string when it became an array.
    EXPECT_EQ(Refs(text), textRefs);
}

struct CopyOnWriteCase {
    const char* name;
    bool copyOnWrite;
    bool shared;  // a second value holds the record
    // Becomes the current owner just before the write. The array itself is built while kOwnerA is
    // current.
    int64_t writer;
    bool copied;
};

const CopyOnWriteCase kCopyOnWriteCases[] = {
    {"another owner writes a shared array: copied", true, true, kOwnerB, true},
    {"the owner writes its own shared array: in place", true, true, kOwnerA, false},
    {"another owner writes an unshared array: in place", true, false, kOwnerB, false},
    {"copy-on-write off: every holder sees the write", false, true, kOwnerB, false},
};

// A copy needs three things together: copy-on-write is enabled, a second value holds the record,
// and the writer is not its owner. Each of the other rows removes one of these and expects the
// write to land in the shared record.
TEST_F(ArrayTest, WritesCopyOnlyWhenAnotherOwnerSharesTheArray)
{
    for (const CopyOnWriteCase& c : kCopyOnWriteCases) {
        SCOPED_TRACE(c.name);
        // Has to be set before the array is created, since records made with the setting off do
        // not keep a reference count.
        fCopyOnWriteEnabled = c.copyOnWrite;
        CurrentArrayOwner = kOwnerA;
        RValue* first = ArrayVar({Num(1), Num(2), Num(3)});
        RefDynamicArrayOfRValue* original = first->pRefArray;
        RValue* written = first;
        // In the unshared row the written variable is the first one itself, so the later check
        // through first sees 99 there too.
        if (c.shared) written = Var(*first);

        CurrentArrayOwner = c.writer;
        RValue item = Num(99);
        SET_RValue(written, &item, nullptr, 0);

        EXPECT_EQ(written->pRefArray != original, c.copied);
        EXPECT_EQ(NumAt(*written, 0), 99);
        EXPECT_EQ(NumAt(*first, 0), c.copied ? 1 : 99);
        EXPECT_EQ(NumAt(*written, 2), 3);
        if (c.copied) {
            // The copy takes the writer's reference away from the original: its count falls from 2
            // to 1, and the new record starts with 1.
            EXPECT_EQ(original->m_refCount, 1);  // only the first value holds it now
            EXPECT_EQ(written->pRefArray->m_refCount, 1);
            EXPECT_EQ(written->pRefArray->m_owner, c.writer);
        }
        if (!c.copyOnWrite) {
            // Two variables point at the record, but without copy-on-write neither of them was
            // counted.
            EXPECT_EQ(original->m_refCount, 0);
        }
    }
}

TEST_F(ArrayTest, GrowingNestedWriteCopiesBeforeItGrows)
{
    RValue* first = ArrayVar({Num(1), Num(2)});
    RValue* second = Var(*first);
    RefDynamicArrayOfRValue* original = first->pRefArray;

    CurrentArrayOwner = kOwnerB;
    RValue result = Undefined();
    // Prepares an element beyond the end for a nested write, in an array that another owner
    // shares. The copy has to come before the growth; growing first would enlarge the record that
    // the first variable still uses.
    ASSERT_TRUE(GET_RValue(&result, second, nullptr, 4, true, true));

    ASSERT_NE(second->pRefArray, original);
    EXPECT_EQ(Len(*first), 2);  // the other owner's array is untouched
    EXPECT_EQ(original->m_capacity, 2);
    EXPECT_EQ(Len(*second), 5);
    EXPECT_EQ(NumAt(*second, 1), 2);
    // The address must lie in the copy, otherwise the following nested write would go into the
    // other owner's array.
    EXPECT_EQ(result.ptr, At(*second, 4));
    EXPECT_EQ(At(*second, 4)->kind, uint32_t(VALUE_ARRAY));
}

// Follows a write such as a[1][3] = 8 in its two steps: a prepared read gives a reference to
// element 1, then an ordinary indexed write goes through that reference.
TEST_F(ArrayTest, NestedWriteTurnsTheElementIntoAnArray)
{
    RValue text = Str("old");
    const int32_t textRefs = Refs(text);
    RValue* outer = ArrayVar({Num(0), text});
    ASSERT_EQ(Refs(text), textRefs + 1);

    RValue ref = Undefined();
    ASSERT_TRUE(GET_RValue(&ref, outer, nullptr, 1, true, false));
    EXPECT_TRUE(IsArrayElementReference(&ref));
    // The flags carry the global pattern, and ptr holds the element's address instead of a value.
    // Code that receives such a result has to test for a reference before reading it as a value.
    EXPECT_EQ(ref.flags, flagBitPattern);
    EXPECT_EQ(ref.ptr, At(*outer, 1));
    // The container is recorded through its holder object, not through the array record.
    EXPECT_EQ(pArraySetContainer, outer->pRefArray->m_pHolder);

    auto* element = static_cast<RValue*>(ref.ptr);
    RValue item = Num(8);
    SET_RValue(element, &item, nullptr, 3);
    ASSERT_EQ(element->kind, uint32_t(VALUE_ARRAY));
    EXPECT_EQ(Len(*element), 4);
    EXPECT_EQ(NumAt(*element, 3), 8);
    EXPECT_EQ(Refs(text), textRefs);  // the element let go of the string

    // A plain element read clears the write-barrier container again.
    RValue plain = Undefined();
    ASSERT_TRUE(GET_RValue(&plain, outer, nullptr, 0, false, false));
    EXPECT_EQ(pArraySetContainer, nullptr);
}

TEST_F(ArrayTest, PreparedReadOfANonArrayMakesItAnArray)
{
    // The variable takes a reference to this string and must drop it when the prepared read
    // replaces the string with an array of index 2 + 1 = 3 elements.
    RValue text = Str("gone");
    const int32_t textRefs = Refs(text);
    RValue* var = Var(text);
    RValue ref = Undefined();
    ASSERT_TRUE(GET_RValue(&ref, var, nullptr, 2, true, true));
    ASSERT_EQ(var->kind, uint32_t(VALUE_ARRAY));
    EXPECT_EQ(Len(*var), 3);
    EXPECT_EQ(ref.ptr, At(*var, 2));
    EXPECT_EQ(Refs(text), textRefs);
}

TEST_F(ArrayTest, MissedReadsGiveZeroAndRecordTheMiss)
{
    RValue* array = ArrayVar({Num(1), Num(2), Num(3)});
    // Has the array kind but no record behind it. It must act like an empty array, so even index 0
    // is a miss with length 0.
    RValue noRecord = OfKind(VALUE_ARRAY);
    struct Case {
        RValue* var;
        int32_t index;
        int32_t length;
    } cases[] = {{array, -1, 3}, {array, 3, 3}, {array, 70, 3}, {&noRecord, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // Cleared before each read, so that the flag proves a miss by this read and not by the
        // previous case.
        fIndexOutOfRange = false;
        RValue result = Str("before");
        // Starting from a string with non-zero flags shows both effects of a miss: kind and value
        // are overwritten with the number 0, while the flags stay as they were.
        result.flags = 4;
        RValue out = result;
        EXPECT_FALSE(GET_RValue(&out, c.var, nullptr, c.index, false, false));
        EXPECT_TRUE(IsNumberZero(&out));
        EXPECT_EQ(out.flags, 4u);
        ExpectMissRecord(c.index, c.length);
    }
}

// A write past the end grows the array, but a write before its start cannot. It is recorded like a
// missed read, with index -1 and length 2, and both elements stay.
TEST_F(ArrayTest, NegativeIndexWriteIsAMissAndChangesNothing)
{
    RValue* array = ArrayVar({Num(1), Num(2)});
    RValue item = Num(5);
    SET_RValue(array, &item, nullptr, -1);
    EXPECT_EQ(Len(*array), 2);
    ExpectMissRecord(-1, 2);
}

TEST_F(ArrayTest, ScriptErrorsOfIndexedAccess)
{
    ScriptErrorLog log;
    RValue* number = Var(Num(5));
    RValue result = Undefined();
    // Indexing a plain number reports an error but still answers true and delivers the whole
    // value, unlike a missed index, which answers false.
    EXPECT_TRUE(GET_RValue(&result, number, nullptr, 0, false, false));
    EXPECT_EQ(REAL_RValue_Ex(&result), 5);  // the whole value is read
    EXPECT_EQ(log.Take(), std::vector<std::string>{"trying to index a variable which is not an array"});

    RValue* frozen = ArrayVar({Num(1)});
    // Frozen after the items are in place, because the write path refuses immutable arrays. The
    // write at index 3 would have grown the array, so an unchanged length shows that it was
    // refused before growing.
    frozen->pRefArray->m_flags = ARRAY_FLAG_IMMUTABLE;
    RValue item = Num(2);
    SET_RValue(frozen, &item, nullptr, 3);
    EXPECT_EQ(Len(*frozen), 1);
    EXPECT_EQ(NumAt(*frozen, 0), 1);
    EXPECT_EQ(log.Take(), std::vector<std::string>{"Unable to write to immutable array"});
}

// The source points into the array's own storage, and the write forces that storage to grow. The
// element must be picked up before the old storage is given up, or the append would read from
// memory that is no longer valid.
TEST_F(ArrayTest, AppendingAnElementOfTheSameArrayCopiesThatElement)
{
    for (uint32_t flags : {0u, ARRAY_FLAG_GROW_BY_HALF}) {
        SCOPED_TRACE(flags);
        RValue* array = ArrayVar({Str("x"), Str("y"), Str("z")});
        array->pRefArray->m_flags = flags;
        // The array has to be full, or the append would not grow it and the case under test would
        // not arise.
        ASSERT_EQ(array->pRefArray->m_capacity, 3);
        SET_RValue_Array(array, At(*array, 1), nullptr, 3);
        ASSERT_EQ(Len(*array), 4);
        EXPECT_EQ(TextAt(*array, 3), "y");
        // Both elements share one string record; appending does not duplicate the text.
        EXPECT_EQ(At(*array, 3)->pRefString, At(*array, 1)->pRefString);
    }
}

TEST_F(ArrayTest, WholeAssignmentReplacesTheArrayAndDropsOneReference)
{
    RValue* first = ArrayVar({Num(1)});
    RValue* second = Var(*first);
    ASSERT_EQ(Refs(*first), 2);

    RValue other = Arr({Num(4), Num(5)});
    // Without an index the variable itself is replaced. It now shares the record of other, and the
    // old array loses one of its two holders.
    SET_RValue(second, &other, nullptr, ARRAY_INDEX_NO_INDEX);
    EXPECT_EQ(second->pRefArray, other.pRefArray);
    EXPECT_EQ(Refs(*first), 1);

    RValue number = Num(6);
    SET_RValue(second, &number, nullptr, ARRAY_INDEX_NO_INDEX);
    EXPECT_EQ(REAL_RValue_Ex(second), 6);
    // Overwriting the variable with a number drops its reference to the second array as well,
    // leaving the one held by other.
    EXPECT_EQ(Refs(other), 1);
}

TEST_F(ArrayTest, WholeReadSharesTheRecordAndAdoptsTheOwner)
{
    RValue* array = ArrayVar({Num(1)});
    ASSERT_EQ(array->pRefArray->m_owner, 0);
    RValue result = Undefined();
    // Reading the whole array hands out the same record, not a copy. The current owner is stored
    // in it, and the count rises to 2 because the result holds it as well.
    ASSERT_TRUE(GET_RValue(&result, array, nullptr, ARRAY_INDEX_NO_INDEX, false, false));
    EXPECT_EQ(result.pRefArray, array->pRefArray);
    EXPECT_EQ(array->pRefArray->m_owner, kOwnerA);
    EXPECT_EQ(Refs(*array), 2);
    // The result is a local, so TearDown does not know it; its reference has to be given back
    // here.
    RELEASE_RValue(&result);
}

TEST_F(ArrayTest, CopyTakesARangeWithReferencesAndDropsTheSourceReference)
{
    RValue* source = ArrayVar({Str("a"), Str("b"), Str("c")});
    const int32_t bRefs = Refs(*At(*source, 1));
    // The copy function takes one reference away from its source. Raising the count to 2 lets it
    // fall to 1 while the variable still holds the array.
    source->pRefArray->m_refCount = 2;  // as if a second value held it

    // Start 1 and count 2 select "b" and "c". The copied strings are shared, so the count of "b"
    // rises by one.
    RefDynamicArrayOfRValue* copy = CopyRefArrayAndUnref(source->pRefArray, kOwnerB, 1, 2);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_length, 2);
    EXPECT_EQ(copy->m_capacity, 2);
    EXPECT_EQ(copy->m_owner, kOwnerB);
    EXPECT_EQ(copy->m_refCount, 1);
    EXPECT_EQ(copy->m_pItems[0].pRefString, At(*source, 1)->pRefString);
    EXPECT_EQ(Refs(*At(*source, 1)), bRefs + 1);
    EXPECT_EQ(source->pRefArray->m_refCount, 1);

    RefDynamicArrayOfRValue* whole = CopyRefArrayAndUnref(source->pRefArray, kOwnerB, 0, ARRAY_COPY_ALL);
    EXPECT_EQ(whole->m_length, 3);
    EXPECT_EQ(CopyRefArrayAndUnref(nullptr, kOwnerB, 0, ARRAY_COPY_ALL), nullptr);
    // The second copy took away another reference, although the variable still holds the record.
    // The count is set back so that releasing the variable later starts from 1.
    source->pRefArray->m_refCount = 1;
    // The copies belong to no variable, so they are freed through their holder objects. That also
    // releases the elements: "b" was counted twice more and returns to its first count.
    QXObjectBase::Free(copy->m_pHolder, false);
    QXObjectBase::Free(whole->m_pHolder, false);
    EXPECT_EQ(Refs(*At(*source, 1)), bRefs);  // the holders released their elements
}

TEST_F(ArrayTest, ElementAddressLookup)
{
    ScriptErrorLog log;
    RValue* array = ArrayVar({Num(1), Num(2)});
    RValue unset = OfKind(VALUE_UNSET);
    RValue number = Num(1);
    RValue noRecord = OfKind(VALUE_ARRAY);
    EXPECT_EQ(ARRAY_RVAL_RValue(array, 1), At(*array, 1));
    EXPECT_EQ(ARRAY_RVAL_RValue(array, 2), nullptr);
    EXPECT_EQ(ARRAY_RVAL_RValue(array, -1), nullptr);
    EXPECT_EQ(ARRAY_RVAL_RValue(&number, 0), nullptr);
    EXPECT_EQ(ARRAY_RVAL_RValue(&noRecord, 0), nullptr);
    // The misses so far, whether a bad index, a number or an array without a record, answer null
    // silently. An unset variable is the case that also reports an error.
    EXPECT_TRUE(log.Errors().empty());
    EXPECT_EQ(ARRAY_RVAL_RValue(&unset, 0), nullptr);
    EXPECT_EQ(log.Take(), std::vector<std::string>{"ARRAY argument is unset"});
}

TEST_F(ArrayTest, CountsAndOwnersAreNotKeptWithoutCopyOnWrite)
{
    fCopyOnWriteEnabled = false;
    RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
    EXPECT_EQ(array->m_refCount, 0);
    EXPECT_EQ(array->m_owner, 0);
    // Record and holder point at each other: the record names its holder, and the holder names the
    // record it keeps.
    EXPECT_EQ(array->m_pHolder->m_pArray, array);
    EXPECT_EQ(array->m_pHolder->m_kind, OBJECT_KIND_ARRAY);
    EXPECT_NE(array->m_pHolder->m_slot, -1);
    // With no count kept, there is no last reference whose release could free the record, so the
    // test frees it through its holder.
    QXObjectBase::Free(array->m_pHolder, false);
}

// --- Native accessor properties read and written through values ----------

struct AccessorCall {
    int calls = 0;
    QXObjectBase* self = nullptr;
    QXObjectBase* other = nullptr;
    int argc = 0;
    int64_t index = 0;
    double value = 0;
};
// Global because the accessors are plain functions with no parameter for test data. Each holds its
// most recent call plus a running count, and the fixture clears both before a test.
AccessorCall g_get;
AccessorCall g_set;

RValue& RecordingGetter(QXObjectBase* self, QXObjectBase* other, RValue& result, int argc, RValue** args)
{
    // The getter receives the index as its first argument, read here as a 64-bit integer. The new
    // record is built completely before it is assigned, so the count continues from the old one.
    g_get = {g_get.calls + 1, self, other, argc, args[0]->v64, 0};
    SetReal(&result, 42);
    return result;
}

RValue& RecordingSetter(QXObjectBase* self, QXObjectBase* other, RValue& result, int argc, RValue** args)
{
    // The setter's arguments are the value first and the index second, so the index is not where
    // the getter finds it.
    g_set = {g_set.calls + 1, self, other, argc, args[1]->v64, REAL_RValue_Ex(args[0])};
    return result;
}

class PropertyAccessTest : public ArrayTest {
protected:
    void SetUp() override
    {
        // The base version has to be called explicitly, since this override replaces it; without
        // it the owner and the miss globals would keep the values of an earlier test.
        ArrayTest::SetUp();
        g_get = {};
        g_set = {};
        // Owner and caller are two separate objects, so a test can tell which of them an accessor
        // was run for.
        m_owner = QXObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT);
        m_caller = QXObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT);
    }
    RValue PropertyValue(QXObjectBase* owner, PFUNC_PropertyAccessor getter, PFUNC_PropertyAccessor setter)
    {
        return Object(CreateProperty(owner, getter, setter));
    }
    QXObjectBase* m_owner = nullptr;
    QXObjectBase* m_caller = nullptr;
};

TEST_F(PropertyAccessTest, ReadsRunTheGetterForTheOwnerWithTheIndex)
{
    RValue property = PropertyValue(m_owner, RecordingGetter, RecordingSetter);
    struct Case {
        int32_t index;
        bool prepare;
    } cases[] = {{ARRAY_INDEX_NO_INDEX, false}, {3, false}};
    for (const Case& c : cases) {
        RValue result = Undefined();
        // The caller is passed in, yet the getter must see the owner as both self and other: a
        // property with an owner ignores who reads it.
        EXPECT_TRUE(GET_RValue(&result, &property, m_caller, c.index, c.prepare, false));
        EXPECT_EQ(REAL_RValue_Ex(&result), 42);
        EXPECT_EQ(g_get.self, m_owner);
        EXPECT_EQ(g_get.other, m_owner);
        EXPECT_EQ(g_get.argc, 1);
        EXPECT_EQ(g_get.index, int64_t(c.index));  // no index arrives as -2147483648
    }
    EXPECT_EQ(g_get.calls, 2);
}

// A property created without an owner runs for the caller instead. A shared prototype as caller
// skips the getter silently, while a null caller skips it and reports an error. The call count
// stays at 1 through both.
TEST_F(PropertyAccessTest, SharedPropertiesRunForTheCallerUnlessItIsASharedPrototype)
{
    ScriptErrorLog log;
    RValue shared = PropertyValue(nullptr, RecordingGetter, RecordingSetter);
    RValue result = Undefined();
    GET_RValue_Property(&result, &shared, m_caller, ARRAY_INDEX_NO_INDEX);
    EXPECT_EQ(g_get.self, m_caller);

    QXObjectBase* prototype = QXObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_SHARED_PROTOTYPE);
    GET_RValue_Property(&result, &shared, prototype, ARRAY_INDEX_NO_INDEX);
    EXPECT_EQ(g_get.calls, 1);

    GET_RValue_Property(&result, &shared, nullptr, ARRAY_INDEX_NO_INDEX);
    EXPECT_EQ(g_get.calls, 1);
    EXPECT_EQ(log.Take(), std::vector<std::string>{"Dynamically bound property called with NULL self"});

    RValue getterless = PropertyValue(m_owner, nullptr, RecordingSetter);
    GET_RValue_Property(&result, &getterless, m_caller, 0);
    RValue setterless = PropertyValue(m_owner, RecordingGetter, nullptr);
    RValue item = Num(1);
    SET_RValue_Property(&setterless, &item, m_caller, 0);
    // The earlier report was already taken, so this list holds just the two from the missing
    // accessors.
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"Unable to get property", "Unable to set property"}));
}

TEST_F(PropertyAccessTest, WritesRunTheSetterWithValueAndIndex)
{
    RValue* var = Var(PropertyValue(m_owner, RecordingGetter, RecordingSetter));
    RValue item = Num(12);
    SET_RValue(var, &item, m_caller, ARRAY_INDEX_NO_INDEX);
    // Other values, structs included, become arrays when written by index. A property must not:
    // the index is handed to its setter and the variable keeps the property.
    SET_RValue(var, &item, m_caller, 4);  // an indexed write goes to the setter too
    EXPECT_EQ(g_set.calls, 2);
    EXPECT_EQ(g_set.self, m_owner);
    EXPECT_EQ(g_set.value, 12);
    // The record holds the latest call alone, so this is the index of the second write.
    EXPECT_EQ(g_set.index, 4);
    EXPECT_EQ(var->kind, uint32_t(VALUE_OBJECT));  // still the property
}

}  // namespace
