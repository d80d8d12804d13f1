// The end of a collection cycle: the unmarked objects of the collected
// generations are disposed of or freed (on the collector thread when it
// runs), the survivors move up a generation and are packed towards the low
// end of the object table, and the generation's statistics are updated.
#include <algorithm>
#include <bit>
#include <thread>
#include <typeinfo>

#include "core/CollectorState.h"
#include "core/CollectorWarm.h"
#include "core/GCArrayThing.h"
#include "core/GCObjectContainer.h"
#include "core/GCRootSet.h"
#include "core/HashMap.h"
#include "core/MemoryManager.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "core/SlotObjects.h"
#include "core/Thread.h"
#include "core/Timing.h"
#include "core/ObjectServices.h"
#include "core/VariableSlots.h"

bool GCpackingPromotes = false;

namespace {

QXObjectBase** g_preSweep = nullptr;
int32_t g_preSweepCount = 0;
int32_t g_preSweepCapacity = 0;
int32_t g_firstUnmarked = -1;
// Array holders freed on the main thread wait here until every release of
// the sweep is done: other swept objects may still release their records.
GCContext g_sweepContext;

void AppendPreSweep(QXObjectBase* object)
{
    if (g_preSweepCount == g_preSweepCapacity) {
        g_preSweepCapacity = g_preSweepCapacity ? g_preSweepCapacity * 2 : 64;
        g_preSweep = static_cast<QXObjectBase**>(MemoryManager::ReAlloc(
            g_preSweep, sizeof(QXObjectBase*) * uint64_t(g_preSweepCapacity), __FILE__, __LINE__, false));
    }
    g_preSweep[g_preSweepCount++] = object;
}

void AppendObjectToGC(QXObjectBase* object)
{
    if (ObjectsToGCSize == ObjectsToGCCapacity) {
        ObjectsToGCCapacity = ObjectsToGCCapacity ? ObjectsToGCCapacity * 2 : 1;
        pObjectsToGC = static_cast<QXObjectBase**>(MemoryManager::ReAlloc(
            pObjectsToGC, sizeof(QXObjectBase*) * uint64_t(ObjectsToGCCapacity), __FILE__, __LINE__, false));
    }
    pObjectsToGC[ObjectsToGCSize++] = object;
}

// Freeing these touches only the object's own memory, the memory manager
// and the context, so it may run on the collector thread. Instances and the
// objects of other subsystems leave lists and tables that only the main
// thread may touch.
bool FreeableOnThread(const QXObjectBase* object)
{
    switch (object->m_kind) {
    case OBJECT_KIND_STRUCT:
    case OBJECT_KIND_ACCESSOR:
    case OBJECT_KIND_PROPERTY:
        return typeid(*object) == typeid(QXObjectBase);
    case OBJECT_KIND_SCRIPTREF:
    case OBJECT_KIND_ARRAY:
    case OBJECT_KIND_WEAKREF:
        return true;
    case OBJECT_KIND_CONTAINER:
        return typeid(*object) == typeid(GCObjectContainer);
    default:
        return false;
    }
}

int RemoveRoots(QXObjectBase* object)
{
    int removals = 0;
    if (object->m_flags & QXOBJ_MULTIGEN_ROOT) {
        for (int g = 0; g <= std::min(object->m_gen, GC_GENERATION_COUNT - 1); ++g) {
            GCGens[g].RemoveRoot(object);
            ++removals;
        }
    } else {
        GCGens[object->m_gen].RemoveRoot(object);
        ++removals;
    }
    object->m_flags &= ~(QXOBJ_ROOT | QXOBJ_MULTIGEN_ROOT);
    return removals;
}

// The cycle's end, spread over steps like the marking: what is being swept
// and compacted, and where each stopped.
// Filter: the pre-sweep list is being built; Dispose: its objects are
// being checked for a "@@Dispose@@" method. Marking goes on during both
// (what a disposal or a weak reference brings back is marked before
// anything is swept); it does not during the sweep and the compaction.
enum class EndPhase { None, Filter, Dispose, Sweep, Compact };
struct CycleEnd {
    EndPhase phase = EndPhase::None;
    int N = 0;
    int frame = 0;
    int32_t rootAge = 0;
    bool force = false;
    bool threaded = false;
    int32_t filterNext = 0;  // the first slot of the next bitmap word to look at
    int32_t disposeNext = 0;
    bool disposed = false;
    int32_t sweepNext = -1;  // pre-sweep entries are swept from the last down to 0
    bool compacting = false;
    int64_t compactNext = 0, compactDest = -1, compactHi = -1;
    // Where the listing for the collector thread's read-ahead goes on: the
    // next pre-sweep entry (downwards) or table slot (upwards) not listed.
    EndPhase warmPhase = EndPhase::None;
    int64_t warmNext = 0;
};
CycleEnd g_end;

bool Marked(const QXObjectBase* object) { return object->m_markStamp >= QXObjectBase::ms_currentCounter; }

// Work between the first two looks at the clock: an object swept or packed
// counts one, a free slot the packing passes kCompactSlotShare of one (it
// reads a bit, not the object).
constexpr int32_t kSweepCheckEvery = 32;
constexpr int32_t kCompactSlotShare = 16;
// Objects asked for ahead of the one swept or moved.
constexpr int32_t kSweepPrefetchAhead = 8;

// Unmarked occupied slots of the sweep range, a bitmap word at a time, until
// the deadline; true when the range is done (deadline -1: no limit). Between
// two parts the program runs on: objects made meanwhile are born in this
// cycle (never swept), objects it frees leave the list
// (GC_ForgetSweptObject), and objects it brings back through weak
// references are marked before the sweep, which skips them.
bool FilterPart(int64_t deadline)
{
    GCStepClock clock{deadline, Timing_Time(), kSweepCheckEvery * kCompactSlotShare};
    for (int32_t base = g_end.filterNext; base < GCrangeend; base += 32) {
        if (clock.Over(1)) {
            g_end.filterNext = base;
            return false;
        }
        const int32_t word = base >> 5;
        uint32_t inRange = ~0u;
        if (base < GCrangestart) inRange &= ~0u << (GCrangestart - base);
        if (GCrangeend - base < 32) inRange &= (1u << (GCrangeend - base)) - 1u;
        const uint32_t alloc = slotObjects.m_pAllocBits[word] & inRange;
        const uint32_t marked = word < GCMapSize ? pGCMap[word] & alloc : 0u;
        for (uint32_t unmarked = alloc & ~marked; unmarked; unmarked &= unmarked - 1) {
            AppendPreSweep(slotObjects.m_pEntries[base + std::countr_zero(unmarked)]);
            clock.work += kCompactSlotShare - 1;
        }
    }
    g_end.filterNext = GCrangeend;
    g_firstUnmarked = -1;
    for (int32_t i = 0; i < g_preSweepCount && g_firstUnmarked < 0; ++i)
        if (g_preSweep[i]) g_firstUnmarked = g_preSweep[i]->m_slot;
    return true;
}

// Calls "@@Dispose@@" of unreachable objects once, until the deadline; true
// when the list is done (deadline -1: no limit); g_end.disposed tells whether
// any was called. The objects disposed are queued as roots of the rest of
// the cycle: what they reach lives until the next cycle, which frees them
// without a second call unless they were stored somewhere reachable
// meanwhile.
bool DisposePart(int64_t deadline)
{
    if (disposeSlotID < 0) disposeSlotID = Code_Variable_Find_Slot_From_Local_Name("@@Dispose@@");
    if (disposeSlotID < 0 || g_GCShuttingDown || !g_ObjectServices.callMethod) return true;
    const int N = g_end.N;
    GCStepClock clock{deadline, Timing_Time(), kSweepCheckEvery};
    while (g_end.disposeNext < g_preSweepCount) {
        if (clock.Over(1)) return false;
        QXObjectBase* object = g_preSweep[g_end.disposeNext++];
        if (!object || Marked(object) || object->m_gen > N || BornThisCycle(object) || (object->m_flags & QXOBJ_DISPOSED))
            continue;
        RValue* dispose = object->GetDispose();
        if (!dispose || dispose->Kind() == VALUE_UNSET) continue;
        RValue result;
        SetUndefined(&result);
        object->m_flags |= QXOBJ_DISPOSED;
        g_ObjectServices.callMethod(object, object, &result, 0, dispose, nullptr);
        RELEASE_RValue(&result);
        clock.work = clock.every - 1;  // a call costs what a script costs: look at the clock next
        g_end.disposed = true;
        g_GCKeepDisposedFlags = true;
        // Only what was disposed now stays; objects disposed by an earlier
        // cycle are freed by this one.
        if (!(object->m_flags & QXOBJ_QUEUED) && object->m_markStamp < QXObjectBase::ms_currentCounter) {
            object->m_flags |= QXOBJ_QUEUED;
            GC_AppendRef(object, false, true);
        }
    }
    return true;
}

// Set while the sweep frees an object itself: its entry is taken already.
bool g_sweepingObject = false;

// What freeing an object gives back, roughly: its record and its variable
// cells with their map.
int64_t ObjectBytes(const QXObjectBase* object)
{
    int64_t bytes = sizeof(QXObjectBase);
    if (const StructVarsMap* vars = object->m_pVars)
        bytes += int64_t(vars->GetCount()) * int64_t(sizeof(RValue)) +
                 int64_t(vars->GetCapacity()) * int64_t(sizeof(CHashMapElement<int, RValue*>));
    return bytes;
}

}  // namespace

