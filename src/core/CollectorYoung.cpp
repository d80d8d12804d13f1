// Young collections inside an older cycle. A cycle of generation 2 or above
// over a large heap marks for hundreds of frames; objects made meanwhile are
// born in it and it never frees them, so without these a program that keeps
// much long-lived data and makes short-lived objects every frame would pile
// them up until the older cycle ends, and pay for that in memory it has not
// touched before on every allocation.
//
// Each step of such a cycle first collects generation 0 whole, from its root
// set and the dynamic roots, as a cycle of generation 0 would. The older
// cycle's marks are mark stamps, queued flags and its own bitmap; this
// collection keeps its own: objects are listed once through
// QXOBJ_YOUNG_SEEN on a list of its own, and marked in a bitmap of its own.
// Nothing the program does runs in between, so no barrier is needed for it.
// An object the older cycle has queued stays (its list points to it), and so
// does one whose disposal may still have to run; the rest of what is
// unreachable is freed as a sweep frees it. What it reached moves up to
// generation 1, so each young object is read by one such collection at most
// while it lives. A collection given up at its time still moves up what it
// read whole, and the young objects those hold become roots of generation 0
// (as the barrier makes them): the next try starts where this one stopped,
// so a young generation larger than one step's share is collected over a
// few tries instead of never.
#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

#include "core/CollectorState.h"
#include "core/GCRootSet.h"
#include "core/HashMap.h"
#include "core/MemoryManager.h"
#include "core/ObjectBase.h"
#include "core/ObjectServices.h"
#include "core/RValue.h"
#include "core/SlotObjects.h"
#include "core/Thread.h"
#include "core/VariableSlots.h"

bool GCyoungmarking = false;
bool GCyoungstopped = false;
bool GCYoungDuringOld = true;
GCYoungFigures GCyoung;

