// Young collections while an older cycle marks over many steps: what the
// program drops meanwhile is freed before the older cycle ends, and nothing
// that lives is freed, by either collection.
#include <algorithm>
#include <vector>

#include "CollectorFixture.h"
#include "core/SlotObjects.h"

namespace {

class CollectorYoungTest : public CollectorFixture {
protected:
    // An old generation: a rooted holder of kOld structs of generation 2,
    // and one holder that drops its member while the cycle runs.
    static constexpr int kOld = 2000;
    static constexpr int kGarbagePairs = 400;

    // Starts a cycle of generation 2 that takes many steps.
    static void StartOldCycle()
    {
        GC_opt_targetframeexectime = 1;
        GCrefchunksize = 1;
        GenToCollect = 2;
        GenToCollectHint = -1;
        DoGenerationalGC(-1);
    }
    static void Step() { DoGenerationalGC(-1); }

    // The old generation: a chain of kOld structs of generation 2 from a
    // holder rooted in the global object's slot `slot`.
    QXObjectBase* MakeOldChain(int& slot)
    {
        QXObjectBase* holder = NewStruct();
        SetGeneration(holder, 2);
        slot = Root(holder);
        QXObjectBase* previous = holder;
        for (int i = 0; i < kOld; ++i) {
            QXObjectBase* object = NewStruct();
            SetGeneration(object, 2);
            Link(previous, 1, object);
            previous = object;
        }
        return holder;
    }