void GC_FreeUnreachable(QXObjectBase* object, bool threaded)
{
    ++GClaststep.sweptObjects;
    GClaststep.sweptBytes += ObjectBytes(object);
    g_sweepingObject = true;
    if (object->m_flags & QXOBJ_ROOT) {
        const int64_t t = Timing_Time();
        GCnumrootremovals += RemoveRoots(object);
        GCremoveRootTime += Timing_Time() - t;
    }
    if (threaded && FreeableOnThread(object)) {
        object->PreFree();
        SlotObjects_FreeSlot(object->m_slot);
        object->m_slot = -1;
        object->m_gen = 0;
        object->m_class = nullptr;
        AppendObjectToGC(object);
    } else if (object->m_kind == OBJECT_KIND_ARRAY) {
        object->PreFree();
        SlotObjects_FreeSlot(object->m_slot);
        object->m_slot = -1;
        object->ThreadFree(false, &g_sweepContext);
    } else {
        QXObjectBase::Free(object, false);
    }
    g_sweepingObject = false;
}

void GC_SweepReleasesDone()
{
    GC_ProcessContext(g_sweepContext);
    GC_DeleteDeferredHolders(g_sweepContext);
}

void GC_HandOverBatch()
{
    if (ObjectsToGCSize == 0 && GCContextMain.deferredCount == 0) {
        GCThreadExecutionTime.store(0, std::memory_order_relaxed);
        return;
    }
    ObjectsToGCSizeSnapshot = ObjectsToGCSize;
    ObjectGCbuildframe.fetch_add(1, std::memory_order_release);
    // The batch is freed now, beside the program, not after the rest of
    // the thread's sleep: the next sweep would otherwise find it still
    // waiting and be held back.
    pGCThread->WakeUp();
}

