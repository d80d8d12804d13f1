// The generational collector: what survives a collection of each
// generation, the write barrier during incremental marking, promotion,
// disposal, the choice of the next generation and the collector thread.
#include <gtest/gtest.h>

#include <vector>

#include "CollectorFixture.h"
#include "core/GCObjectContainer.h"
#include "core/HashMap.h"
#include "core/RunGlobals.h"
#include "core/ScriptRef.h"
#include "core/SlotObjects.h"

namespace {

class CollectorTest : public CollectorFixture {};

// root -> a -> b is reachable; c <-> d is a cycle nothing reaches; an
// array that holds a struct which holds the array is garbage too.
TEST_F(CollectorTest, EveryGenerationFreesUnreachableCyclesAndKeepsWhatTheRootReaches)
{
    for (int gen = 0; gen < GC_GENERATION_COUNT; ++gen) {
        SCOPED_TRACE(gen);
        QXObjectBase* a = NewStruct();
        QXObjectBase* b = NewStruct();
        QXObjectBase* c = NewStruct();
        QXObjectBase* d = NewStruct();
        QXObjectBase* e = NewStruct();
        QXObjectBase* inArray = NewStruct();
        Root(a);
        Link(a, 1, b);
        Link(c, 1, d);
        Link(d, 1, c);
        RefDynamicArrayOfRValue* kept = StoreArray(b, 2, {Num(1), Object(inArray)});
        RefDynamicArrayOfRValue* lost = StoreArray(e, 1, {Object(e)});
        CWeakRef* watch[] = {Watch(a), Watch(b), Watch(inArray), Watch(kept->m_pHolder),
                             Watch(c), Watch(d), Watch(e), Watch(lost->m_pHolder)};

        Collect(gen);

        for (int i = 0; i < 4; ++i) EXPECT_TRUE(Alive(watch[i])) << i;
        for (int i = 4; i < 8; ++i) EXPECT_FALSE(Alive(watch[i])) << i;
        EXPECT_EQ(b->InternalReadQXVar(2)->pRefArray->m_pItems[1].pObj, inArray);
        Unlink(pGlobal, kFirstSlot + (m_nextSlot - kFirstSlot) - 9);  // a
        Collect(4);
        for (int i = 0; i < 4; ++i) EXPECT_FALSE(Alive(watch[i])) << i;
    }
}

TEST_F(CollectorTest, YoungObjectStoredInAnOlderOneIsARootOfItsGeneration)
{
    QXObjectBase* old = NewStruct();
    SetGeneration(old, 2);
    QXObjectBase* young = NewStruct();
    Link(old, 1, young);
    EXPECT_TRUE(young->m_flags & QXOBJ_ROOT);
    EXPECT_TRUE(GCGens[0].m_pRoots->Contains(young));
    CWeakRef* youngWatch = Watch(young);
    CWeakRef* oldWatch = Watch(old);

    // Nothing refers to the old struct, but generation 0 is collected from
    // its root set alone.
    Collect(0);
    EXPECT_TRUE(Alive(youngWatch));
    EXPECT_TRUE(Alive(oldWatch));

    // Collecting the old struct's generation finds both unreachable, and
    // the young one leaves the root set.
    Collect(2);
    EXPECT_FALSE(Alive(oldWatch));
    EXPECT_FALSE(Alive(youngWatch));
    for (const CGCGeneration& gen : GCGens) EXPECT_FALSE(gen.m_pRoots->Contains(young));
}

// Objects that outlive a game lose the root sets with the reset; an older
// one's young array must not be freed by the next game's young cycles while
// the older one still holds it.
TEST_F(CollectorTest, WhatOutlivesAGameKeepsTheYoungChildrenItHolds)
{
    QXObjectBase* old = NewStruct();
    SetGeneration(old, 2);
    RefDynamicArrayOfRValue* array = StoreArray(old, 1, {Num(7)});
    CWeakRef* oldWatch = Watch(old);
    CWeakRef* arrayWatch = Watch(array->m_pHolder);

    ResetGC();
    // The next game's global object (here the fixture's, holding the
    // watches) is a root of the oldest generation again.
    GCGens[GC_GENERATION_COUNT - 1].AddContainerRoot(pGlobal);
    Collect(0);
    EXPECT_TRUE(Alive(arrayWatch));
    ASSERT_TRUE(Alive(oldWatch));
    EXPECT_EQ(old->InternalReadQXVar(1)->pRefArray->m_pItems[0].val, 7.0);

    // Nothing holds the old struct: a full cycle frees both, the array once.
    Collect(4);
    EXPECT_FALSE(Alive(oldWatch));
    EXPECT_FALSE(Alive(arrayWatch));
}

TEST_F(CollectorTest, ContainerTwoGenerationsOlderIsARootOfTheGenerationsBetween)
{
    QXObjectBase* old = NewStruct();
    SetGeneration(old, 3);
    QXObjectBase* young = NewStruct();
    Link(old, 1, young);
    EXPECT_EQ(old->m_flags & (QXOBJ_ROOT | QXOBJ_MULTIGEN_ROOT), QXOBJ_ROOT | QXOBJ_MULTIGEN_ROOT);
    EXPECT_FALSE(GCGens[0].m_pRoots->Contains(old));
    EXPECT_TRUE(GCGens[1].m_pRoots->Contains(old));
    EXPECT_TRUE(GCGens[2].m_pRoots->Contains(old));
    EXPECT_FALSE(GCGens[3].m_pRoots->Contains(old));
}

// A collection marks an older container because it is a root of the
// collected generation; once the container is garbage, a collection of its
// own generation frees it: no mark of the earlier cycle is left for it.
TEST_F(CollectorTest, OlderRootMarkedByAYoungerCollectionIsFreedByItsOwn)
{
    for (int young = 0; young <= 2; ++young) {
        SCOPED_TRACE(young);
        QXObjectBase* container = NewStruct();
        SetGeneration(container, young + 2);
        QXObjectBase* held = NewStruct();
        SetGeneration(held, young);
        Link(container, 1, held);
        ASSERT_TRUE(GCGens[young + 1].m_pRoots->Contains(container));
        CWeakRef* watch = Watch(container);

        Collect(young + 1);
        EXPECT_TRUE(Alive(watch));
        Collect(young + 2);
        EXPECT_FALSE(Alive(watch));
    }
}

// The barrier while generation 0 is being marked: which stores grey the
// stored object.
TEST_F(CollectorTest, BarrierGreysOnlyWhatAMarkedOrNewContainerReceives)
{
    struct Case {
        const char* name;
        bool containerMarked;
        bool containerBornInCycle;
        bool objectMarked;
        int objectGen;
        bool greyed;
    };
    const Case cases[] = {
        {"into a marked container", true, false, false, 0, true},
        {"into a container born in the cycle", false, true, false, 0, true},
        {"into an unmarked container", false, false, false, 0, false},
        {"an object already marked", true, false, true, 0, false},
        {"an object older than the collected generation", true, false, false, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QXObjectBase* object = NewStruct();
        SetGeneration(object, c.objectGen);
        // A cycle of generation 0 is marking.
        ++QXObjectBase::ms_currentCounter;
        GCstate = GCSTATE_MARKING;
        GCcollectinggen = 0;
        MaxGen = 0;
        numGCRefs = consideringGCRef = 0;
        QXObjectBase* container = NewStruct();  // born in this cycle
        if (!c.containerBornInCycle) container->m_birthStamp = QXObjectBase::ms_currentCounter - 1;
        if (c.containerMarked) container->m_markStamp = QXObjectBase::ms_currentCounter;
        if (c.objectMarked) object->m_markStamp = QXObjectBase::ms_currentCounter;

        Link(container, 1, object);
        EXPECT_EQ(bool(object->m_flags & QXOBJ_QUEUED), c.greyed);
        EXPECT_EQ(numGCRefs, c.greyed ? 1 : 0);

        object->m_flags &= ~QXOBJ_QUEUED;
        numGCRefs = 0;
        GCstate = GCSTATE_IDLE;
    }
}

// Marking spread over many steps while the program keeps changing the
// graph: an object moved from an unmarked part to the marked root, and
// objects made during the cycle, survive it.
TEST_F(CollectorTest, IncrementalMarkingKeepsWhatTheProgramMovesDuringTheCycle)
{
    constexpr int kChain = 3000;
    QXObjectBase* head = NewStruct();
    Root(head);
    std::vector<QXObjectBase*> chain{head};
    for (int i = 1; i < kChain; ++i) {
        chain.push_back(NewStruct());
        Link(chain[i - 1], 1, chain[i]);
    }
    QXObjectBase* moved = chain[kChain - 1];
    CWeakRef* movedWatch = Watch(moved);
    CWeakRef* cutWatch = Watch(chain[kChain - 2]);

    GC_opt_targetframeexectime = 1;
    GCrefchunksize = 1;
    GClastnumslotobjects = -1;
    DoGenerationalGC(-1);
    const bool spread = GCstate == GCSTATE_MARKING;
    // The program moves the tail to the (already marked) global object and
    // cuts the chain before it, then makes new objects hanging off the head.
    Root(moved);
    Unlink(chain[kChain - 3], 1);
    QXObjectBase* born = NewStruct();
    Link(chain[10], 2, born);
    CWeakRef* bornWatch = Watch(born);
    int steps = 1;
    while (GCstate == GCSTATE_MARKING && steps < 100000) {
        DoGenerationalGC(-1);
        ++steps;
    }
    GCrefchunksize = 32;
    EXPECT_EQ(GCstate, GCSTATE_IDLE);
    EXPECT_TRUE(Alive(movedWatch));
    EXPECT_TRUE(Alive(bornWatch));
    EXPECT_FALSE(Alive(cutWatch));
    if (spread) {
        EXPECT_GT(steps, 1);
    }
}

TEST_F(CollectorTest, CollectionsOfTwoAndAbovePromoteSurvivorsOfTheGenerationsTwoBelow)
{
    struct Case {
        int collected;
        int after[3];  // generations of objects born in 0, 1 and 2
    };
    const Case cases[] = {{0, {0, 1, 2}}, {1, {0, 1, 2}}, {2, {1, 1, 2}}, {3, {1, 2, 2}}, {4, {1, 2, 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.collected);
        QXObjectBase* objects[3];
        for (int g = 0; g < 3; ++g) {
            objects[g] = NewStruct();
            SetGeneration(objects[g], g);
            Root(objects[g]);
        }
        Collect(c.collected);
        for (int g = 0; g < 3; ++g) EXPECT_EQ(objects[g]->m_gen, c.after[g]) << g;
        // Survivors stay reachable through their root sets after the move.
        Collect(0);
        Collect(1);
        for (int g = 0; g < 3; ++g) EXPECT_EQ(SlotObjects_Get(objects[g]->m_slot), objects[g]);
    }
}

TEST_F(CollectorTest, CompactionPacksSurvivorsTowardsTheLowEnd)
{
    std::vector<QXObjectBase*> kept;
    for (int i = 0; i < 300; ++i) {
        QXObjectBase* object = NewStruct();
        if (i % 3 == 0) {
            Root(object);
            kept.push_back(object);
        }
    }
    Collect(2);
    int32_t highest = -1;
    for (QXObjectBase* object : kept) {
        EXPECT_EQ(SlotObjects_Get(object->m_slot), object);
        highest = std::max(highest, object->m_slot);
    }
    EXPECT_LT(highest, slotObjects.m_used + 1);
    for (int g = 0; g < GC_GENERATION_COUNT; ++g) {
        for (int32_t s = 0; s < slotObjects.m_capacity; ++s) {
            QXObjectBase* object = slotObjects.m_pEntries[s];
            if (object && object->m_gen == g) {
                EXPECT_LE(GCGens[g].m_slotMin, s);
                EXPECT_GE(GCGens[g].m_slotMax, s);
            }
        }
    }
}

int g_disposeCalls = 0;
std::vector<QXObjectBase*> g_disposedSelves;

void CountDispose(RValue&, CInstance* self, CInstance*, int, RValue*)
{
    ++g_disposeCalls;
    g_disposedSelves.push_back(reinterpret_cast<QXObjectBase*>(self));
}

TEST_F(CollectorTest, DisposeRunsOnceAndTheNextCycleFreesWhatStaysUnreachable)
{
    g_GameRunning = true;
    const int32_t savedSlot = disposeSlotID;
    disposeSlotID = 123456;
    g_disposeCalls = 0;
    g_disposedSelves.clear();

    auto* method = new CScriptRef(0, VALUE_UNSET);
    method->m_builtIn = CountDispose;
    Root(method);
    QXObjectBase* doomed = NewStruct();
    Link(doomed, disposeSlotID, method);
    QXObjectBase* revived = NewStruct();
    Link(revived, disposeSlotID, method);
    CWeakRef* doomedWatch = Watch(doomed);
    CWeakRef* revivedWatch = Watch(revived);

    Collect(0);  // disposals abandon the cycle
    EXPECT_EQ(g_disposeCalls, 2);
    EXPECT_TRUE(Alive(doomedWatch));
    EXPECT_TRUE(doomed->m_flags & QXOBJ_DISPOSED);
    ASSERT_EQ(g_disposedSelves.size(), 2u);
    EXPECT_TRUE((g_disposedSelves[0] == doomed && g_disposedSelves[1] == revived) ||
                (g_disposedSelves[0] == revived && g_disposedSelves[1] == doomed));

    // One of them is reachable again: it loses its disposed mark and lives.
    Root(revived);
    Collect(0);
    EXPECT_EQ(g_disposeCalls, 2);
    EXPECT_FALSE(Alive(doomedWatch));
    EXPECT_TRUE(Alive(revivedWatch));
    EXPECT_FALSE(revived->m_flags & QXOBJ_DISPOSED);

    disposeSlotID = savedSlot;
    g_GameRunning = false;
}

TEST_F(CollectorTest, NextGenerationFollowsTheStatisticsOfTheLastCollection)
{
    struct Case {
        const char* name;
        int collected;
        int32_t marked, freed, baseMarked, baseFreed;
        float efficiency;
        int64_t cycleTime, youngerCycleTime;
        int next;
    };
    const Case cases[] = {
        {"small and quick", 1, 200, 0, 100, 0, 4096.0f, 500, 100, 0},
        {"heap grew more than twice", 1, 1000, 0, 400, 0, 4096.0f, 100, 100, 2},
        {"growth at the oldest automatic generation stays there", 3, 1000, 0, 400, 0, 4096.0f, 100, 100, 3},
        {"no reference efficiency yet", 0, 1000, 900, 1000, 900, 0.0f, 100, 100, 1},
        {"freed little compared with the reference", 0, 1000, 100, 1000, 100, 4.0f, 100, 100, 1},
        {"freed as well as the reference", 0, 1000, 900, 1000, 900, 1.0f, 100, 100, 0},
        {"twice slower than the generation below", 1, 1000, 900, 1000, 900, 1.0f, 1000, 400, 2},
        {"not much slower than the generation below", 1, 1000, 900, 1000, 900, 1.0f, 700, 400, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetGC();
        CGCGeneration& g = GCGens[c.collected];
        g.m_marked = c.marked;
        g.m_freed = c.freed;
        g.m_baseMarked = c.baseMarked;
        g.m_baseFreed = c.baseFreed;
        g.m_referenceEfficiency = c.efficiency;
        g.m_cycleTime = c.cycleTime;
        if (c.collected > 0) GCGens[c.collected - 1].m_cycleTime = c.youngerCycleTime;
        GenToCollect = LastGenCollected = c.collected;
        GC_ChooseNextGeneration();
        EXPECT_EQ(GenToCollect, c.next);
    }
}

// gc_collect's request runs a whole forced collection of generation 3 on
// the next frame, even with automatic collection off; a frame without it
// collects nothing.
TEST_F(CollectorTest, ForcedRequestCollectsWhileAutomaticCollectionIsOff)
{
    fDoGC = false;
    QXObjectBase* garbage = NewStruct();
    SetGeneration(garbage, 3);
    CWeakRef* watch = Watch(garbage);

    DoGenerationalGC(-1);
    EXPECT_FALSE(fDidGC);
    EXPECT_TRUE(Alive(watch));

    fForceSingleGC = true;
    GenToCollect = 3;
    GenToCollectHint = 2;
    DoGenerationalGC(-1);
    EXPECT_TRUE(fDidGC);
    EXPECT_EQ(LastGenCollected, 3);
    EXPECT_FALSE(fForceSingleGC);
    EXPECT_FALSE(Alive(watch));
}

TEST_F(CollectorTest, HintRaisesTheNextGenerationToOneAboveTheDroppedObject)
{
    QXObjectBase* holder = NewStruct();
    Root(holder);
    QXObjectBase* dropped = NewStruct();
    SetGeneration(dropped, 1);
    Link(holder, 1, dropped);
    CWeakRef* watch = Watch(dropped);
    Collect(0);
    GenToCollect = 0;
    GenToCollectHint = -1;

    Unlink(holder, 1);
    EXPECT_EQ(GenToCollectHint, 1);
    GC_opt_targetframeexectime = 1000000;
    DoGenerationalGC(-1);
    EXPECT_EQ(LastGenCollected, 2);
    EXPECT_FALSE(Alive(watch));
}

TEST_F(CollectorTest, CollectorThreadFreesWhileTheMainThreadReleasesStringsAndArrays)
{
    StartGCThread();
    ASSERT_NE(pGCThread, nullptr);
    UseMultithreadedGC = TargetMultithreadedGC = true;
    GC_opt_targetframeexectime = 1000000;

    RValue text = Str("shared with the collector thread");
    std::vector<CWeakRef*> watches;
    for (int i = 0; i < 50; ++i) {
        QXObjectBase* object = NewStruct();
        object->Add(1, text, 0);
        RefDynamicArrayOfRValue* array = StoreArray(object, 2, {text, Object(object), Num(i)});
        StoreArray(object, 3, {text});
        // An array in an array: both holders die in the same sweep.
        RValue inner;
        inner.kind = VALUE_ARRAY;
        inner.flags = 0;
        inner.pRefArray = object->InternalReadQXVar(3)->pRefArray;
        SET_RValue_Array(object->InternalReadQXVar(2), &inner, nullptr, 3);
        watches.push_back(Watch(object));
        watches.push_back(Watch(array->m_pHolder));
    }
    EXPECT_EQ(Refs(text), 1 + 50 * 3);

    // Sweep: everything goes to the thread; the next sweep takes the
    // releases back.
    for (int frame = 0; frame < 3; ++frame) {
        DoGenerationalGC(0);
        GenToCollect = 0;
        fDoGC = true;
        while (GCstate != GCSTATE_IDLE) DoGenerationalGC(-1);
    }
    for (CWeakRef* watch : watches) EXPECT_FALSE(Alive(watch));
    // A forced cycle waits for the thread's batch and takes it back.
    UseMultithreadedGC = TargetMultithreadedGC = true;
    Collect(0);
    GCDrainThread();
    EXPECT_EQ(Refs(text), 1);
    EXPECT_EQ(GCContextMain.decRefCount, 0);
    EXPECT_EQ(GCContextMain.deferredCount, 0);
}

TEST_F(CollectorTest, GlobalContainerKeepsMembersAndShrinksAsTheyLeave)
{
    std::vector<QXObjectBase*> members;
    std::vector<CWeakRef*> watches;
    for (int i = 0; i < 100; ++i) {
        members.push_back(NewStruct());
        AddGlobalObject(members.back());
        watches.push_back(Watch(members.back()));
    }
    GCObjectSet* set = pGCObjectContainer->m_pObjects;
    EXPECT_GE(set->GetCapacity(), 128);
    Collect(4);
    for (CWeakRef* watch : watches) EXPECT_TRUE(Alive(watch));

    for (QXObjectBase* member : members) {
        RemoveGlobalObject(member);
        EXPECT_GE(set->GetCapacity(), 8);
        EXPECT_GE(set->GetCapacity(), set->GetCount());
    }
    EXPECT_EQ(set->GetCapacity(), 8);
    Collect(4);
    for (CWeakRef* watch : watches) EXPECT_FALSE(Alive(watch));
}

TEST_F(CollectorTest, WeakReferencesLeaveOnlyTheirOwnTargetsList)
{
    QXObjectBase* target = NewStruct();
    Root(target);
    CWeakRef* first = Watch(target);
    CWeakRef* second = Watch(target);
    ASSERT_EQ(target->m_numWeakRefs, 2u);

    first->SetReference(nullptr);
    EXPECT_EQ(target->m_numWeakRefs, 1u);
    EXPECT_EQ(target->m_pWeakRefs[0], second);

    // The "ref" property reads the target, and undefined once it is gone.
    RValue* ref = second->FindValue("ref");
    ASSERT_NE(ref, nullptr);
    RValue read;
    SetUndefined(&read);
    GET_RValue_Property(&read, ref, second, ARRAY_INDEX_NO_INDEX);
    EXPECT_EQ(read.Kind(), uint32_t(VALUE_OBJECT));
    EXPECT_EQ(read.pObj, target);

    // Stored into the global object, the target is a root of generation 0:
    // the collection of generation 1 finds it gone.
    Unlink(pGlobal, kFirstSlot);
    Collect(1);
    EXPECT_FALSE(Alive(second));
    GET_RValue_Property(&read, ref, second, ARRAY_INDEX_NO_INDEX);
    EXPECT_EQ(read.Kind(), uint32_t(VALUE_UNDEFINED));
}

// The room a step keeps before its deadline grows while steps end late, but
// never takes more than a quarter of any step's budget, and goes back to
// nothing once steps end in time again.
TEST(CollectorStepReserve, StaysWithinAQuarterOfTheBudgetAndFadesWhenStepsEndInTime)
{
    GCStepReserve reserve;
    for (int i = 0; i < 1000; ++i) reserve.Record(true, 100);
    EXPECT_EQ(reserve.For(100), 25);
    EXPECT_EQ(reserve.For(40), 10);
    EXPECT_EQ(reserve.For(0), 0);
    // It fades slowly: one late step in two hundred keeps it steady.
    for (int i = 0; i < 199; ++i) reserve.Record(false, 100);
    reserve.Record(true, 100);
    EXPECT_GE(reserve.For(100), 24);
    for (int i = 0; i < 200; ++i) reserve.Record(false, 100);
    EXPECT_GT(reserve.For(100), 0);
    for (int i = 0; i < 500; ++i) reserve.Record(false, 100);
    EXPECT_EQ(reserve.For(100), 0);
}

TEST_F(CollectorTest, ObjectDeletedOutsideASweepLeavesTheRootSetsAndGreyList)
{
    QXObjectBase* old = NewStruct();
    SetGeneration(old, 3);
    Root(old);
    auto* young = new CWeakRef();
    Link(old, 1, young);
    ASSERT_TRUE(GCGens[0].m_pRoots->Contains(young));
    young->m_flags |= QXOBJ_QUEUED;
    GC_AppendRef(young, false, false);

    Unlink(old, 1);
    young->Free(false);
    for (const CGCGeneration& gen : GCGens) EXPECT_FALSE(gen.m_pRoots->Contains(young));
    EXPECT_EQ(pGCRefs[numGCRefs - 1].pointer, nullptr);
    numGCRefs = 0;
    Collect(4);
}

}  // namespace

// A step reports what it did: a forced collection of generation 0 over a
// rooted chain and unreachable pairs reads at least the chain, sweeps
// exactly the pairs with their variable cells, and its processor time fits
// within its wall-clock time.
TEST_F(CollectorTest, AStepReportsItsWorkOnBothClocks)
{
    constexpr int kKept = 300, kDropped = 200;
    QXObjectBase* last = NewStruct();
    Root(last);
    for (int i = 1; i < kKept; ++i) {
        QXObjectBase* next = NewStruct();
        Link(last, 1, next);
        last = next;
    }
    for (int i = 0; i < kDropped; i += 2) {
        QXObjectBase* a = NewStruct();
        QXObjectBase* b = NewStruct();
        Link(a, 1, b);
        Link(b, 1, a);
    }
    const int64_t steps = GClaststep.steps;
    Collect(0);
    EXPECT_EQ(GClaststep.steps, steps + 1);
    EXPECT_EQ(GClaststep.generation, 0);
    EXPECT_GE(GClaststep.visited, kKept);
    EXPECT_EQ(GClaststep.sweptObjects, kDropped);
    // Each freed struct had its record, one cell and a variable map.
    EXPECT_GT(GClaststep.sweptBytes, int64_t(kDropped) * int64_t(sizeof(QXObjectBase) + sizeof(RValue)));
    EXPECT_GE(GClaststep.processorMicros, 0);
    // The thread clock ticks coarser than the wall clock on some hosts.
    EXPECT_LE(GClaststep.processorMicros, GClaststep.wallMicros + 4000);
}