    // Two structs that refer to each other and nothing else reaches; some
    // watched when asked.
    std::vector<CWeakRef*> MakeGarbage(int pairs, bool watch = false)
    {
        std::vector<CWeakRef*> watches;
        for (int i = 0; i < pairs; ++i) {
            QXObjectBase* a = NewStruct();
            QXObjectBase* b = NewStruct();
            Link(a, 1, b);
            Link(b, 1, a);
            if (watch && i % 40 == 0) watches.push_back(Watch(a));
        }
        return watches;
    }
};

TEST_F(CollectorYoungTest, YoungCollectionsInsideAnOldCycleFreeWhatIsDroppedAndKeepWhatLives)
{
    for (const bool threaded : {false, true}) {
        SCOPED_TRACE(threaded ? "collector thread" : "main thread");
        if (threaded) StartGCThread();
        UseMultithreadedGC = TargetMultithreadedGC = threaded;

        int holderSlot = -1;
        QXObjectBase* oldHolder = MakeOldChain(holderSlot);
        // Dropped by its old holder during the cycle, then reachable only
        // through a young object made during it, or through a young object
        // made before it.
        QXObjectBase* dropping = NewStruct();
        SetGeneration(dropping, 2);
        Root(dropping);
        QXObjectBase* keptByNew = NewStruct();
        QXObjectBase* keptByYoung = NewStruct();
        SetGeneration(keptByNew, 2);
        SetGeneration(keptByYoung, 2);
        Link(dropping, 1, keptByNew);
        Link(dropping, 2, keptByYoung);
        QXObjectBase* youngBefore = NewStruct();  // generation 0, made before the cycle
        Root(youngBefore);
        Link(youngBefore, 1, keptByYoung);

        StartOldCycle();
        ASSERT_EQ(GCstate, GCSTATE_MARKING);
        ASSERT_EQ(GCcollectinggen, 2);

        // Young objects stored into old ones (the barrier makes them roots
        // of generation 0), into a young one made before the cycle, into
        // each other and into a new array.
        QXObjectBase* inOld = NewStruct();
        Link(oldHolder, 2, inOld);
        QXObjectBase* inChain = NewStruct();
        Link(inOld, 1, inChain);
        QXObjectBase* inYoung = NewStruct();
        Link(youngBefore, 2, inYoung);
        QXObjectBase* inArray = NewStruct();
        StoreArray(oldHolder, 3, {Object(inArray), Num(1)});
        QXObjectBase* holdsOld = NewStruct();
        Link(holdsOld, 1, keptByNew);
        Link(oldHolder, 4, holdsOld);
        Unlink(dropping, 1);
        Unlink(dropping, 2);
        std::vector<CWeakRef*> alive;
        for (QXObjectBase* object : {inOld, inChain, inYoung, inArray, holdsOld, keptByNew, keptByYoung, youngBefore})
            alive.push_back(Watch(object));

        const std::vector<CWeakRef*> garbage = MakeGarbage(kGarbagePairs, true);
        const int32_t usedBefore = slotObjects.m_used;
        const int64_t youngBeforeSteps = GCyoung.collections;
        Step();
        // The old cycle still marks; the young collection inside it freed
        // every pair.
        ASSERT_EQ(GCstate, GCSTATE_MARKING);
        EXPECT_EQ(GCcollectinggen, 2);
        EXPECT_EQ(GCyoung.collections, youngBeforeSteps + 1);
        EXPECT_EQ(slotObjects.m_used, usedBefore - 2 * kGarbagePairs);
        for (const CWeakRef* watch : garbage) EXPECT_FALSE(Alive(watch));
        for (const CWeakRef* watch : alive) EXPECT_TRUE(Alive(watch));

        // More garbage each step until the old cycle ends: nothing that
        // lives goes, and while the old cycle marks the young garbage never
        // piles up.
        int steps = 0;
        int32_t mostUsed = 0;
        while (GCstate == GCSTATE_MARKING && steps < 100000) {
            MakeGarbage(200);
            const bool marking = !GC_CycleEnding() && !GC_ListingGarbage();
            Step();
            if (marking) mostUsed = std::max(mostUsed, slotObjects.m_used);
            ++steps;
        }
        EXPECT_EQ(GCstate, GCSTATE_IDLE);
        EXPECT_LT(mostUsed, usedBefore + 2 * 2 * 200);
        for (const CWeakRef* watch : alive) EXPECT_TRUE(Alive(watch));
        int chain = 0;
        for (QXObjectBase* o = oldHolder; o->InternalReadQXVar(1); o = o->InternalReadQXVar(1)->pObj) ++chain;
        EXPECT_EQ(chain, kOld);

        // What the old cycle kept and the program then drops goes with the
        // next complete collection.
        Unlink(pGlobal, holderSlot);
        Unlink(youngBefore, 1);
        Unlink(youngBefore, 2);
        Collect(4);
        for (int i = 0; i < 7; ++i) EXPECT_FALSE(Alive(alive[i])) << i;
        EXPECT_TRUE(Alive(alive[7]));
        GCDrainThread();
        GCrefchunksize = 32;
    }
}

// A game with a large old generation keeps making short-lived structs: the
// live count stays near the old generation's size while old cycles run.
TEST_F(CollectorYoungTest, LiveCountStaysBoundedWhileOldCyclesRun)
{
    struct Case {
        bool youngDuringOld;
        bool bounded;
    };
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.youngDuringOld ? "young collections inside old cycles" : "none");
        GCYoungDuringOld = c.youngDuringOld;
        int rooted = -1;
        MakeOldChain(rooted);
        const int32_t live = slotObjects.m_used;
        StartOldCycle();
        int32_t most = 0;
        int marking = 0;  // steps taken while the old cycle still marked
        for (int step = 0; step < 50 && GCstate == GCSTATE_MARKING; ++step, ++marking) {
            MakeGarbage(300);
            Step();
            most = std::max(most, slotObjects.m_used);
        }
        // Each step makes 600 objects. Without young collections all of them
        // live until the old cycle ends; with them, the count stays within a
        // few steps' worth however long the cycle marks (a step cut short by
        // a busy machine may leave one step's garbage to the next).
        if (c.bounded) {
            EXPECT_LT(most, live + 10 * 600) << most - live << " after " << marking << " steps";
        } else {
            EXPECT_GE(most, live + (marking - 1) * 600) << most - live << " after " << marking << " steps";
        }
        EXPECT_GE(marking, 20) << "the old cycle must mark over many steps for the counts to mean anything";
        GCYoungDuringOld = true;
        Unlink(pGlobal, rooted);
        GCrefchunksize = 32;
        Collect(4);
        Collect(4);
    }
}