// A root that the program stored into an older object after the root sets
// moved up sits in the set of the generation it is leaving: it moves with
// it, or the sweep that frees it would look for it in the wrong set and
// leave it behind.
void GC_PromoteObject(QXObjectBase* object)
{
    const int from = object->m_gen++;
    if ((object->m_flags & (QXOBJ_ROOT | QXOBJ_MULTIGEN_ROOT)) != QXOBJ_ROOT) return;
    GCRootSet* roots = GCGens[from].m_pRoots;
    if (!roots->Find(object)) return;
    roots->Remove(object);
    GCGens[from + 1].InsertRoot(object);
}

namespace {

void SweepObject(QXObjectBase* object, bool threaded)
{
    GC_FreeUnreachable(object, threaded);
    ++GCGens[g_end.N].m_freed;
}

// Sweeps pre-sweep entries until the deadline; true when all are done
// (deadline -1: no limit). Between two parts the program runs on: what is
// left to sweep is unreachable, and reachable only through a weak
// reference, which reads it as gone (GC_IsDoomed). Instances and
// data-structure proxies left their lists and tables before they became
// garbage.
bool SweepPart(int64_t deadline)
{
    GCStepClock clock{deadline, Timing_Time(), kSweepCheckEvery};
    while (g_end.sweepNext >= 0) {
        if (g_end.sweepNext >= kSweepPrefetchAhead) GC_Prefetch(g_preSweep[g_end.sweepNext - kSweepPrefetchAhead]);
        QXObjectBase* object = g_preSweep[g_end.sweepNext--];
        if (!object || Marked(object) || BornThisCycle(object) || object->m_gen > g_end.N) continue;
        SweepObject(object, g_end.threaded);
        if (clock.Over(1) && g_end.sweepNext >= 0) return false;
    }
    // Every release of the sweep is done: the holders may go.
    GC_SweepReleasesDone();
    return true;
}

// The root sets move up with the objects they hold.
void PromoteRootSets(int N)
{
    GCRootSet* merged = GCGens[N - 2].m_pRoots;
    for (auto& element : *merged) GCGens[N - 1].InsertRoot(element.k);
    merged->Reset();
    for (int g = N - 3; g >= 0; --g) GCGens[g + 1].m_pRoots = GCGens[g].m_pRoots;
    GCGens[0].m_pRoots = merged;
}


void StartCompaction(int N)
{
    const int L = N >= 2 ? N - 2 : N;
    int32_t lo = INT_MAX, hi = -1;
    for (int g = 0; g <= L; ++g) {
        lo = std::min(lo, GCGens[g].m_slotMin);
        hi = std::max(hi, GCGens[g].m_slotMax);
        GCGens[g].m_slotMin = INT_MAX;
        GCGens[g].m_slotMax = -1;
    }
    int64_t start = lo;
    if (g_firstUnmarked >= 0) start = std::min<int64_t>(lo, g_firstUnmarked);
    g_end.compacting = true;
    GCpackingPromotes = N >= 2;
    g_end.compactNext = start;
    g_end.compactDest = start - 1;
    g_end.compactHi = std::min(hi, slotObjects.m_capacity - 1);
}

// Packs the survivors towards the low end, moving each occupied slot to the
// lowest free slot above the last one packed. Objects made between two parts
// may sit in that gap already (their generation's range took their slot when
// they were made): the packing steps over them. True when done; deadline -1:
// no limit.
bool CompactPart(int64_t deadline)
{
    const int N = g_end.N;
    const int64_t hi = g_end.compactHi;
    int64_t s = g_end.compactNext;
    int64_t d = g_end.compactDest;
    GCStepClock clock{deadline, Timing_Time(), kSweepCheckEvery * kCompactSlotShare};
    for (; s <= hi; ++s) {
        if (clock.Over(1)) {
            g_end.compactNext = s;
            g_end.compactDest = d;
            return false;
        }
        if ((s & 31) == 0 && slotObjects.m_pAllocBits[s >> 5] == 0) {
            s += 31;
            continue;
        }
        if (!slotObjects.IsAllocated(int32_t(s))) continue;
        clock.work += kCompactSlotShare - 1;
        if (s + kSweepPrefetchAhead <= hi) GC_Prefetch(slotObjects.m_pEntries[s + kSweepPrefetchAhead]);
        QXObjectBase* object = slotObjects.m_pEntries[s];
        // Objects made since the packing passed stay where they are; they
        // may fill thousands of slots, passed a word at a time where they can
        // and counted as slots passed, so that the step can end among them
        // (the object at s is promoted and moved by the part that finds room).
        while (d + 1 < s && slotObjects.IsAllocated(int32_t(d + 1))) {
            ++d;
            while (((d + 1) & 31) == 0 && d + 33 <= s && slotObjects.m_pAllocBits[(d + 1) >> 5] == ~0u) {
                d += 32;
                ++clock.work;
            }
            if (clock.Over(1)) {
                g_end.compactNext = s;
                g_end.compactDest = d;
                return false;
            }
        }
        if (object->m_gen < N - 1) GC_PromoteObject(object);
        if (d + 1 < s) {
            slotObjects.Move(int32_t(s), int32_t(d + 1));
            object->m_slot = int32_t(d + 1);
        }
        d = object->m_slot;
        GCGens[object->m_gen].UpdateRange(object->m_slot);
    }
    slotObjects.ResetFreeRanges(int32_t(std::min<int64_t>(std::max<int64_t>(d, 0), INT32_MAX)));
    g_end.compactNext = s;
    g_end.compactDest = d;
    return true;
}

void UpdateStatistics(int N, int frame, int32_t rootAge)
{
    CGCGeneration& R = GCGens[N];
    const int32_t M = objectstouched;
    if (R.m_lastCollectionFrame == -1) {
        R.m_baseMarked = M;
        R.m_baseFreed = R.m_freed;
        R.m_referenceGen = N;
    } else if (R.m_lastCollectionFrame + 1 < frame) {
        R.m_referenceGen = N;
        for (int g = N + 1; g < GC_GENERATION_COUNT; ++g) {
            if (GCGens[g].m_lastCollectionFrame <= R.m_lastCollectionFrame) continue;
            R.m_baseMarked = M;
            R.m_referenceEfficiency = M ? float(R.m_freed) / float(M) : GCinitialcollectionefficiency;
            R.m_prevRootAge = R.m_rootAge;
            R.m_referenceGen = g;
        }
    }
    R.m_rootAge = rootAge;
    R.m_lastCollectionFrame = frame;
    R.m_marked = M;
}

}  // namespace

