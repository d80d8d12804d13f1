// Thousands of frames with automatic collection on and the collector thread
// running: each frame makes a ring of structs with arrays, strings and a
// self-referencing array, keeps it for a while and drops it. Live objects
// must level off, nothing still held may be freed, weak references must
// clear once their targets go, and "@@Dispose@@" must run once per object.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "CollectorFixture.h"
#include "core/RunGlobals.h"
#include "core/ScriptRef.h"
#include "core/SlotObjects.h"

namespace {

int g_soakDisposals = 0;

void CountSoakDispose(RValue&, CInstance*, CInstance*, int, RValue*) { ++g_soakDisposals; }

class CollectorSoak : public CollectorFixture {
protected:
    static constexpr int kFrames = 4000;
    static constexpr int kWindow = 64;        // structures alive at once
    static constexpr int kWatchedFrames = 600;  // frames whose structure is watched
    static constexpr int kRing = 8;

    void SetUp() override
    {
        CollectorFixture::SetUp();
        g_GameRunning = true;
        m_savedDisposeSlot = disposeSlotID;
        disposeSlotID = 987654;
        g_soakDisposals = 0;
    }
    void TearDown() override
    {
        disposeSlotID = m_savedDisposeSlot;
        g_GameRunning = false;
        CollectorFixture::TearDown();
    }

    // A ring of structs; the first holds an array with a string, a nested
    // array and itself; every fourth ring has a disposable member.
    QXObjectBase* MakeStructure(int frame, const RValue& text, CScriptRef* dispose)
    {
        QXObjectBase* ring[kRing];
        for (QXObjectBase*& member : ring) member = NewStruct();
        for (int i = 0; i < kRing; ++i) Link(ring[i], 1, ring[(i + 1) % kRing]);
        RValue number = Num(frame);
        ring[0]->Add(2, number, 0);
        RValue copy = text;
        ring[1]->Add(2, copy, 0);
        StoreArray(ring[2], 3, {Num(1)});
        RefDynamicArrayOfRValue* array = StoreArray(ring[0], 3, {text, Object(ring[3]), Num(frame)});
        RValue nested;
        nested.kind = VALUE_ARRAY;
        nested.flags = 0;
        nested.pRefArray = ring[2]->InternalReadQXVar(3)->pRefArray;
        SET_RValue_Array(ring[0]->InternalReadQXVar(3), &nested, nullptr, 3);
        RValue self = *ring[0]->InternalReadQXVar(3);
        SET_RValue_Array(ring[0]->InternalReadQXVar(3), &self, nullptr, 4);
        (void)array;
        if (frame % 4 == 0) {
            Link(ring[5], disposeSlotID, dispose);
            ++m_disposables;
        }
        return ring[0];
    }

