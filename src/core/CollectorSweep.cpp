// The end of a collection cycle: the unmarked objects of the collected
// generations are disposed of or freed (on the collector thread when it
// runs), the survivors move up a generation and are packed towards the low
// end of the object table, and the generation's statistics are updated.
#include <algorithm>
#include <bit>
#include <typeinfo>

#include "core/CollectorState.h"
#include "core/GCArrayThing.h"
#include "core/GCObjectContainer.h"
#include "core/HashMap.h"
#include "core/MemoryManager.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "core/SlotObjects.h"
#include "core/Timing.h"
#include "core/ObjectServices.h"
#include "core/VariableSlots.h"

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

// Unmarked occupied slots of the sweep range, a bitmap word at a time.
void BuildPreSweepList()
{
    g_preSweepCount = 0;
    int32_t seen = 0;
    const int32_t used = slotObjects.m_used;
    for (int32_t base = GCrangestart & ~31; base < GCrangeend; base += 32) {
        const int32_t word = base >> 5;
        uint32_t inRange = ~0u;
        if (base < GCrangestart) inRange &= ~0u << (GCrangestart - base);
        if (GCrangeend - base < 32) inRange &= (1u << (GCrangeend - base)) - 1u;
        if (inRange != ~0u && base + 32 >= GCrangeend && seen >= used) break;
        const uint32_t alloc = slotObjects.m_pAllocBits[word] & inRange;
        const uint32_t marked = word < GCMapSize ? pGCMap[word] & alloc : 0u;
        seen += std::popcount(marked);
        for (uint32_t unmarked = alloc & ~marked; unmarked; unmarked &= unmarked - 1) {
            AppendPreSweep(slotObjects.m_pEntries[base + std::countr_zero(unmarked)]);
            ++seen;
        }
    }
    g_firstUnmarked = g_preSweepCount ? g_preSweep[0]->m_slot : -1;
}

bool BornThisCycle(const QXObjectBase* object) { return object->m_birthStamp == QXObjectBase::ms_currentCounter; }