void GC_FinishCycle(int N, int frame, bool force, int64_t stepStart, int32_t rootAge, int64_t deadline)
{
    if (g_end.phase == EndPhase::Filter || g_end.phase == EndPhase::Dispose) {
        // Marking brought back what the last step let through: the end
        // goes on where it stopped.
        g_end.force = g_end.force || force;
        return GC_ContinueCycleEnd(stepStart, force ? -1 : deadline);
    }
    // The collector thread must have finished the last batch before its
    // results are taken back and a new batch is built.
    if (UseMultithreadedGC && pGCThread) {
        if (!force && !GC_CatchingUp() && !GCThreadIdle()) {
            // The thread sleeps for up to most of a frame of the game's
            // speed; frames that come faster than that (a busy machine
            // delaying the thread, a run without frame pacing) would hold
            // the sweep back for many of them.
            pGCThread->WakeUp();
            GC_prevframeexectime = Timing_Time() - stepStart;
            return;
        }
        if (!GCThreadIdle()) pGCThread->WakeUp();
        while (!GCThreadIdle()) std::this_thread::yield();
        ResetObjectGCList();
    }
    UseMultithreadedGC = TargetMultithreadedGC;
    MaxGen = 5;

    g_end = CycleEnd{};
    g_end.phase = EndPhase::Filter;
    g_end.N = N;
    g_end.frame = frame;
    g_end.rootAge = rootAge;
    g_end.force = force;
    g_end.filterNext = GCrangestart & ~31;
    g_preSweepCount = 0;
    GCfilterStartTime = Timing_Time();
    GCfilterElapsedTime = 0;
    GCdisposeElapsedTime = 0;
    GC_ContinueCycleEnd(stepStart, force ? -1 : deadline);
}