    int32_t m_savedDisposeSlot = -1;
    int m_disposables = 0;
};

TEST_F(CollectorSoak, LiveObjectsLevelOffAndDroppedStructuresAreFreedOnce)
{
    StartGCThread();
    ASSERT_NE(pGCThread, nullptr);
    UseMultithreadedGC = TargetMultithreadedGC = true;
    // Steps are bounded by time; a budget well above a frame slice keeps a
    // machine busy with other work from starving the cycle.
    GC_opt_targetframeexectime = 1000;

    RValue text = Str("soak text");
    auto* dispose = new CScriptRef(0, VALUE_UNSET);
    dispose->m_builtIn = CountSoakDispose;
    Root(dispose);
    QXObjectBase* window = NewStruct();
    Root(window);

    std::vector<CWeakRef*> watched;  // watched[f]: the structure of frame f
    int32_t peakMiddle = 0, peakLate = 0;
    int completed = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        QXObjectBase* structure = MakeStructure(frame, text, dispose);
        Link(window, frame % kWindow, structure);
        if (frame < kWatchedFrames) {
            auto* ref = new CWeakRef();
            ref->SetReference(structure);
            structure->AddWeakReference(ref);
            AddGlobalObject(ref);
            watched.push_back(ref);
        }

        DoGenerationalGC(-1);
        if (fDidGC) ++completed;

        // Whatever the window still holds must be alive.
        for (int held = std::max(0, frame - kWindow + 1); held <= frame && held < kWatchedFrames; ++held)
            ASSERT_TRUE(Alive(watched[size_t(held)])) << "frame " << frame << " lost the structure of " << held;
        const int32_t used = slotObjects.m_used;
        if (frame >= kFrames / 3 && frame < 2 * kFrames / 3) peakMiddle = std::max(peakMiddle, used);
        if (frame >= 2 * kFrames / 3) peakLate = std::max(peakLate, used);
    }
    EXPECT_GT(completed, 10);
    // Live objects level off: steps are bounded by time, so how far the
    // collector trails the program depends on the machine's load; the peaks
    // only have to stay well below everything made (the table would hold all
    // 40,000 objects without the collector). Once it has caught up (two more
    // cycles with nothing new made) what is left is close to what the program
    // really holds. Those cycles are of generation 3: what the window dropped
    // long ago was promoted, and with nothing new made the choice rule keeps
    // to generation 0 (few marked, little time), which never reaches it.
    // They still run as the frames' slices do, bounded by time.
    const int32_t made = kFrames * (kRing + 2);
    const int32_t held = kWindow * (kRing + 2) + 2 * kWatchedFrames;
    EXPECT_LE(peakMiddle, made / 2) << "middle " << peakMiddle;
    EXPECT_LE(peakLate, made / 2) << "late " << peakLate;
    for (int done = 0, calls = 0; done < 2 && calls < 1000000; ++calls) {
        if (GCstate == GCSTATE_IDLE) GenToCollect = 3;
        DoGenerationalGC(-1);
        if (fDidGC && LastGenCollected == 3) ++done;
    }
    EXPECT_LE(slotObjects.m_used, 3 * held) << "after catching up " << slotObjects.m_used;

    // Structures dropped long ago are gone by now, with their weak references cleared.
    int cleared = 0;
    for (int f = 0; f < kWatchedFrames; ++f) cleared += Alive(watched[size_t(f)]) ? 0 : 1;
    EXPECT_GT(cleared, kWatchedFrames / 2);

    // Drop everything: full collections free it all, each disposal once.
    for (int slot = 0; slot < kWindow; ++slot) Unlink(window, slot);
    for (int pass = 0; pass < 4; ++pass) Collect(4);
    GCDrainThread();
    for (CWeakRef* ref : watched) EXPECT_FALSE(Alive(ref));
    EXPECT_EQ(g_soakDisposals, m_disposables);
    EXPECT_EQ(Refs(text), 1);
}

// A program that makes garbage faster than steps held to a game's frame
// budget reclaim it: every frame a thousand structs of four numbers in
// linked pairs, dropped at once. Young cycles must catch up, not trail
// further behind every frame with the live count climbing.
TEST_F(CollectorSoak, YoungCyclesKeepUpWithAProgramThatOutpacesTheirBudget)
{
    StartGCThread();
    ASSERT_NE(pGCThread, nullptr);
    UseMultithreadedGC = TargetMultithreadedGC = true;
    GC_opt_targetframeexectime = 100;
    constexpr int kBusyFrames = 300;
    constexpr int kPairsPerFrame = 500;
    int32_t peakLate = 0;
    for (int frame = 0; frame < kBusyFrames; ++frame) {
        for (int i = 0; i < kPairsPerFrame; ++i) {
            QXObjectBase* a = NewStruct();
            QXObjectBase* b = NewStruct();
            for (int v = 0; v < 4; ++v) {
                SetReal(a->InternalGetQXVar(kFirstSlot + v), v);
                SetReal(b->InternalGetQXVar(kFirstSlot + v), v);
            }
            Link(a, kFirstSlot + 4, b);
            Link(b, kFirstSlot + 4, a);
        }
        DoGenerationalGC(-1);
        if (frame >= 2 * kBusyFrames / 3) peakLate = std::max(peakLate, slotObjects.m_used);
    }
    const int32_t made = 2 * kBusyFrames * kPairsPerFrame;
    EXPECT_LE(peakLate, made / 10) << "live objects late in the run: " << peakLate;
}

}  // namespace