// Calls "@@Dispose@@" of unreachable objects once; true when any was called.
// The objects disposed are queued as roots of the rest of the cycle: what
// they reach lives until the next cycle, which frees them without a
// second call unless they were stored somewhere reachable meanwhile.
bool CallDisposals(int N)
{
    if (disposeSlotID < 0) disposeSlotID = Code_Variable_Find_Slot_From_Local_Name("@@Dispose@@");
    if (disposeSlotID < 0 || g_preSweepCount == 0 || g_GCShuttingDown) return false;
    bool called = false;
    for (int32_t i = 0; i < g_preSweepCount; ++i) {
        QXObjectBase* object = g_preSweep[i];
        if (object->m_gen > N || BornThisCycle(object) || (object->m_flags & QXOBJ_DISPOSED)) continue;
        RValue* dispose = object->GetDispose();
        if (!dispose || dispose->Kind() == VALUE_UNSET) continue;
        RValue result;
        SetUndefined(&result);
        object->m_flags |= QXOBJ_DISPOSED;
        QXQBL_CallMethod(object, object, &result, 0, dispose, nullptr);
        RELEASE_RValue(&result);
        called = true;
        g_GCKeepDisposedFlags = true;
        // Only what was disposed now stays; objects disposed by an earlier
        // cycle are freed by this one.
        if (!(object->m_flags & QXOBJ_QUEUED) && object->m_markStamp < QXObjectBase::ms_currentCounter) {
            object->m_flags |= QXOBJ_QUEUED;
            GC_AppendRef(object, false, true);
        }
    }
    return called;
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
enum class EndPhase { None, Sweep, Compact };
struct CycleEnd {
    EndPhase phase = EndPhase::None;
    int N = 0;
    int frame = 0;
    int32_t rootAge = 0;
    bool threaded = false;
    int32_t sweepNext = -1;  // pre-sweep entries are swept from the last down to 0
    bool compacting = false;
    int64_t compactNext = 0, compactDest = -1, compactHi = -1;
};
CycleEnd g_end;

// Work between the first two looks at the clock: an object swept or packed
// counts one, a free slot the packing passes kCompactSlotShare of one (it
// reads a bit, not the object).
constexpr int32_t kSweepCheckEvery = 32;
constexpr int32_t kCompactSlotShare = 16;

// Set while the sweep frees an object itself: its entry is taken already.
bool g_sweepingObject = false;

void SweepObject(QXObjectBase* object, bool threaded)
{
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
        QXObjectBase* object = g_preSweep[g_end.sweepNext--];
        if (!object || BornThisCycle(object) || object->m_gen > g_end.N) continue;
        SweepObject(object, g_end.threaded);
        if (clock.Over(1) && g_end.sweepNext >= 0) return false;
    }
    // Every release of the sweep is done: the holders may go.
    GC_ProcessContext(g_sweepContext);
    GC_DeleteDeferredHolders(g_sweepContext);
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
        QXObjectBase* object = slotObjects.m_pEntries[s];
        if (object->m_gen < N - 1) ++object->m_gen;
        // Objects made since the packing passed stay where they are.
        while (d + 1 < s && slotObjects.IsAllocated(int32_t(d + 1))) ++d;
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
    // The collector thread must have finished the last batch before its
    // results are taken back and a new batch is built.
    if (UseMultithreadedGC && pGCThread) {
        if (!force && !GCThreadIdle()) {
            GC_prevframeexectime = Timing_Time() - stepStart;
            return;
        }
        while (!GCThreadIdle()) {
        }
        ResetObjectGCList();
    }
    UseMultithreadedGC = TargetMultithreadedGC;
    MaxGen = 5;

    GCfilterStartTime = Timing_Time();
    BuildPreSweepList();
    GCfilterElapsedTime = Timing_Time() - GCfilterStartTime;

    GCdisposeStartTime = Timing_Time();
    const bool disposed = CallDisposals(N);
    GCdisposeElapsedTime = Timing_Time() - GCdisposeStartTime;
    if (disposed) {
        // What the disposed objects reach, and whatever their code stored
        // (the barrier greyed it), is marked before anything is swept: in
        // the next step, or now for a forced collection.
        if (!force) {
            GC_prevframeexectime = Timing_Time() - stepStart;
            return;
        }
        GC_MarkAll();
        BuildPreSweepList();
    }

    g_end = CycleEnd{};
    g_end.phase = EndPhase::Sweep;
    g_end.N = N;
    g_end.frame = frame;
    g_end.rootAge = rootAge;
    g_end.threaded = UseMultithreadedGC && pGCThread && !force;
    g_end.sweepNext = g_preSweepCount - 1;
    GCGens[N].m_freed = 0;
    GCremoveRootTime = 0;
    GCnumrootremovals = 0;
    GCsweepElapsedTime = 0;
    GCcompactElapsedTime = 0;
    GCsweepStartTime = Timing_Time();
    GC_ContinueCycleEnd(stepStart, force ? -1 : deadline);
}

bool GC_CycleEnding() { return g_end.phase != EndPhase::None; }

bool GC_IsDoomed(const QXObjectBase* object)
{
    return g_end.phase == EndPhase::Sweep && object->m_markStamp < QXObjectBase::ms_currentCounter &&
           !BornThisCycle(object) && object->m_gen <= g_end.N && object->m_slot >= GCrangestart &&
           object->m_slot < GCrangeend;
}

void GC_ForgetSweptObject(QXObjectBase* object)
{
    if (g_sweepingObject || !GC_IsDoomed(object)) return;
    for (int32_t i = g_end.sweepNext; i >= 0; --i)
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
    if (g_end.phase == EndPhase::Sweep) {
        GCsweepStartTime = Timing_Time();
        const bool swept = SweepPart(deadline);
        GCsweepElapsedTime += Timing_Time() - GCsweepStartTime;
        if (!swept) return pause();
        if (g_end.threaded) {
            if (ObjectsToGCSize == 0 && GCContextMain.deferredCount == 0) {
                GCThreadExecutionTime.store(0, std::memory_order_relaxed);
            } else {
                ObjectsToGCSizeSnapshot = ObjectsToGCSize;
                ObjectGCbuildframe.fetch_add(1, std::memory_order_release);
            }
        }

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
        if (!packed) return pause();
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
    if (g_end.phase == EndPhase::None) return;
    GC_ContinueCycleEnd(Timing_Time(), -1);
}