// How far ahead of the sweep and the packing the read-ahead is listed: a few
// steps' worth (memory read long before it is used may be taken back again).
constexpr int64_t kWarmEntriesAhead = 16384;
constexpr int64_t kWarmSlotsAhead = 32768;
// What one listing looks at, at most: the table it reads to find the
// objects may itself be slow to come back.
constexpr int64_t kWarmSlotsPerListing = 2048;

int32_t GC_CycleEndUpcoming(GCRef* out, int32_t max)
{
    int32_t n = 0;
    if (g_end.phase == EndPhase::Sweep) {
        if (g_end.warmPhase != EndPhase::Sweep) g_end.warmNext = g_end.sweepNext;
        g_end.warmPhase = EndPhase::Sweep;
        int64_t i = std::min<int64_t>(g_end.warmNext, g_end.sweepNext);
        const int64_t last = std::max<int64_t>({g_end.sweepNext - kWarmEntriesAhead, i - kWarmSlotsPerListing, 0});
        for (; i >= last && n < max; --i)
            if (g_preSweep[i]) out[n++] = GCRef{g_preSweep[i], 0, 0, 0};
        g_end.warmNext = i;
    } else if (g_end.phase == EndPhase::Compact && g_end.compacting) {
        if (g_end.warmPhase != EndPhase::Compact) g_end.warmNext = g_end.compactNext;
        g_end.warmPhase = EndPhase::Compact;
        int64_t s = std::max(g_end.warmNext, g_end.compactNext);
        const int64_t hi = std::min<int64_t>(
            {g_end.compactHi, slotObjects.m_capacity - 1, g_end.compactNext + kWarmSlotsAhead, s + kWarmSlotsPerListing});
        for (; s <= hi && n < max; ++s) {
            if ((s & 31) == 0 && slotObjects.m_pAllocBits[s >> 5] == 0) {
                s += 31;
                continue;
            }
            if (slotObjects.IsAllocated(int32_t(s))) out[n++] = GCRef{slotObjects.m_pEntries[s], 0, 0, 0};
        }
        g_end.warmNext = s;
    }
    return n;
}

