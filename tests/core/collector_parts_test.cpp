// Large arrays, large variable maps and the global container grey their
// children a part at a time across marking steps. Whatever the program does to them between two
// parts (writes, built-ins that move elements, members joining and leaving)
// must leave every object they still hold alive after the cycle.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

#include "CollectorFixture.h"
#include "core/Array.h"
#include "core/GCObjectContainer.h"
#include "core/HashMap.h"
#include "core/SlotObjects.h"
#include "lib/MathFamilies.h"
#include "vm/FunctionTable.h"

namespace {

class CollectorPartsTest : public CollectorFixture {
public:
    void SetUp() override
    {
        CollectorFixture::SetUp();
        AddArrayFunctions();
        AddArraySetFunctions();
        // Every entry ends its step: the greying of one array or container
        // spreads over many steps.
        GC_opt_targetframeexectime = 1;
        GCrefchunksize = 1;
        GCminrefstotest = 0;
        // The garbage these cycles list, sweep and step over stays for them:
        // a young collection inside the cycle would free it first.
        GCYoungDuringOld = false;
    }
    void TearDown() override
    {
        GCrefchunksize = 32;
        FINALIZE_Code_Function();
        CollectorFixture::TearDown();
    }

    // Runs a built-in on the array value in place (the value is not
    // released: its variable keeps holding the array).
    static void CallOn(const char* name, RValue* array, std::vector<RValue> more)
    {
        std::vector<RValue> args{*array};
        args.insert(args.end(), more.begin(), more.end());
        const int index = Function_Find(name);
        ASSERT_GE(index, 0) << name;
        RValue result;
        SetUndefined(&result);
        g_pFunctions[index].f_routine(result, nullptr, nullptr, int(args.size()), args.data());
        RELEASE_RValue(&result);
    }

    // 20,000 structs, every fourth held by a rooted keeper (from its slot 10
    // on, in order): survivors with freed slots between them.
    std::vector<QXObjectBase*> KeepEveryFourth(QXObjectBase*& keeper)
    {
        keeper = NewStruct();
        Root(keeper);
        std::vector<QXObjectBase*> kept;
        for (int i = 0; i < 20000; ++i) {
            QXObjectBase* object = NewStruct();
            if (i % 4 == 0) {
                Link(keeper, 10 + int(kept.size()), object);
                kept.push_back(object);
            }
        }
        return kept;
    }

    // Automatic slices until done() holds or the cycle ends; true when done() held.
    static bool StepUntil(const std::function<bool()>& done)
    {
        for (int steps = 0; steps < 1000000; ++steps) {
            if (done()) return true;
            DoGenerationalGC(-1);
            if (GCstate == GCSTATE_IDLE) return done();
        }
        return false;
    }
    static void FinishCycle()
    {
        while (GCstate == GCSTATE_MARKING) DoGenerationalGC(-1);
    }

    // Starts a young cycle and steps it until the greying of a large object
    // (its place, `next`) has visited the first part and not half of its
    // `length` children. Parts are at most GC_CHILDREN_PER_PART; a step makes
    // them smaller when its time is nearly spent, and how many fit before the
    // microsecond clock moves depends on the machine and the build.
    static void GreyFirstPartOf(const int32_t& next, int32_t length)
    {
        GenToCollect = 0;
        GenToCollectHint = -1;
        ASSERT_TRUE(StepUntil([&] { return next >= GC_CHILDREN_PER_PART; }));
        ASSERT_LE(next, length / 2);
    }

