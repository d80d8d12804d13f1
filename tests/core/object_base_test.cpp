/*
 * Follows script objects through their life: allocation, variable lookup and writing, freeing on
 * the main and collector threads, and marking. Variables live in cells reached by slot number,
 * through a map that an object gets only when its first cell is made; names are first turned into
 * slots. Much of the state is global (slot table, reuse lists, cell pool, collector settings), so
 * the fixture clears the objects around each test, and tests that change a setting put it back
 * themselves. Many checks compare cell pointers, because which cell answers a lookup matters as
 * much as its value.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <set>
#include <vector>

#include "ValueFixture.h"
#include "core/CollectorHooks.h"
#include "core/CollectorState.h"
#include "core/GCArrayThing.h"
#include "core/ObjectBase.h"
#include "core/RunGlobals.h"
#include "core/ScriptRef.h"
#include "core/ValuePool.h"
#include "core/WeakRef.h"
#include "vm/VariableTable.h"

namespace {

// Starts each test with empty reuse lists and ends it by collecting what the test made. Without
// that, an allocation could return an object left by an earlier test, with its larger capacity or
// an already made map.
class ObjectBaseTest : public ValueFixture {
protected:
    void SetUp() override
    {
        MemoryManager::Init();
        QXObjectBase::FreeAll();  // no objects kept for reuse
    }
    void TearDown() override
    {
        ValueFixture::TearDown();
        // The structs a test made hold members at arbitrary slots: left
        // behind, a later game's collector would take one for its
        // "@@Dispose@@" member and call it.
        FreeAllObjects();
        DoGenerationalGC(4);
        ResetGC();
        QXObjectBase::FreeAll();
    }

    // newKind is the kind a variable's cell has when a lookup first creates it, not the kind of
    // the object.
    static QXObjectBase* NewStruct(unsigned count = 0, int newKind = VALUE_UNSET)
    {
        return QXObjectBase::Alloc(count, newKind, OBJECT_KIND_STRUCT);
    }
    // Returns the cell itself, so that a test can later compare pointers to see which object
    // answered a lookup.
    static RValue* SetNum(QXObjectBase* object, int slot, double d)
    {
        RValue* cell = object->InternalGetQXVar(slot);
        SetReal(cell, d);
        return cell;
    }
    // Gives -1 for a name that has no slot yet, which is how tests show that a lookup or a refused
    // Add did not register the name.
    static int Slot(const char* name) { return Code_Variable_Find_Slot_From_Name(nullptr, name); }
};

TEST_F(ObjectBaseTest, NewStructGetsItsMapAndCellsOnFirstRead)
{
    QXObjectBase* object = NewStruct();
    EXPECT_EQ(object->m_pVars, nullptr);
    EXPECT_EQ(object->m_flags, QXOBJ_EXTENSIBLE);
    EXPECT_EQ(object->m_kind, OBJECT_KIND_STRUCT);
    EXPECT_NE(object->m_slot, -1);
    EXPECT_EQ(SlotObjects_Get(object->m_slot), object);
    EXPECT_EQ(object->m_birthStamp, QXObjectBase::ms_currentCounter);

    // InternalReadQXVar only looks: it answers null for a missing variable and leaves the object
    // without a map. InternalGetQXVarRef on the next line creates both the map and the cell, and
    // later calls of either must return that same cell.
    EXPECT_EQ(object->InternalReadQXVar(100000), nullptr);
    RValue* cell = object->InternalGetQXVarRef(100000);
    ASSERT_NE(object->m_pVars, nullptr);
    EXPECT_EQ(object->m_pVars->GetCapacity(), 8);
    EXPECT_EQ(cell->kind, uint32_t(VALUE_UNSET));
    EXPECT_EQ(object->InternalGetQXVarRef(100000), cell);
    EXPECT_EQ(object->InternalReadQXVar(100000), cell);
    EXPECT_EQ(object->InternalReadQXVar(100001), nullptr);

    QXObjectBase* undefinedByDefault = NewStruct(0, VALUE_UNDEFINED);
    EXPECT_EQ(undefinedByDefault->InternalGetQXVarRef(3)->kind, uint32_t(VALUE_UNDEFINED));
}

TEST_F(ObjectBaseTest, ReadsFindThePrototypesCellWritesMakeAnOwnOne)
{
    QXObjectBase* grand = NewStruct();
    QXObjectBase* proto = NewStruct();
    QXObjectBase* object = NewStruct();
    object->m_prototype = proto;
    proto->m_prototype = grand;
    RValue* protoCell = SetNum(proto, 7, 5);
    RValue* grandCell = SetNum(grand, 8, 6);
    SetNum(grand, 7, 99);  // hidden by the nearer prototype

    // Slot 7 exists on both prototypes (5 and 99) and the search stops at the nearer one; slot 8
    // is only found two steps up. The object gets no cell of its own from these reads, as the null
    // below shows.
    EXPECT_EQ(object->InternalGetQXVarRef(7), protoCell);
    EXPECT_EQ(object->InternalGetQXVarRef(8), grandCell);
    EXPECT_EQ(object->InternalReadQXVar(7), nullptr);

    // The lookup for writing must not return the prototype's cell, or storing 1 would change the
    // value for every object that inherits it. The new cell starts unset, not as a copy of the
    // inherited 5, and from then on hides it.
    RValue* own = object->InternalGetQXVarRefL(7);
    EXPECT_NE(own, protoCell);
    EXPECT_EQ(own->kind, uint32_t(VALUE_UNSET));
    SetReal(own, 1);
    EXPECT_EQ(protoCell->val, 5);
    EXPECT_EQ(object->InternalGetQXVarRef(7), own);
}

TEST_F(ObjectBaseTest, VariableMapDoublesBeforeTheSixthInsertion)
{
    QXObjectBase* object = NewStruct();
    for (int slot = 0; slot < 5; ++slot) object->InternalGetQXVar(slot);
    EXPECT_EQ(object->m_pVars->GetCapacity(), 8);
    // Slots hash as slot + 1, so walks over the map see them in that order.
    for (int slot = 0; slot < 5; ++slot) EXPECT_EQ(object->m_pVars->GetElements()[slot + 1].k, slot);
    // Five entries fit in a map of 8; the sixth insertion doubles it to 16 and keeps the earlier
    // entries, hence a count of 6.
    object->InternalGetQXVar(5);
    EXPECT_EQ(object->m_pVars->GetCapacity(), 16);
    EXPECT_EQ(object->m_pVars->GetCount(), 6);
}

// One overload of Add with the cell it should leave behind. The payload is the raw 64 bits, so a
// number is expected as the bit pattern of a double, not as an integer.
struct AddCase {
    const char* name;
    RValue* (*add)(QXObjectBase* object);
    uint32_t kind;
    int64_t payload;
    uint32_t flags;
};

// Only its address is used. At namespace scope the lambdas can name it without a capture, which
// they need to convert to plain function pointers.
int g_pointee;

// An int or bool is stored as a double, so 3 is expected as the bits of 3.0 and true as those of
// 1.0, while a long long stays an integer. The value 1LL << 40 does not fit in 32 bits, so a
// narrowing on the way would show.
const AddCase kAddCases[] = {
    {"int is a number", [](QXObjectBase* o) { return o->Add("addInt", 3, 7); }, VALUE_REAL, std::bit_cast<int64_t>(3.0), 7},
    {"bool", [](QXObjectBase* o) { return o->Add("addBool", true, 1); }, VALUE_BOOL, std::bit_cast<int64_t>(1.0), 1},
    {"double", [](QXObjectBase* o) { return o->Add("addDouble", 2.5, 0); }, VALUE_REAL, std::bit_cast<int64_t>(2.5), 0},
    {"long long", [](QXObjectBase* o) { return o->Add("addInt64", 1LL << 40, 2); }, VALUE_INT64, 1LL << 40, 2},
    {"pointer", [](QXObjectBase* o) { return o->Add("addPtr", static_cast<void*>(&g_pointee), 0); }, VALUE_PTR,
     int64_t(reinterpret_cast<intptr_t>(&g_pointee)), 0},
    {"reference", [](QXObjectBase* o) { return o->AddRef("addRef", 0x0100000300000002LL, 0); }, VALUE_REF,
     0x0100000300000002LL, 0},
    {"int by slot", [](QXObjectBase* o) { return o->Add(100777, 4, 6); }, VALUE_REAL, std::bit_cast<int64_t>(4.0), 6},
    {"bool by slot", [](QXObjectBase* o) { return o->Add(100778, false, 0); }, VALUE_BOOL, 0, 0},
};

TEST_F(ObjectBaseTest, AddStoresEachKindWithTheAttributesAsFlags)
{
    QXObjectBase* object = NewStruct();
    for (const AddCase& c : kAddCases) {
        SCOPED_TRACE(c.name);
        RValue* cell = c.add(object);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->kind, c.kind);
        EXPECT_EQ(cell->v64, c.payload);
        EXPECT_EQ(cell->flags, c.flags);
    }
    // Adding a name that already exists writes into its present cell, so both calls give the same
    // pointer whichever runs first.
    EXPECT_EQ(object->FindValue("addInt"), object->Add("addInt", 3, 7));

    QXObjectBase* member = NewStruct();
    RValue* objectCell = object->Add("addObject", member, 4);
    EXPECT_EQ(objectCell->kind, uint32_t(VALUE_OBJECT));
    EXPECT_EQ(objectCell->pObj, member);
    EXPECT_EQ(objectCell->flags, 4u);

    static char text[] = "copied";
    RValue* cell = object->Add("addText", text, 5);
    ASSERT_EQ(cell->kind, uint32_t(VALUE_STRING));
    // The cell must own a copy of the characters: a different pointer with equal contents.
    EXPECT_NE(cell->pRefString->m_thing, text);
    EXPECT_STREQ(cell->pRefString->m_thing, "copied");
    EXPECT_EQ(cell->flags, 5u);
}

TEST_F(ObjectBaseTest, AddOfAValueTakesAReferenceAndReleasesTheOldContents)
{
    QXObjectBase* object = NewStruct();
    RValue first = Str("first");
    RValue second = Str("second");
    // The caller keeps its own reference and the cell takes a second, so the count goes from 1 to
    // 2. Overwriting the cell with another string, or with a plain number, drops the old string
    // back to 1.
    RValue* cell = object->Add("addValue", first, 3);
    EXPECT_EQ(cell->pRefString, first.pRefString);
    EXPECT_EQ(Refs(first), 2);
    EXPECT_EQ(cell->flags, 3u);

    object->Add("addValue", second, 7);
    EXPECT_EQ(Refs(first), 1);
    EXPECT_EQ(Refs(second), 2);
    object->Add("addValue", 1, 0);
    EXPECT_EQ(Refs(second), 1);
}

TEST_F(ObjectBaseTest, OverwritingAStructOrArrayWithUndefinedHintsItsGeneration)
{
    QXObjectBase* object = NewStruct();
    QXObjectBase* member = NewStruct();
    member->m_gen = 3;
    RValue memberValue = Object(member);
    RValue array = Arr({Num(1)});
    // An array has no generation of its own; the hint is taken from the object that holds it for
    // the collector.
    array.pRefArray->m_pHolder->m_gen = 2;
    RValue undefined = Undefined();

    struct Case {
        RValue* value;
        int32_t hint;
    } cases[] = {{&memberValue, 3}, {&array, 2}};
    for (const Case& c : cases) {
        object->Add("hinted", *c.value, 0);
        // Reset after the value is stored and before it is overwritten, so the hint read below can
        // only come from the overwrite. Otherwise the 3 left by the struct would still be there
        // when the array is tried.
        GenToCollectHint = -1;
        object->Add("hinted", undefined, 0);
        EXPECT_EQ(GenToCollectHint, c.hint);
    }
    GenToCollectHint = -1;
}

TEST_F(ObjectBaseTest, AddOnAnObjectThatIsNotExtensibleDoesNothing)
{
    QXObjectBase* object = NewStruct();
    object->m_flags &= ~QXOBJ_EXTENSIBLE;
    RValue value = Num(1);
    // Each overload must refuse, by name and by slot alike. The null map checked further down
    // shows that the refusal comes before any storage is made.
    for (const AddCase& c : kAddCases) EXPECT_EQ(c.add(object), nullptr) << c.name;
    EXPECT_EQ(object->Add("sealedText", "t", 0), nullptr);
    EXPECT_EQ(object->Add("sealedObject", object, 0), nullptr);
    EXPECT_EQ(object->Add("sealedValue", value, 0), nullptr);
    EXPECT_EQ(object->Add(100779, value, 0), nullptr);
    EXPECT_EQ(object->m_pVars, nullptr);
    // This name is used nowhere else in these tests. The names in kAddCases would prove nothing
    // here, since an earlier test may already have given them slots.
    EXPECT_EQ(Slot("sealedValue"), -1);  // no slot handed out either
}

TEST_F(ObjectBaseTest, FreedPlainObjectsAreReusedThroughTheirKindsList)
{
    for (int kind : {OBJECT_KIND_STRUCT, OBJECT_KIND_ACCESSOR, OBJECT_KIND_PROPERTY}) {
        SCOPED_TRACE(kind);
        QXObjectBase* first = QXObjectBase::Alloc(2, VALUE_UNSET, kind);
        QXObjectBase* second = QXObjectBase::Alloc(2, VALUE_UNSET, kind);
        // Set so that the null checks after Free show that both fields are really cleared and do
        // not carry over to the next user.
        first->m_class = "struct";
        first->m_prototype = second;
        const int32_t slot = first->m_slot;

        QXObjectBase::Free(first, false);
        EXPECT_EQ(first->m_slot, -1);
        EXPECT_EQ(first->m_gen, 0);
        EXPECT_EQ(first->m_prototype, nullptr);
        EXPECT_EQ(first->m_class, nullptr);
        EXPECT_EQ(SlotObjects_Get(slot), nullptr);
        QXObjectBase::Free(second, false);
        // Freed objects are pushed at the head of a doubly linked list for their kind, so the last
        // one freed is the first one reused: here second, then first.
        ASSERT_EQ(QXObjectBase::ms_pFreeList[kind], second);
        EXPECT_EQ(second->m_pNextObject, first);
        EXPECT_EQ(first->m_pPrevObject, second);

        // Reuse must look like a fresh allocation: a new slot, the requested default kind and no
        // link into the list. The capacity grows from 2 to 5 here, but the request for 1 below
        // leaves first at 2, as capacity never shrinks.
        QXObjectBase* again = QXObjectBase::Alloc(5, VALUE_UNDEFINED, kind);
        EXPECT_EQ(again, second);
        EXPECT_EQ(QXObjectBase::ms_pFreeList[kind], first);
        EXPECT_EQ(first->m_pPrevObject, nullptr);
        EXPECT_NE(again->m_slot, -1);
        EXPECT_EQ(again->m_capacity, 5);
        EXPECT_EQ(again->m_numVars, 5);
        EXPECT_EQ(again->m_newVarKind, uint32_t(VALUE_UNDEFINED));
        EXPECT_EQ(again->m_pNextObject, nullptr);
        EXPECT_EQ(again->m_flags, QXOBJ_EXTENSIBLE);
        EXPECT_EQ(QXObjectBase::Alloc(1, VALUE_UNSET, kind), first);
        EXPECT_EQ(first->m_capacity, 2);  // the largest count it was made with
    }
}

TEST_F(ObjectBaseTest, FreedObjectsOfOtherKindsAreDeleted)
{
    auto* method = new CScriptRef(0, VALUE_UNSET);
    GCArrayThing* holder = ARRAY_RefAlloc()->m_pHolder;
    QXObjectBase* prototype = QXObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_SHARED_PROTOTYPE);
    // Read before the frees, because these kinds are deleted and their fields may not be touched
    // afterwards.
    const int32_t slots[] = {method->m_slot, holder->m_slot, prototype->m_slot};

    QXObjectBase::Free(method, false);
    QXObjectBase::Free(holder, false);
    QXObjectBase::Free(prototype, false);
    for (int32_t slot : slots) EXPECT_EQ(SlotObjects_Get(slot), nullptr);
    EXPECT_EQ(QXObjectBase::ms_pFreeList[OBJECT_KIND_SCRIPTREF], nullptr);
    EXPECT_EQ(QXObjectBase::ms_pFreeList[OBJECT_KIND_ARRAY], nullptr);
    EXPECT_EQ(QXObjectBase::ms_pFreeList[OBJECT_KIND_SHARED_PROTOTYPE], nullptr);
}

// mapKept is the expected outcome, which can differ from the requested keepMap: six variables grow
// the map to 16, and a grown map is freed even when asked to be kept.
struct FreeVarsCase {
    const char* name;
    int vars;
    bool keepMap;
    bool mapKept;
};

const FreeVarsCase kFreeVarsCases[] = {
    {"small map kept empty", 3, true, true},
    {"grown map freed", 6, true, false},
    {"map freed without keepMap", 3, false, false},
};

TEST_F(ObjectBaseTest, FreeVarsReleasesCellsIntoThePoolAndKeepsOnlySmallMaps)
{
    RValue text = Str("held");
    for (const FreeVarsCase& c : kFreeVarsCases) {
        SCOPED_TRACE(c.name);
        QXObjectBase* object = NewStruct();
        object->m_prototype = object;
        std::set<RValue*> cells;
        for (int slot = 0; slot < c.vars; ++slot) cells.insert(SetNum(object, slot, slot));
        // Gives cell 0 a second reference to the string, so the count falling back to 1 proves
        // that FreeVars released the cell's contents and did not merely drop the cell.
        ASSIGN_RValue(object->InternalGetQXVar(0), &text);
        ASSERT_EQ(Refs(text), 2);
        // Taken once all the cells exist, so the rise after FreeVars is exactly the number of
        // variables.
        const int64_t freeCells = nRValueFreeCount;

        QXObjectBase::FreeVars(object, c.keepMap, nullptr);
        EXPECT_EQ(Refs(text), 1);
        EXPECT_EQ(nRValueFreeCount, freeCells + c.vars);
        EXPECT_EQ(object->m_prototype, nullptr);
        if (c.mapKept) {
            ASSERT_NE(object->m_pVars, nullptr);
            EXPECT_EQ(object->m_pVars->GetCount(), 0);
            EXPECT_EQ(object->m_pVars->GetCapacity(), 8);
        } else {
            EXPECT_EQ(object->m_pVars, nullptr);
        }
        // The pool hands the freed cells out again, undefined.
        for (int i = 0; i < c.vars; ++i) {
            // Each cell handed out must be one that this object gave up, and its old number or
            // string must be gone. The loop after this one returns them to the pool for the next
            // case.
            RValue* reused = GetRValue();
            EXPECT_EQ(cells.count(reused), 1u);
            EXPECT_EQ(reused->kind, uint32_t(VALUE_UNDEFINED));
        }
        for (RValue* cell : cells) FreeRValue(cell, nullptr);
    }
}

TEST_F(ObjectBaseTest, CollectorThreadFreeHandsStringsAndArraysBack)
{
    QXObjectBase* object = NewStruct();
    RValue text = Str("kept until the main thread");
    RValue array = Arr({Num(1)});
    ASSIGN_RValue(object->InternalGetQXVar(1), &text);
    ASSIGN_RValue(object->InternalGetQXVar(2), &array);
    SetNum(object, 3, 3);
    // Kept for the clean-up at the end, which gives the slot back by hand.
    const int32_t slot = object->m_slot;

    GCContext context;
    // Reference counts are left alone on this path. The string and array cells are queued in
    // pDecRef, giving 2, while the number's cell holds no reference and goes straight to the freed
    // cells, giving 1. The object itself waits on its kind's pending list as both head and tail.
    QXObjectBase::ThreadFree(object, false, &context);
    EXPECT_EQ(context.decRefCount, 2);
    EXPECT_EQ(context.pDecRefRecycle[0], 1);
    EXPECT_EQ(context.cellCount, 1u);
    EXPECT_EQ(Refs(text), 2);  // not released on the collector thread
    EXPECT_EQ(Refs(array), 2);
    EXPECT_EQ(pObjectGCFreeList[OBJECT_KIND_STRUCT], object);
    EXPECT_EQ(pObjectGCFreeListTail[OBJECT_KIND_STRUCT], object);

    // What the main thread does with it later.
    for (int32_t i = 0; i < context.decRefCount; ++i) {
        // Release comes before the cell goes back to the pool, as in the order the queued cells
        // require: the reference is dropped while the cell still holds it.
        RELEASE_RValue(context.pDecRef[i]);
        FreeRValue(context.pDecRef[i], nullptr);
    }
    EXPECT_EQ(Refs(text), 1);
    MemoryManager::Free(context.pDecRef);
    MemoryManager::Free(context.pDecRefRecycle);
    // Both ends are cleared before the object is deleted, since the list would otherwise keep
    // pointing at freed memory.
    pObjectGCFreeList[OBJECT_KIND_STRUCT] = pObjectGCFreeListTail[OBJECT_KIND_STRUCT] = nullptr;
    SlotObjects_FreeSlot(slot);
    delete object;
}

// Answers with the variable count of the object it runs for, so the number read back tells which
// object was passed as self.
RValue& NamedGetter(QXObjectBase* self, QXObjectBase*, RValue& result, int, RValue**)
{
    SetReal(&result, self->m_numVars);
    return result;
}

TEST_F(ObjectBaseTest, NativePropertiesAreReadThroughTheirGetter)
{
    QXObjectBase* object = NewStruct(11);
    object->SetProperty("nativeProp", false, NamedGetter, nullptr, 6);
    const int slot = Slot("nativeProp");
    RValue* cell = object->InternalReadQXVar(slot);
    ASSERT_EQ(cell->kind, uint32_t(VALUE_OBJECT));
    EXPECT_EQ(cell->flags, 6u);
    EXPECT_EQ(cell->pObj->m_kind, OBJECT_KIND_PROPERTY);
    EXPECT_STREQ(cell->pObj->m_class, "Property");

    // This lookup runs the getter and returns a result cell holding 11. InternalReadQXVar and
    // InternalGetQXVarRefL return the stored cell with the property object in it instead.
    RValue* read = object->InternalGetQXVarRef(slot);
    EXPECT_NE(read, cell);
    EXPECT_EQ(REAL_RValue_Ex(read), 11);
    EXPECT_EQ(object->InternalGetQXVarRefL(slot), cell);  // writes see the property itself

    // A shared property on a prototype runs for the object that reads it.
    QXObjectBase* proto = NewStruct(1);
    proto->SetProperty("sharedProp", true, NamedGetter, nullptr, 0);
    QXObjectBase* child = NewStruct(22);
    child->m_prototype = proto;
    // The answer is 22, the child's count; a getter run for the prototype would have given 1.
    EXPECT_EQ(REAL_RValue_Ex(child->InternalGetQXVarRef(Slot("sharedProp"))), 22);
}

TEST_F(ObjectBaseTest, FreeingClearsWeakReferencesAndAFreedWeakReferenceLeavesItsTarget)
{
    QXObjectBase* target = NewStruct();
    auto* first = new CWeakRef();
    auto* second = new CWeakRef();
    EXPECT_EQ(first->m_kind, OBJECT_KIND_WEAKREF);
    for (CWeakRef* ref : {first, second}) {
        // The link has two halves: the reference records its target, and the target lists the
        // reference so that freeing either side can update the other.
        ref->SetReference(target);
        target->AddWeakReference(ref);
    }
    ASSERT_EQ(target->m_numWeakRefs, 2u);

    QXObjectBase::Free(first, false);
    ASSERT_EQ(target->m_numWeakRefs, 1u);
    EXPECT_EQ(target->m_pWeakRefs[0], second);

    QXObjectBase::Free(target, false);
    EXPECT_EQ(second->m_pTarget, nullptr);
    // Reading target after Free works because a struct goes onto its reuse list and is not
    // deleted.
    EXPECT_EQ(target->m_numWeakRefs, 0u);
    QXObjectBase::Free(second, false);
}

TEST_F(ObjectBaseTest, DisposeMethodIsFoundOnlyWhileTheGameRuns)
{
    QXObjectBase* object = NewStruct();
    RValue method = Object(NewStruct());
    // Both globals are saved here and restored at the end. The checks between are EXPECTs, which
    // carry on after a failure and so still reach the restore.
    const int32_t savedSlot = disposeSlotID;
    const bool savedRunning = g_GameRunning;
    disposeSlotID = 100900;
    object->Add(100900, method, 0);

    g_GameRunning = false;
    EXPECT_EQ(QXObjectBase::GetDispose(object), nullptr);
    g_GameRunning = true;
    EXPECT_EQ(QXObjectBase::GetDispose(object), object->InternalReadQXVar(100900));
    // A member in the dispose slot counts only if it holds an object; the number 1 there gives
    // null even with the game running.
    object->Add(100900, 1, 0);
    EXPECT_EQ(QXObjectBase::GetDispose(object), nullptr);
    disposeSlotID = -1;
    EXPECT_EQ(QXObjectBase::GetDispose(object), nullptr);

    disposeSlotID = savedSlot;
    g_GameRunning = savedRunning;
}

TEST_F(ObjectBaseTest, NamedLookups)
{
    QXObjectBase* object = NewStruct();
    // Looking up an unknown name finds nothing and also leaves the name without a slot.
    // FindOrAllocValue below is the call that creates the variable.
    EXPECT_EQ(object->FindValue("lookupNever"), nullptr);
    EXPECT_EQ(Slot("lookupNever"), -1);
    EXPECT_FALSE(object->HasValue("lookupNever"));

    RValue* cell = object->FindOrAllocValue("lookupMade");
    EXPECT_EQ(cell->kind, uint32_t(VALUE_UNSET));
    EXPECT_EQ(object->FindValue("lookupMade"), cell);
    EXPECT_FALSE(object->HasValue("lookupMade"));  // exists, but unset
    SetReal(cell, 1);
    EXPECT_TRUE(object->HasValue("lookupMade"));
}

TEST_F(ObjectBaseTest, AssignVarsCopiesEveryVariable)
{
    QXObjectBase* source = NewStruct();
    RValue text = Str("shared");
    ASSIGN_RValue(source->InternalGetQXVar(1), &text);
    SetNum(source, 2, 2);

    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        QXObjectBase* target = NewStruct();
        SetNum(target, 3, 3);
        // Measured anew in each round, because the first round's target still holds its reference:
        // the count goes from 2 to 3, then from 3 to 4.
        const int32_t refs = Refs(text);
        target->AssignVars(source, keep);
        ASSERT_NE(target->InternalReadQXVar(1), source->InternalReadQXVar(1));
        EXPECT_EQ(target->InternalReadQXVar(1)->pRefString, text.pRefString);
        EXPECT_EQ(Refs(text), refs + 1);
        EXPECT_EQ(target->InternalReadQXVar(2)->val, 2);
        // Variable 3 exists only on the target, so it survives just when keep is set.
        EXPECT_EQ(target->InternalReadQXVar(3) != nullptr, keep);
    }
}

TEST_F(ObjectBaseTest, MethodObjectStartsUnboundAndTakesASlot)
{
    // The first argument is the variable count, as with Alloc. Until something is bound, the
    // method has no script, no built-in function and an extension index of -1, and its two value
    // members are unset.
    auto* method = new CScriptRef(4, VALUE_UNSET);
    EXPECT_EQ(method->m_kind, OBJECT_KIND_SCRIPTREF);
    EXPECT_EQ(method->m_staticValue.kind, uint32_t(VALUE_UNSET));
    EXPECT_EQ(method->m_boundSelf.kind, uint32_t(VALUE_UNSET));
    EXPECT_EQ(method->m_extensionIndex, -1);
    EXPECT_EQ(method->m_pScript, nullptr);
    EXPECT_EQ(method->m_builtIn, nullptr);
    EXPECT_EQ(method->m_numVars, 4);
    EXPECT_EQ(SlotObjects_Get(method->m_slot), method);
    QXObjectBase::Free(method, false);
}

TEST_F(ObjectBaseTest, MarkingStampsOncePerCycleAndRespectsTheGenerationLimit)
{
    QXObjectBase* object = NewStruct();
    // One bit per slot, with enough words to cover this object's own. For slot 40 that is 72 / 32
    // + 1 = 3 words, and its mark is bit 8 of word 1.
    std::vector<uint32_t> bits((object->m_slot + 32) / 32 + 1, 0);
    const int bitCount = int(bits.size() * 32);
    // Opens a new mark cycle; the counter is the stamp that marking writes into the object.
    ++QXObjectBase::ms_currentCounter;
    const int32_t savedMaxGen = MaxGen;

    object->m_gen = 2;
    MaxGen = 1;
    IgnoreGen = false;
    // Generation 2 lies above the limit of 1, so the object is skipped. IgnoreGen lifts the limit
    // for a single call, which clears it again.
    EXPECT_FALSE(object->Mark4GC(bits.data(), bitCount));
    IgnoreGen = true;  // a forced entry marks it all the same
    EXPECT_TRUE(object->Mark4GC(bits.data(), bitCount));
    EXPECT_FALSE(IgnoreGen);
    EXPECT_EQ(object->m_markStamp, QXObjectBase::ms_currentCounter);
    EXPECT_TRUE(bits[object->m_slot >> 5] & (1u << (object->m_slot & 31)));
    // With the limit raised above the object's generation, the refusal below can only come from
    // its having been marked already.
    MaxGen = 5;
    EXPECT_FALSE(object->Mark4GC(bits.data(), bitCount));  // once per cycle

    MaxGen = savedMaxGen;
    IgnoreGen = true;
}

}  // namespace