// A young array of 200,000 structs, stored into an old object while an old
// cycle marks: a young collection that marked all of it would hold one step
// for the whole array, every step until the old cycle ends. It stops within
// a bound of work instead, frees nothing and leaves no object listed; later
// tries back off; everything the array holds lives, and what the program
// dropped meanwhile goes with the next complete collection.
TEST_F(CollectorYoungTest, HugeYoungArrayHoldsNoStepForItsLength)
{
    constexpr int kHuge = 200000;
    // Work one step may do: the old cycle's marking at a budget of 1 us, and
    // a young collection's least work before its clock may stop it plus one
    // stretch of its clock, with room to spare; the array alone is 200,000.
    constexpr int64_t kMostVisitedPerStep = 8192;
    int holderSlot = -1;
    QXObjectBase* oldHolder = MakeOldChain(holderSlot);
    StartOldCycle();
    ASSERT_EQ(GCstate, GCSTATE_MARKING);

    RValue array = OfKind(VALUE_ARRAY);
    array.pRefArray = ARRAY_RefAlloc();
    std::vector<CWeakRef*> members;
    for (int i = 0; i < kHuge; ++i) {
        QXObjectBase* member = NewStruct();
        RValue element = Object(member);
        SET_RValue_Array(&array, &element, nullptr, i);
        if (i % 20000 == 7) members.push_back(Watch(member));
    }
    oldHolder->Add(2, array, 0);
    RELEASE_RValue(&array);
    const std::vector<CWeakRef*> garbage = MakeGarbage(400, true);

    const GCYoungFigures before = GCyoung;
    const int32_t usedBefore = slotObjects.m_used;
    Step();
    ASSERT_EQ(GCstate, GCSTATE_MARKING);
    EXPECT_EQ(GCyoung.givenUp, before.givenUp + 1);
    EXPECT_EQ(GCyoung.collections, before.collections);
    EXPECT_LT(GClaststep.visited, kMostVisitedPerStep);
    EXPECT_EQ(slotObjects.m_used, usedBefore);
    int listed = 0;
    for (int32_t slot = 0; slot < slotObjects.m_capacity; ++slot)
        if (slotObjects.m_pEntries[slot] && (slotObjects.m_pEntries[slot]->m_flags & QXOBJ_YOUNG_SEEN)) ++listed;
    EXPECT_EQ(listed, 0) << "a collection given up leaves objects listed for the next";

    // Steps with a young collection's worth of garbage each: none reads the
    // whole array, and the tries back off (64 chances: 6 tries at 1, 2, 4 ...).
    int64_t mostVisited = 0;
    for (int step = 0; step < 64; ++step) {
        MakeGarbage(130);
        Step();
        mostVisited = std::max(mostVisited, GClaststep.visited);
    }
    EXPECT_LT(mostVisited, kMostVisitedPerStep);
    EXPECT_LE(GCyoung.givenUp - before.givenUp, 8);
    for (const CWeakRef* watch : members) EXPECT_TRUE(Alive(watch));

    Collect(4);
    for (const CWeakRef* watch : garbage) EXPECT_FALSE(Alive(watch));
    for (const CWeakRef* watch : members) EXPECT_TRUE(Alive(watch));
    Unlink(pGlobal, holderSlot);
    Collect(4);
    for (const CWeakRef* watch : members) EXPECT_FALSE(Alive(watch));
    GCrefchunksize = 32;
}

}  // namespace

// What a young collection inside an old cycle finds alive moves up to
// generation 1, so that later young collections do not read it again. What
// it holds lives on, also what the program stores into it afterwards (the
// barrier makes that a root of generation 0); what the program drops from it
// goes with the next collection of its generation.
TEST_F(CollectorYoungTest, SurvivorsMoveUpAndWhatTheyHoldLives)
{
    // Short enough that a young collection at a budget of 1 us reads all of
    // it before its clock may stop it.
    constexpr int kChain = 40;
    int holderSlot = -1;
    MakeOldChain(holderSlot);
    QXObjectBase* keeper = NewStruct();
    Root(keeper);
    std::vector<QXObjectBase*> chain;
    QXObjectBase* previous = keeper;
    for (int i = 0; i < kChain; ++i) {
        chain.push_back(NewStruct());
        Link(previous, 1, chain.back());
        previous = chain.back();
    }
    std::vector<CWeakRef*> chainWatches;
    for (QXObjectBase* object : chain) chainWatches.push_back(Watch(object));
    StartOldCycle();
    ASSERT_EQ(GCstate, GCSTATE_MARKING);

    const GCYoungFigures before = GCyoung;
    const std::vector<CWeakRef*> garbage = MakeGarbage(200, true);
    Step();
    ASSERT_EQ(GCstate, GCSTATE_MARKING);
    ASSERT_EQ(GCyoung.collections, before.collections + 1) << GCyoung.givenUp - before.givenUp << " given up";
    EXPECT_GE(GCyoung.promoted - before.promoted, kChain + 1);
    EXPECT_EQ(keeper->m_gen, 1);
    for (QXObjectBase* object : chain) EXPECT_EQ(object->m_gen, 1);
    for (const CWeakRef* watch : garbage) EXPECT_FALSE(Alive(watch));

    // A young struct stored into the middle of the moved-up chain, and the
    // chain cut behind it: a young collection keeps the new one, and frees
    // nothing of the cut part (older than what it collects).
    QXObjectBase* stored = NewStruct();
    const CWeakRef* storedWatch = Watch(stored);
    Link(chain[kChain / 2], 2, stored);
    EXPECT_TRUE(GCGens[0].m_pRoots->Contains(stored));
    Unlink(chain[kChain / 2], 1);
    MakeGarbage(200);
    Step();
    ASSERT_EQ(GCyoung.collections, before.collections + 2);
    EXPECT_TRUE(Alive(storedWatch));
    for (const CWeakRef* watch : chainWatches) EXPECT_TRUE(Alive(watch));

    // The old cycle ends; the next complete collection frees the cut part
    // and keeps the rest.
    while (GCstate == GCSTATE_MARKING) {
        MakeGarbage(100);
        Step();
    }
    Collect(4);
    for (int i = 0; i < kChain; ++i) EXPECT_EQ(Alive(chainWatches[size_t(i)]), i <= kChain / 2) << i;
    EXPECT_TRUE(Alive(storedWatch));
    Unlink(pGlobal, holderSlot);
    GCrefchunksize = 32;
}