namespace {

// A young collection takes at most what is left of its share of the step
// once it has visited kYoungLeastWork objects (a small young generation is
// collected however small the budget). Its marking cannot go on in a later
// step (nothing guards its marks while the program runs), so past that it
// is given up: it frees nothing and keeps what it read whole (see above).
// While tries keep little of their work, the next ones wait for 1, 2, 4 ...
// chances, so that a young generation no try can get through (a huge young
// array) costs a step's share now and then, not every step.
constexpr int64_t kYoungLeastWork = 512;
GCStepClock g_youngClock{-1, 0};
int64_t g_youngWork = 0;
int32_t g_youngSkip = 0;  // chances to let pass before the next try
int32_t g_youngBackOff = 1;

// Objects read by the young marking; stops it when over its time.
inline void YoungWork(int32_t done)
{
    g_youngWork += done;
    if (g_youngClock.Over(done) && g_youngWork >= kYoungLeastWork) GCyoungstopped = true;
}

struct YoungListEntry {
    QXObjectBase* object;
    int32_t listedBy;  // the entry whose visit listed it; -1: listed as a root
    bool force;
};
// The entry being visited (-1 while the roots are listed).
int32_t g_youngVisiting = -1;

// Storage kept from one collection to the next, so that a collection
// allocates only when it meets more objects than any before it.
YoungListEntry* g_youngList = nullptr;
int32_t g_youngCount = 0;
int32_t g_youngCapacity = 0;
uint32_t* g_youngMap = nullptr;
int32_t g_youngMapWords = 0;
QXObjectBase** g_youngGarbage = nullptr;
int32_t g_youngGarbageCount = 0;
int32_t g_youngGarbageCapacity = 0;
// slotObjects.m_allocated at the last young collection.
int64_t g_lastYoungAt = 0;

template <typename T>
void GrowYoungList(T*& block, int32_t& capacity, int32_t least)
{
    int32_t grown = capacity ? capacity : 64;
    while (grown < least) grown *= 2;
    if (grown == capacity) return;
    block = static_cast<T*>(MemoryManager::ReAlloc(block, sizeof(T) * uint64_t(grown), __FILE__, __LINE__, false));
    capacity = grown;
}

void AppendYoungGarbage(QXObjectBase* object)
{
    if (g_youngGarbageCount == g_youngGarbageCapacity) GrowYoungList(g_youngGarbage, g_youngGarbageCapacity, g_youngGarbageCount + 1);
    g_youngGarbage[g_youngGarbageCount++] = object;
}

// The bitmap covers the table and lasts for the older cycle: the bits of
// what a young collection reached stay set, so that the next ones pass the
// survivors it moved up without reading them. A bit left on a slot that a
// new object takes later keeps that object until the older cycle ends,
// which then collects it. The words set since the bitmap was last cleared
// lie between g_youngDirtyLo and g_youngDirtyHi.
int32_t g_youngDirtyLo = INT32_MAX;
int32_t g_youngDirtyHi = -1;
uint32_t g_youngMapCycle = 0;  // the older cycle the bits belong to

void PrepareYoungMap()
{
    const int32_t words = (slotObjects.m_capacity + 31) / 32;
    if (words > g_youngMapWords) {
        g_youngMap = static_cast<uint32_t*>(MemoryManager::ReAlloc(g_youngMap, sizeof(uint32_t) * uint64_t(words), __FILE__, __LINE__, false));
        std::memset(g_youngMap + g_youngMapWords, 0, sizeof(uint32_t) * size_t(words - g_youngMapWords));
        g_youngMapWords = words;
    }
    if (g_youngMapCycle == QXObjectBase::ms_currentCounter) return;
    g_youngMapCycle = QXObjectBase::ms_currentCounter;
    if (g_youngDirtyHi >= g_youngDirtyLo)
        std::memset(g_youngMap + g_youngDirtyLo, 0, sizeof(uint32_t) * size_t(g_youngDirtyHi - g_youngDirtyLo + 1));
    g_youngDirtyLo = INT32_MAX;
    g_youngDirtyHi = -1;
}

// A disposal may have to run for the object before it goes: the cycles that
// call disposals free it.
bool YoungMayNeedDisposal(QXObjectBase* object)
{
    if (g_GCShuttingDown || !g_ObjectServices.callMethod) return false;
    if (disposeSlotID < 0) disposeSlotID = Code_Variable_Find_Slot_From_Local_Name("@@Dispose@@");
    if (disposeSlotID < 0) return false;
    const RValue* dispose = object->GetDispose();
    return dispose && dispose->Kind() != VALUE_UNSET;
}

// Marks what generation 0's roots reach; false when it was given up.
bool MarkYoung(int64_t deadline)
{
    CGCGeneration& young = GCGens[0];
    const int32_t savedMaxGen = MaxGen;
    MaxGen = 0;
    GCyoungmarking = true;
    GCyoungstopped = false;
    g_youngWork = 0;
    g_youngClock = GCStepClock{deadline, Timing_Time()};
    g_youngVisiting = -1;
    // Each root is read with what it reaches before the next is listed, so
    // that a collection given up while there are more roots than its share
    // still reads some whole. The entries before readWhole listed every
    // young object they refer to (an array's elements stop with the clock:
    // the entry being read when it stopped may not have).
    int32_t next = 0;
    int32_t readWhole = 0;
    const auto readListed = [&next, &readWhole] {
        // The list grows while it is walked.
        for (; next < g_youngCount && !GCyoungstopped; ++next) {
            const YoungListEntry ref = g_youngList[next];
            IgnoreGen = ref.force;
            g_youngVisiting = next;
            ref.object->Mark4GC(g_youngMap, slotObjects.m_capacity);
            if (!GCyoungstopped) readWhole = next + 1;
            ++GClaststep.visited;
            YoungWork(1);
        }
        g_youngVisiting = -1;
    };
    for (auto& element : *young.m_pRoots) {
        if (GCyoungstopped) break;
        GC_YoungAppend(element.k, true);
        readListed();
    }
    GC_ListDynamicRoots(young);
    for (int32_t i = 0; i < young.m_dynamicRootCount && !GCyoungstopped; ++i) {
        if (young.m_pDynamicRoots[i]) GC_YoungAppend(young.m_pDynamicRoots[i], true);
        readListed();
    }
    readListed();
    IgnoreGen = false;
    GCyoungmarking = false;
    MaxGen = savedMaxGen;
    const bool done = !GCyoungstopped;
    // What a whole marking reached of generation 0 moves up to generation
    // 1, so that the next young collections do not read it again (they
    // reach only what is made or stored after them, through the barrier).
    // Every young object it refers to was reached too and moves with it;
    // the older cycle still covers generation 1. A marking given up leaves
    // no bit of its own (what it reached may be dropped before the next);
    // what it read whole moves up all the same, and each young object that
    // was listed, not read, and may be held by one of those (listed by one,
    // or as a root, before the first entry not read whole) becomes a root
    // of generation 0, as the barrier would make it once its holder is
    // older: every young object a promoted one refers to was listed by it
    // or before it.
    for (int32_t i = 0; i < g_youngCount; ++i) {
        const YoungListEntry& entry = g_youngList[i];
        QXObjectBase* object = entry.object;
        object->m_flags &= ~QXOBJ_YOUNG_SEEN;
        const int32_t slot = object->m_slot;
        if (slot < 0 || slot >= g_youngMapWords * 32) continue;
        if (!done) {
            g_youngMap[slot >> 5] &= ~(1u << (slot & 31));
            if (object->m_gen != 0 || readWhole == 0) continue;
            if (i < readWhole) {
                GC_PromoteObject(object);
                GCGens[1].UpdateRange(slot);
                ++GCyoung.promoted;
            } else if (entry.listedBy < readWhole) {
                object->m_flags |= QXOBJ_ROOT;
                GCGens[0].InsertRoot(object);
            }
            continue;
        }
        g_youngDirtyLo = std::min(g_youngDirtyLo, slot >> 5);
        g_youngDirtyHi = std::max(g_youngDirtyHi, slot >> 5);
        if (object->m_gen != 0) continue;
        GC_PromoteObject(object);
        GCGens[1].UpdateRange(slot);
        ++GCyoung.promoted;
    }
    g_youngCount = 0;
    GCyoungstopped = false;
    return done;
}

// Unmarked objects of generation 0 in its slot range that may go now.
void ListYoungGarbage(int32_t lo, int32_t hi)
{
    g_youngGarbageCount = 0;
    for (int32_t base = lo & ~31; base <= hi; base += 32) {
        uint32_t inRange = ~0u;
        if (base < lo) inRange &= ~0u << (lo - base);
        if (hi - base < 31) inRange &= (2u << (hi - base)) - 1u;
        const int32_t word = base >> 5;
        for (uint32_t unmarked = slotObjects.m_pAllocBits[word] & inRange & ~g_youngMap[word]; unmarked;
             unmarked &= unmarked - 1) {
            QXObjectBase* object = slotObjects.m_pEntries[base + std::countr_zero(unmarked)];
            if (object->m_gen != 0 || (object->m_flags & QXOBJ_QUEUED) || YoungMayNeedDisposal(object)) continue;
            AppendYoungGarbage(object);
        }
    }
}

}  // namespace