    std::map<QXObjectBase*, CWeakRef*> m_watches;
    QXObjectBase* Watched(QXObjectBase* object)
    {
        m_watches[object] = Watch(object);
        return object;
    }
    bool Alive(QXObjectBase* object) const { return CollectorFixture::Alive(m_watches.at(object)); }
};

// Long enough that the first step to visit a part leaves many parts for
// later, however fast the build runs a part.
constexpr int32_t kLength = 16 * GC_CHILDREN_PER_PART + 10;

TEST_F(CollectorPartsTest, ArrayGreyedInPartsKeepsWhatTheProgramMovesBetweenParts)
{
    struct Case {
        const char* name;
        // Changes the array while its greying has visited only the first part.
        std::function<void(CollectorPartsTest&, RValue* array)> change;
    };
    const Case cases[] = {
        {"an element written from a later index to a visited one",
         [](CollectorPartsTest&, RValue* array) {
             RValue last = *Array_GetEntry(array->pRefArray, kLength - 1);
             SET_RValue_Array(array, &last, nullptr, 1);
             RValue none;
             SetUndefined(&none);
             SET_RValue_Array(array, &none, nullptr, kLength - 1);
         }},
        {"array_reverse_ext", [](CollectorPartsTest&, RValue* array) { CallOn("array_reverse_ext", array, {}); }},
        {"array_delete at the front", [](CollectorPartsTest&, RValue* array) { CallOn("array_delete", array, {Num(0), Num(20)}); }},
        {"array_shift", [](CollectorPartsTest&, RValue* array) { CallOn("array_shift", array, {}); }},
        {"array_insert at the front",
         [](CollectorPartsTest& test, RValue* array) { CallOn("array_insert", array, {Num(0), Object(test.Watched(NewStruct()))}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QXObjectBase* owner = NewStruct();
        const int ownerSlot = Root(owner);
        std::vector<RValue> items;
        std::vector<QXObjectBase*> structs;
        for (int32_t i = 0; i < kLength; ++i) {
            structs.push_back(Watched(NewStruct()));
            items.push_back(Object(structs.back()));
        }
        RValue v = OfKind(VALUE_ARRAY);
        v.pRefArray = ARRAY_RefAlloc();
        for (int32_t i = 0; i < kLength; ++i) SET_RValue_Array(&v, &items[size_t(i)], nullptr, i);
        owner->Add(1, v, 0);
        RELEASE_RValue(&v);
        RValue* array = owner->InternalReadQXVar(1);
        GCArrayThing* holder = array->pRefArray->m_pHolder;

        // The changes only need the first part visited and most of the array not.
        ASSERT_NO_FATAL_FAILURE(GreyFirstPartOf(holder->m_greyNext, kLength));
        c.change(*this, array);
        FinishCycle();

        // Everything the array holds now lived through the cycle; what
        // left it goes with the next one.
        std::vector<QXObjectBase*> held;
        for (int32_t i = 0; i < Array_GetLength(array->pRefArray); ++i) {
            const RValue* element = Array_GetEntry(array->pRefArray, i);
            if (element->Kind() != VALUE_OBJECT) continue;
            EXPECT_TRUE(Alive(element->pObj)) << "element " << i;
            held.push_back(element->pObj);
        }
        Collect(0);
        for (QXObjectBase* s : structs) {
            const bool stillHeld = std::find(held.begin(), held.end(), s) != held.end();
            EXPECT_EQ(Alive(s), stillHeld);
        }
        Unlink(pGlobal, ownerSlot);
    }
}

// A step's deadline stops a part early, also the one part of an array no
// longer than a part: what it did not grey yet is greyed on a later visit.
TEST_F(CollectorPartsTest, ArrayOfOnePartStoppedByTheDeadlineKeepsEveryElement)
{
    constexpr int32_t kShort = GC_CHILDREN_PER_PART - 4;
    QXObjectBase* owner = NewStruct();
    const int ownerSlot = Root(owner);
    std::vector<QXObjectBase*> structs;
    RValue v = OfKind(VALUE_ARRAY);
    v.pRefArray = ARRAY_RefAlloc();
    for (int32_t i = 0; i < kShort; ++i) {
        structs.push_back(Watched(NewStruct()));
        RValue item = Object(structs.back());
        SET_RValue_Array(&v, &item, nullptr, i);
    }
    owner->Add(1, v, 0);
    RELEASE_RValue(&v);

    GenToCollect = 0;
    GenToCollectHint = -1;
    DoGenerationalGC(-1);
    FinishCycle();
    for (int32_t i = 0; i < kShort; ++i) EXPECT_TRUE(Alive(structs[size_t(i)])) << "element " << i;
    Unlink(pGlobal, ownerSlot);
}

// What array_push stores takes the array as its holder: a young struct
// pushed into an older array is a root of its own generation.
TEST_F(CollectorPartsTest, StructPushedIntoAnOlderArrayIsARootOfItsGeneration)
{
    QXObjectBase* owner = NewStruct();
    const int ownerSlot = Root(owner);
    RefDynamicArrayOfRValue* record = StoreArray(owner, 1, {Num(1)});
    SetGeneration(record->m_pHolder, 2);
    QXObjectBase* young = Watched(NewStruct());
    CallOn("array_push", owner->InternalReadQXVar(1), {Num(2), Object(young)});
    EXPECT_TRUE(GCGens[0].m_pRoots->Contains(young));
    Collect(0);
    EXPECT_TRUE(Alive(young));
    Unlink(pGlobal, ownerSlot);
}

TEST_F(CollectorPartsTest, GlobalContainerGreyedInPartsKeepsMembersThatChangesMove)
{
    struct Case {
        const char* name;
        std::function<void(CollectorPartsTest&, std::vector<QXObjectBase*>& members)> change;
    };
    const Case cases[] = {
        {"members leaving until the set shrinks",
         [](CollectorPartsTest&, std::vector<QXObjectBase*>& members) {
             const int capacity = pGCObjectContainer->m_pObjects->GetCapacity();
             while (pGCObjectContainer->m_pObjects->GetCapacity() == capacity) {
                 RemoveGlobalObject(members.back());
                 members.pop_back();
             }
         }},
        {"members added until the set grows",
         [](CollectorPartsTest& test, std::vector<QXObjectBase*>& members) {
             const int capacity = pGCObjectContainer->m_pObjects->GetCapacity();
             while (pGCObjectContainer->m_pObjects->GetCapacity() == capacity) {
                 members.push_back(test.Watched(NewStruct()));
                 AddGlobalObject(members.back());
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<QXObjectBase*> members;
        for (int i = 0; i < 1500; ++i) {
            members.push_back(Watched(NewStruct()));
            AddGlobalObject(members.back());
        }
        // A collection of generation 1 reaches the members through the
        // container only (each one is a root of generation 0).
        GenToCollect = 1;
        GenToCollectHint = -1;
        ASSERT_TRUE(StepUntil([] { return pGCObjectContainer->m_greyNext > 0; }));
        ASSERT_EQ(GCcollectinggen, 1);
        c.change(*this, members);
        FinishCycle();
        for (size_t i = 0; i < members.size(); ++i) EXPECT_TRUE(Alive(members[i])) << "member " << i;
        for (QXObjectBase* member : members) RemoveGlobalObject(member);
    }
}

// A struct with a large variable map (the global object's) greys its
// variables a part at a time too. Its variables live at known places: the
// slot numbers are chosen so that a block of them all want place 1 of a map
// of kPlaces places (a run filling places 1 to kBlock), and two want the last
// two places. Between two parts the program changes the map's shape.
TEST_F(CollectorPartsTest, StructMapGreyedInPartsKeepsWhatChangesMove)
{
    constexpr int32_t kPlaces = 2048;
    constexpr int32_t kBlock = 1000;
    // A slot's home place is (slot + 1) & (places - 1): kBase + x wants place x.
    constexpr int kBase = 100 * kPlaces - 1;
    const auto blockSlot = [](int32_t j) { return kBase + 1 + j * kPlaces; };
    struct Case {
        const char* name;
        std::function<void(CollectorPartsTest&, QXObjectBase* owner)> change;
    };
    const Case cases[] = {
        // The run of the block moves back one place: the variable at the
        // next place to grey lands on one already greyed.
        {"a variable before the place removed",
         [&](CollectorPartsTest&, QXObjectBase* owner) {
             RValue* cell = *owner->m_pVars->Find(blockSlot(0));
             owner->m_pVars->Remove(blockSlot(0));
             owner->VarRemoved();
             RELEASE_RValue(cell);
             SetUndefined(cell);
             FreeRValue(cell, nullptr);
         }},
        // Wants the second-to-last place, takes the last, and carries the
        // variable there (not greyed yet) round to place 0 (passed).
        {"a variable added whose run wraps round",
         [&](CollectorPartsTest& test, QXObjectBase* owner) { Link(owner, kBase + 2 * kPlaces - 2, test.Watched(NewStruct())); }},
        // The map grows and is laid out afresh.
        {"variables added until the map grows",
         [&](CollectorPartsTest& test, QXObjectBase* owner) {
             for (int32_t j = kBlock; owner->m_pVars->GetCapacity() == kPlaces; ++j) Link(owner, blockSlot(j), test.Watched(NewStruct()));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QXObjectBase* owner = NewStruct();
        const int ownerSlot = Root(owner);
        std::vector<QXObjectBase*> structs;
        for (int32_t j = 0; j < kBlock; ++j) {
            structs.push_back(Watched(NewStruct()));
            Link(owner, blockSlot(j), structs.back());
        }
        for (const int slot : {kBase + kPlaces - 2, kBase + kPlaces - 1}) {
            structs.push_back(Watched(NewStruct()));
            Link(owner, slot, structs.back());
        }
        ASSERT_EQ(owner->m_pVars->GetCapacity(), kPlaces);
        ASSERT_EQ(owner->m_pVars->FindSlot(kBase + kPlaces - 1), kPlaces - 1);
        ASSERT_EQ(owner->m_pVars->FindSlot(blockSlot(0)), 1);

        ASSERT_NO_FATAL_FAILURE(GreyFirstPartOf(owner->m_varsGreyNext, kBlock));
        c.change(*this, owner);
        FinishCycle();

        // Everything the map holds now lived through the cycle; what left it
        // goes with the next one.
        std::vector<QXObjectBase*> held;
        for (auto& element : *owner->m_pVars) {
            if (!element.v || element.v->Kind() != VALUE_OBJECT) continue;
            EXPECT_TRUE(Alive(element.v->pObj)) << "slot " << element.k;
            held.push_back(element.v->pObj);
        }
        Collect(0);
        for (QXObjectBase* s : structs) {
            const bool stillHeld = std::find(held.begin(), held.end(), s) != held.end();
            EXPECT_EQ(Alive(s), stillHeld);
        }
        Unlink(pGlobal, ownerSlot);
    }
}

// The sweep and the compaction of a cycle also go on over several steps.
// Meanwhile the program reads weak references (what is left to sweep reads
// as gone), frees an unreachable object itself, and makes new objects that
// the compaction must step over.
TEST_F(CollectorPartsTest, SweepAndCompactionSpreadOverStepsFreeOnlyTheUnreachable)
{
    // (Objects made during the sweep may reuse the memory of swept ones:
    // the garbage is watched by position, not by address.)
    std::vector<QXObjectBase*> kept, garbage;
    std::vector<CWeakRef*> garbageWatches;
    QXObjectBase* keeper = NewStruct();
    Root(keeper);
    for (int i = 0; i < 6000; ++i) {
        QXObjectBase* object = Watched(NewStruct());
        if (i % 3 == 0) {
            Link(keeper, 10 + int(kept.size()), object);
            kept.push_back(object);
        } else {
            garbage.push_back(object);
            garbageWatches.push_back(m_watches.at(object));
        }
    }
    auto readRef = [&](QXObjectBase* object) {
        RValue read;
        SetUndefined(&read);
        GET_RValue_Property(&read, m_watches.at(object)->FindValue("ref"), m_watches.at(object), ARRAY_INDEX_NO_INDEX);
        return read;
    };
    auto unswept = [&]() -> QXObjectBase* {
        for (CWeakRef* watch : garbageWatches)
            if (watch->m_pTarget) return watch->m_pTarget;
        return nullptr;
    };

    // A collection of generation 2 always compacts.
    GenToCollect = 2;
    GenToCollectHint = -1;
    ASSERT_TRUE(StepUntil([&] { return GC_CycleEnding() && unswept() && unswept() != garbage.back(); }));
    QXObjectBase* doomed = unswept();
    ASSERT_TRUE(GC_IsDoomed(doomed));
    EXPECT_EQ(readRef(doomed).Kind(), uint32_t(VALUE_UNDEFINED));
    const RValue keptRead = readRef(kept.back());
    EXPECT_EQ(keptRead.Kind(), uint32_t(VALUE_OBJECT));
    EXPECT_EQ(keptRead.pObj, kept.back());
    QXObjectBase::Free(doomed, false);  // the sweep must not free it again

    std::vector<QXObjectBase*> born;
    int steps = 0;
    while (GC_CycleEnding() && steps++ < 100000) {
        born.push_back(Watched(NewStruct()));
        Link(keeper, 10 + int(kept.size() + born.size()), born.back());
        DoGenerationalGC(-1);
    }
    ASSERT_EQ(GCstate, GCSTATE_IDLE);
    EXPECT_GT(steps, 2);

    for (CWeakRef* watch : garbageWatches) EXPECT_FALSE(CollectorFixture::Alive(watch));
    for (const auto* list : {&kept, &born}) {
        for (QXObjectBase* object : *list) {
            ASSERT_TRUE(Alive(object));
            EXPECT_EQ(SlotObjects_Get(object->m_slot), object);
            EXPECT_LE(GCGens[object->m_gen].m_slotMin, object->m_slot);
            EXPECT_GE(GCGens[object->m_gen].m_slotMax, object->m_slot);
        }
    }
    // Each table slot holds one object.
    for (int32_t s = 0; s < slotObjects.m_capacity; ++s) {
        if (!slotObjects.IsAllocated(s)) continue;
        EXPECT_EQ(slotObjects.m_pEntries[s]->m_slot, s);
    }
}

// The list of unreachable objects is built over several steps too. Between
// them the program frees an unreachable object itself and brings others
// back through weak references, one already listed and one not yet: the
// sweep frees neither those nor what they hold, and everything else.
TEST_F(CollectorPartsTest, GarbageListedOverStepsSparesWhatTheProgramBringsBack)
{
    QXObjectBase* keeper = NewStruct();
    Root(keeper);
    std::vector<QXObjectBase*> garbage;
    for (int i = 0; i < 40000; ++i) garbage.push_back(NewStruct());
    std::vector<QXObjectBase*> sample;
    for (size_t i = 100; i + 100 < garbage.size(); i += 997) sample.push_back(Watched(garbage[i]));
    QXObjectBase* freedByProgram = garbage[1];
    QXObjectBase* listedThenBack = Watched(garbage[2]);
    QXObjectBase* laterBack = Watched(garbage[garbage.size() - 2]);
    QXObjectBase* heldByListed = Watched(garbage[3]);
    QXObjectBase* heldByLater = Watched(garbage[garbage.size() - 3]);
    Link(listedThenBack, 1, heldByListed);
    Link(laterBack, 1, heldByLater);
    auto bringBack = [&](QXObjectBase* object, int slot) {
        RValue read;
        SetUndefined(&read);
        GET_RValue_Property(&read, m_watches.at(object)->FindValue("ref"), m_watches.at(object), ARRAY_INDEX_NO_INDEX);
        ASSERT_EQ(read.Kind(), uint32_t(VALUE_OBJECT));
        keeper->Add(slot, read, 0);
    };

    GenToCollect = 0;
    GenToCollectHint = -1;
    ASSERT_TRUE(StepUntil([] { return GC_ListingGarbage(); }));
    QXObjectBase::Free(freedByProgram, false);  // listed already: the sweep must not free it again
    bringBack(listedThenBack, 10);
    bringBack(laterBack, 11);
    int steps = 0;
    while (GC_ListingGarbage() && steps++ < 100000) DoGenerationalGC(-1);
    EXPECT_GT(steps, 0);
    FinishCycle();

    for (QXObjectBase* object : {listedThenBack, laterBack, heldByListed, heldByLater}) EXPECT_TRUE(Alive(object));
    for (QXObjectBase* object : sample) EXPECT_FALSE(Alive(object));
}

// Survivors move up a generation while the compaction goes on over steps.
// A young object that the program stores into an old one meanwhile becomes
// a root of its generation before the packing reaches it; when it moves up,
// its root entry must move with it, or the sweep that frees it later leaves
// the entry behind.
TEST_F(CollectorPartsTest, RootsMadeDuringCompactionLeaveEveryRootSetWhenFreed)
{
    QXObjectBase* keeper = NewStruct();
    Root(keeper);
    for (int i = 0; i < 20000; ++i) {
        QXObjectBase* object = NewStruct();
        if (i % 4 == 0) Link(keeper, 10 + i, object);
    }
    GenToCollect = 2;
    GenToCollectHint = -1;
    ASSERT_TRUE(StepUntil([] { return GC_CycleEnding(); }));
    std::vector<QXObjectBase*> stored;
    std::vector<int> storedSlots;
    while (GCstate == GCSTATE_MARKING) {
        for (int i = 0; i < 20; ++i) {
            stored.push_back(NewStruct());
            storedSlots.push_back(Root(stored.back()));
        }
        DoGenerationalGC(-1);
    }
    int movedUp = 0, misplaced = 0;
    for (QXObjectBase* object : stored) {
        movedUp += object->m_gen > 0;
        misplaced += GCGens[object->m_gen].m_pRoots->Find(object) == nullptr;
    }
    ASSERT_GT(movedUp, 0);
    EXPECT_EQ(misplaced, 0) << "roots not in the set of their generation";
    for (int slot : storedSlots) Unlink(pGlobal, slot);
    Collect(2);
    int leftBehind = 0;
    for (QXObjectBase* object : stored)
        for (int g = 0; g < GC_GENERATION_COUNT; ++g) leftBehind += GCGens[g].m_pRoots->Find(object) != nullptr;
    EXPECT_EQ(leftBehind, 0) << "freed objects still in a root set";
}

// The packing promotes what it reaches and steps over objects made behind
// it since. An object made behind it and stored into one made ahead of it
// (the slots freed on either side meanwhile) ends younger than its holder:
// it must be a root of its generation, or a young collection frees it while
// it is held.
TEST_F(CollectorPartsTest, ObjectHeldByOneMadeAheadOfThePackingSurvivesYoungCollections)
{
    QXObjectBase* keeper = nullptr;
    const std::vector<QXObjectBase*> kept = KeepEveryFourth(keeper);
    GenToCollect = 2;
    GenToCollectHint = -1;
    std::vector<int32_t> slotBefore;
    for (QXObjectBase* object : kept) slotBefore.push_back(object->m_slot);
    // Until the packing has moved the first survivors down, and not the last.
    ASSERT_TRUE(StepUntil([&] { return kept[16]->m_slot != slotBefore[16]; }));
    ASSERT_EQ(kept.back()->m_slot, slotBefore.back());
    // The program frees one survivor behind the packing and one ahead of
    // it, and makes two objects: they take the freed slots, the last freed first.
    auto freeKept = [&](size_t i) {
        Unlink(keeper, 10 + int(i));
        QXObjectBase::Free(kept[i], false);
    };
    std::vector<std::pair<QXObjectBase*, QXObjectBase*>> pairs;  // holder, held
    for (size_t i = 0; i < 8; ++i) {
        freeKept(kept.size() - 1 - i);
        freeKept(i);
        QXObjectBase* held = NewStruct();
        QXObjectBase* holder = NewStruct();
        Link(holder, 1, held);
        Root(holder);
        pairs.emplace_back(holder, held);
    }
    for (const auto& [holder, held] : pairs) {
        Watched(holder);
        Watched(held);
    }
    FinishCycle();
    int younger = 0;
    for (const auto& [holder, held] : pairs) younger += held->m_gen < holder->m_gen;
    EXPECT_GT(younger, 0) << "no held object stayed younger than its holder: the case is not made";
    Collect(0);
    Collect(1);
    for (const auto& [holder, held] : pairs) {
        ASSERT_TRUE(Alive(holder));
        EXPECT_TRUE(Alive(held)) << "held gen " << held->m_gen << " holder gen " << holder->m_gen;
    }
}

// A part of the compaction can end while it passes objects made during the
// cycle (thousands of them can sit between the last object packed and the
// next one to move). The part that goes on must move and promote that next
// object once: a survivor goes up one generation, never two.
TEST_F(CollectorPartsTest, CompactionEndingAmongNewObjectsPromotesEachSurvivorOnce)
{
    QXObjectBase* keeper = nullptr;
    const std::vector<QXObjectBase*> kept = KeepEveryFourth(keeper);
    std::vector<int> genBefore;
    for (QXObjectBase* object : kept) genBefore.push_back(object->m_gen);
    // Generation 4: the packing promotes what is below generation 3, so a
    // second promotion would show.
    GenToCollect = 4;
    GenToCollectHint = -1;
    // Until the packing has begun to move survivors down into the holes.
    std::vector<int32_t> slotBefore;
    for (QXObjectBase* object : kept) slotBefore.push_back(object->m_slot);
    ASSERT_TRUE(StepUntil([&] {
        for (size_t i = 0; i < kept.size(); i += 50)
            if (kept[i]->m_slot != slotBefore[i]) return true;
        return false;
    }));
    // New objects take the lowest free slots: those between the last object
    // packed and the next one to move, so the next part passes them all.
    std::vector<QXObjectBase*> born;
    int steps = 0;
    while (GCstate == GCSTATE_MARKING && steps++ < 1000000) {
        if (steps <= 40)
            for (int i = 0; i < 400; ++i) {
                born.push_back(NewStruct());
                Link(keeper, 10 + int(kept.size() + born.size()), born.back());
            }
        DoGenerationalGC(-1);
    }
    ASSERT_EQ(GCstate, GCSTATE_IDLE);
    int twice = 0, lost = 0;
    for (size_t i = 0; i < kept.size(); ++i) {
        twice += kept[i]->m_gen > genBefore[i] + 1;
        lost += SlotObjects_Get(kept[i]->m_slot) != kept[i];
    }
    EXPECT_EQ(twice, 0) << "survivors promoted twice";
    EXPECT_EQ(lost, 0);
    for (QXObjectBase* object : born) EXPECT_EQ(SlotObjects_Get(object->m_slot), object);
    for (int32_t slot = 0; slot < slotObjects.m_capacity; ++slot)
        if (slotObjects.IsAllocated(slot)) { ASSERT_EQ(slotObjects.m_pEntries[slot]->m_slot, slot); }
}

// Stores the program makes while a packing promotes over many steps: a
// store between two objects of one generation makes the stored one a root
// only when the packing moves the holder up and leaves it behind, which
// their generations show once the packing is done. Stores between objects
// that both move, or neither, leave no root (each would be read by every
// young collection until an older cycle ends).
TEST_F(CollectorPartsTest, StoresDuringThePackingLeaveRootsOnlyWhereTheHolderMovesUp)
{
    QXObjectBase* keeper = nullptr;
    const std::vector<QXObjectBase*> kept = KeepEveryFourth(keeper);
    GenToCollect = 4;
    GenToCollectHint = -1;
    std::vector<int32_t> slotBefore;
    for (QXObjectBase* object : kept) slotBefore.push_back(object->m_slot);
    ASSERT_TRUE(StepUntil([&] {
        for (size_t i = 0; i < kept.size(); i += 50)
            if (kept[i]->m_slot != slotBefore[i]) return true;
        return false;
    }));
    // Pairs that refer to each other, made in each step of the packing;
    // every tenth is held by a survivor the packing may not have reached.
    std::vector<std::pair<QXObjectBase*, QXObjectBase*>> pairs;
    int steps = 0;
    while (GCstate == GCSTATE_MARKING && steps++ < 1000000) {
        if (GCpackingPromotes)
            for (int i = 0; i < 200; ++i) {
                QXObjectBase* a = NewStruct();
                QXObjectBase* b = NewStruct();
                Link(a, 1, b);
                Link(b, 1, a);
                if (i % 10 == 0) Link(kept[size_t(i) % kept.size()], 2, a);
                pairs.emplace_back(a, b);
            }
        DoGenerationalGC(-1);
    }
    ASSERT_EQ(GCstate, GCSTATE_IDLE);
    ASSERT_FALSE(pairs.empty());
    const auto isRoot = [](QXObjectBase* object) { return GCGens[object->m_gen].m_pRoots->Contains(object); };
    int wrong = 0, rootsLeft = 0;
    for (const auto& [a, b] : pairs) {
        // Only a holds b: b is a root exactly where a moved up and b did not.
        wrong += isRoot(b) != (a->m_gen > b->m_gen);
        rootsLeft += isRoot(a) + isRoot(b);
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_LT(rootsLeft, int(pairs.size()) / 2) << "of " << 2 * pairs.size() << " objects made during the packing";
}

// The statistics keep the age of the oldest root of the collected
// generation, found when the cycle greys its roots, however many steps the
// cycle then takes.
TEST_F(CollectorPartsTest, CycleOverManyStepsKeepsTheAgeOfItsRoots)
{
    QXObjectBase* root = NewStruct();
    Root(root);  // an old container makes it a root of generation 0
    for (int i = 0; i < 200; ++i) Link(root, 10 + i, NewStruct());
    for (int cycles = 0; cycles < 3; ++cycles) Collect(0);  // the root ages a cycle each time
    GenToCollect = 0;
    GenToCollectHint = -1;
    const uint32_t age = QXObjectBase::ms_currentCounter + 1 - root->m_birthStamp;
    int steps = 0;
    DoGenerationalGC(-1);
    while (GCstate == GCSTATE_MARKING && steps++ < 100000) DoGenerationalGC(-1);
    ASSERT_GT(steps, 1);
    EXPECT_EQ(GCGens[0].m_rootAge, int32_t(age));
}

}  // namespace