// Many young objects reachable from the young generation's roots while an
// old cycle marks: a chain behind one rooted struct, or many young structs
// each stored into an old one (each a root of generation 0, as what a game
// stores into old objects over many frames), more than one try's share at a
// budget of 1 us, so that every try stops at its time. A try given up keeps
// what it read whole (moved up) and makes the rest of what those hold roots
// of generation 0, so that later tries go on from there: a young collection
// completes within a few tries and frees what the program dropped
// meanwhile, and everything held lives. (Tries that kept nothing would stop
// at the same place every time and free nothing until the old cycle ended.)
TEST_F(CollectorYoungTest, YoungGenerationLargerThanATryIsCollectedOverTries)
{
    // Three tries' least work and more; a try does at least 512.
    constexpr int kYoung = 1500;
    for (const bool manyRoots : {false, true}) {
        SCOPED_TRACE(manyRoots ? "many roots" : "a chain behind one root");
        int holderSlots[2] = {-1, -1};
        MakeOldChain(holderSlots[0]);
        MakeOldChain(holderSlots[1]);  // an old cycle long enough for the tries' back-off
        StartOldCycle();
        ASSERT_EQ(GCstate, GCSTATE_MARKING);

        QXObjectBase* keeper = NewStruct();
        if (manyRoots) SetGeneration(keeper, 2);
        const int keeperSlot = Root(keeper);
        std::vector<QXObjectBase*> held;
        for (int i = 0; i < kYoung; ++i) {
            QXObjectBase* object = NewStruct();
            Link(manyRoots ? keeper : held.empty() ? keeper : held.back(), manyRoots ? 10 + i : 1, object);
            held.push_back(object);
        }
        if (manyRoots) {
            EXPECT_TRUE(GCGens[0].m_pRoots->Contains(held.front()));
            EXPECT_TRUE(GCGens[0].m_pRoots->Contains(held.back()));
        }
        std::vector<CWeakRef*> heldWatches;
        for (size_t i = 49; i < held.size(); i += 50) heldWatches.push_back(Watch(held[i]));

        const GCYoungFigures before = GCyoung;
        std::vector<CWeakRef*> dropped;
        int steps = 0;
        while (GCstate == GCSTATE_MARKING && !GC_CycleEnding() && !GC_ListingGarbage() &&
               GCyoung.collections == before.collections && steps < 1000) {
            const std::vector<CWeakRef*> watches = MakeGarbage(150, true);  // more than a young collection waits for
            dropped.insert(dropped.end(), watches.begin(), watches.end());
            Step();
            ++steps;
        }
        ASSERT_EQ(GCyoung.collections, before.collections + 1)
            << "no young collection completed in " << steps << " steps; " << GCyoung.givenUp - before.givenUp << " given up";
        EXPECT_GE(GCyoung.givenUp - before.givenUp, 2);
        EXPECT_GE(GCyoung.promoted - before.promoted, kYoung);
        for (const CWeakRef* watch : dropped) EXPECT_FALSE(Alive(watch));
        for (const CWeakRef* watch : heldWatches) EXPECT_TRUE(Alive(watch));
        int moved = 0;
        for (const QXObjectBase* object : held) moved += object->m_gen == 1;
        EXPECT_EQ(moved, kYoung);

        // Later young collections read none of it again; everything goes once
        // the program lets go of it.
        while (GCstate == GCSTATE_MARKING) {
            MakeGarbage(100);
            Step();
        }
        for (const CWeakRef* watch : heldWatches) EXPECT_TRUE(Alive(watch));
        Unlink(pGlobal, keeperSlot);
        for (const int slot : holderSlots) Unlink(pGlobal, slot);
        Collect(4);
        Collect(4);
        for (const CWeakRef* watch : heldWatches) EXPECT_FALSE(Alive(watch));
        GCrefchunksize = 32;
    }
}