bool GC_PackingWillPromote(const QXObjectBase* object)
{
    // Every occupied slot from the next one the packing looks at up to its
    // last is moved below it and promoted; what lies below it or above its
    // last slot is not.
    return GCpackingPromotes && g_end.compacting && object->m_gen < g_end.N - 1 && object->m_slot >= g_end.compactNext &&
           object->m_slot <= g_end.compactHi;
}

bool GC_CycleEnding() { return g_end.phase == EndPhase::Sweep || g_end.phase == EndPhase::Compact; }

bool GC_ListingGarbage() { return g_end.phase == EndPhase::Filter || g_end.phase == EndPhase::Dispose; }

bool GC_IsDoomed(const QXObjectBase* object)
{
    return g_end.phase == EndPhase::Sweep && object->m_markStamp < QXObjectBase::ms_currentCounter &&
           !BornThisCycle(object) && object->m_gen <= g_end.N && object->m_slot >= GCrangestart &&
           object->m_slot < GCrangeend;
}

void GC_ForgetSweptObject(QXObjectBase* object)
{
    if (g_sweepingObject) return;
    int32_t last = -1;
    if (g_end.phase == EndPhase::Filter || g_end.phase == EndPhase::Dispose) {
        // Listed only when its word was looked at already.
        if (object->m_slot < GCrangestart || object->m_slot >= std::min(g_end.filterNext, GCrangeend)) return;
        last = g_preSweepCount - 1;
    } else if (GC_IsDoomed(object)) {
        last = g_end.sweepNext;
    }
    for (int32_t i = last; i >= 0; --i)
        if (g_preSweep[i] == object) g_preSweep[i] = nullptr;
}