void GC_YoungAppend(QXObjectBase* object, bool force)
{
    YoungWork(1);
    if (object->m_flags & QXOBJ_YOUNG_SEEN) return;
    if (!force && object->m_gen > MaxGen) return;
    object->m_flags |= QXOBJ_YOUNG_SEEN;
    if (g_youngCount == g_youngCapacity) GrowYoungList(g_youngList, g_youngCapacity, g_youngCount + 1);
    g_youngList[g_youngCount++] = YoungListEntry{object, g_youngVisiting, force};
}

void GC_YoungNewCycle()
{
    g_youngSkip = 0;
    g_youngBackOff = 1;
}

bool GC_CollectYoungDuringCycle(int64_t deadline)
{
    if (!GCYoungDuringOld || !fGarbageCollection || GCstate != GCSTATE_MARKING || GCcollectinggen < 2) return false;
    // The older cycle's end lists, sweeps and moves objects by their slots.
    if (GC_CycleEnding() || GC_ListingGarbage()) return false;
    if (slotObjects.m_allocated - g_lastYoungAt < GC_YOUNG_EVERY) return false;
    const CGCGeneration& young = GCGens[0];
    const int32_t lo = std::max(young.m_slotMin, 0);
    const int32_t hi = std::min(young.m_slotMax, slotObjects.m_capacity - 1);
    if (hi < lo) return false;
    if (g_youngSkip > 0) {
        --g_youngSkip;
        return false;
    }
    // The thread's last batch comes back before a new one is built; while
    // the thread is still freeing it, this collection frees on the main
    // thread rather than wait, or leave its garbage to the next step (on a
    // busy machine the thread may not run for many steps).
    std::optional<GCStepPartTimer> part(std::in_place, GCPART_YOUNG);
    bool threaded = UseMultithreadedGC && pGCThread;
    if (threaded && !GCThreadIdle()) {
        pGCThread->WakeUp();
        threaded = false;
    } else if (threaded) {
        ResetObjectGCList();
    }
    g_lastYoungAt = slotObjects.m_allocated;

    PrepareYoungMap();
    // (Objects may mark others' bits in the range without listing them.)
    g_youngDirtyLo = std::min(g_youngDirtyLo, lo >> 5);
    g_youngDirtyHi = std::max(g_youngDirtyHi, hi >> 5);
    const int64_t promotedBefore = GCyoung.promoted;
    if (!MarkYoung(deadline)) {
        // What the thread freed was taken back above; nothing new is handed over.
        ++GCyoung.givenUp;
        g_youngSkip = g_youngBackOff;
        // A try that kept a good part of its work made way for the next,
        // which comes as soon; one that kept little (an array longer than
        // a try holds it back) waits twice as long.
        if (GCyoung.promoted - promotedBefore < kYoungLeastWork / 8) g_youngBackOff = std::min(g_youngBackOff * 2, 1 << 16);
        return false;
    }
    g_youngBackOff = 1;
    part.emplace(GCPART_LIST);
    ListYoungGarbage(lo, hi);
    part.emplace(GCPART_SWEEP);
    // The listing read each object; what freeing it reads besides (its
    // variable map's size) is asked for a few objects ahead.
    constexpr int32_t kSweepAhead = 8;
    for (int32_t i = g_youngGarbageCount - 1; i >= 0; --i) {
        if (i >= kSweepAhead) GC_Prefetch(g_youngGarbage[i - kSweepAhead]->m_pVars);
        GC_FreeUnreachable(g_youngGarbage[i], threaded);
    }
    GC_SweepReleasesDone();
    if (threaded) GC_HandOverBatch();
    part.reset();
    if (!threaded) ++GCyoung.onMainThread;
    ++GCyoung.collections;
    GCyoung.freed += g_youngGarbageCount;
    g_youngGarbageCount = 0;
    return true;
}