void GC_ContinueCycleEnd(int64_t stepStart, int64_t deadline)
{
    CGCGeneration& gen = GCGens[g_end.N];
    const int N = g_end.N;
    // The step ends with the cycle's end still in progress.
    auto pause = [&] {
        GC_prevframeexectime = Timing_Time() - stepStart;
        gen.m_cycleTime += GC_prevframeexectime;
    };
    if (g_end.phase == EndPhase::Filter) {
        const int64_t t = Timing_Time();
        const bool built = FilterPart(deadline);
        GCfilterElapsedTime += Timing_Time() - t;
        GClaststep.partMicros[GCPART_LIST] += Timing_Time() - t;
        if (!built) return pause();
        g_end.phase = EndPhase::Dispose;
        g_end.disposeNext = 0;
        g_end.disposed = false;
        GCdisposeStartTime = Timing_Time();
    }
    if (g_end.phase == EndPhase::Dispose) {
        const int64_t t = Timing_Time();
        const bool checked = DisposePart(deadline);
        GCdisposeElapsedTime += Timing_Time() - t;
        GClaststep.partMicros[GCPART_DISPOSE] += Timing_Time() - t;
        if (!checked) return pause();
        if (g_end.disposed) {
            // What the disposed objects reach, and whatever their code
            // stored (the barrier greyed it), is marked before anything is
            // swept: in the next step, which builds the list again, or now
            // for a forced collection, which sweeps without a second round
            // of disposals.
            if (!g_end.force) {
                g_end.phase = EndPhase::None;
                return pause();
            }
            GC_MarkAll();
            g_preSweepCount = 0;
            g_end.filterNext = GCrangestart & ~31;
            FilterPart(-1);
        }
        // The program ran between the parts of the list: what it brought
        // back through a weak reference is marked first.
        if (consideringGCRef < numGCRefs) {
            if (!g_end.force) return pause();
            GC_MarkAll();
        }
        g_end.phase = EndPhase::Sweep;
        g_end.threaded = UseMultithreadedGC && pGCThread && !g_end.force;
        g_end.sweepNext = g_preSweepCount - 1;
        GCGens[N].m_freed = 0;
        GCremoveRootTime = 0;
        GCnumrootremovals = 0;
        GCsweepElapsedTime = 0;
        GCcompactElapsedTime = 0;
    }
    if (g_end.phase == EndPhase::Sweep) {
        GCsweepStartTime = Timing_Time();
        const bool swept = SweepPart(deadline);
        if (swept && g_end.threaded) GC_HandOverBatch();
        GCsweepElapsedTime += Timing_Time() - GCsweepStartTime;
        GClaststep.partMicros[GCPART_SWEEP] += Timing_Time() - GCsweepStartTime;
        if (!swept) return pause();

        GCpromoteRootsStartTime = Timing_Time();
        if (N >= 2) PromoteRootSets(N);
        GCpromoteRootsElapsedTime = Timing_Time() - GCpromoteRootsStartTime;

        g_end.phase = EndPhase::Compact;
        const int32_t M = objectstouched;
        if (N >= 2 || (M >= 1 && float(GCrangeend - GCrangestart) / float(M) > 2.0f)) StartCompaction(N);
    }

    if (g_end.compacting) {
        GCcompactStartTime = Timing_Time();
        const bool packed = CompactPart(deadline);
        GCcompactElapsedTime += Timing_Time() - GCcompactStartTime;
        GClaststep.partMicros[GCPART_COMPACT] += Timing_Time() - GCcompactStartTime;
        if (!packed) return pause();
        GCpackingPromotes = false;
    }

    UpdateStatistics(N, g_end.frame, g_end.rootAge);
    g_end.phase = EndPhase::None;

    const int64_t now = Timing_Time();
    GC_prevframeexectime = GCtotalelapsedtime = now - stepStart;
    gen.m_cycleTime += GC_prevframeexectime;
    GCrangestart = GCrangeend = 0;
    GCstate = GCSTATE_IDLE;
    g_GCCycleDisposed = g_GCKeepDisposedFlags;
    g_GCKeepDisposedFlags = false;
    fDidGC = true;
}

void GC_CompleteCycleEnd()
{
    switch (g_end.phase) {
    case EndPhase::None:
        return;
    case EndPhase::Filter:
    case EndPhase::Dispose:
        // Nothing is freed yet: the end starts over after marking (or the
        // cycle is abandoned by a forced collection).
        g_end.phase = EndPhase::None;
        return;
    default:
        GC_ContinueCycleEnd(Timing_Time(), -1);
    }
}
