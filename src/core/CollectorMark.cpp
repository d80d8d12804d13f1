// One step of a collection cycle: start a cycle (grey the root set), then
// mark grey entries until the step's time budget runs out; the sweep and
// what follows it are in CollectorSweep.cpp.
#include <algorithm>
#include <cstring>
#include <optional>

#include "core/CollectorState.h"
#include "core/CollectorWarm.h"
#include "core/FrameState.h"
#include "core/GCRootSet.h"
#include "core/HashMap.h"
#include "core/MemoryManager.h"
#include "core/ObjectBase.h"
#include "core/Saturate.h"
#include "core/SlotObjects.h"
#include "core/Timing.h"

namespace {

void QueueForced(QXObjectBase* object)
{
    if ((object->m_flags & QXOBJ_QUEUED) || object->m_markStamp >= QXObjectBase::ms_currentCounter) return;
    object->m_flags |= QXOBJ_QUEUED;
    GC_AppendRef(object, false, true);
}

// Marks left by earlier cycles in the words the sweep reads; bits of other
// words are never read before a later cycle clears them in turn.
void ClearSweptMarks()
{
    if (GCrangeend <= GCrangestart) return;
    const int32_t first = GCrangestart >> 5;
    const int32_t end = std::min((GCrangeend + 31) >> 5, GCMapSize);
    if (end > first) std::memset(pGCMap + first, 0, sizeof(uint32_t) * size_t(end - first));
}

int32_t StartCycle(int N)
{
    ++QXObjectBase::ms_currentCounter;
    CGCGeneration& gen = GCGens[N];
    gen.m_prevCycleTime = gen.m_cycleTime;
    gen.m_cycleTime = 0;
    GCcollectinggen = N;

    int32_t lo = INT_MAX, hi = -1;
    for (int g = 0; g <= N; ++g) {
        lo = std::min(lo, GCGens[g].m_slotMin);
        hi = std::max(hi, GCGens[g].m_slotMax);
    }
    GCrangestart = hi >= 0 ? lo : 0;
    GCrangeend = hi >= 0 ? hi + 1 : 0;
    ClearSweptMarks();

    // Leftovers of an abandoned cycle.
    for (int32_t i = consideringGCRef; i < numGCRefs; ++i) {
        if (!pGCRefs[i].isValue && pGCRefs[i].pointer)
            static_cast<QXObjectBase*>(pGCRefs[i].pointer)->m_flags &= ~QXOBJ_QUEUED;
    }
    numGCRefs = 0;
    consideringGCRef = 0;
    GCrestRefs = 0;
    GCstate = GCSTATE_MARKING;
    objectstouched = 0;
    MaxGen = N;
    g_GCKeepDisposedFlags = false;
    GC_WarmNewCycle();
    GC_YoungNewCycle();
    return GC_GreyRootSet(gen);
}

// Visits one grey entry; answers how much work it was, in objects read: one,
// plus what it greyed, or the children of a part of a large object (at most
// partLimit).
int32_t MarkEntryWork(int32_t index, int32_t partLimit)
{
    const GCRef ref = pGCRefs[index];
    if (!ref.pointer) return 1;
    if (ref.isValue) {
        RVALUE_GC(static_cast<RValue*>(ref.pointer), pGCMap, slotObjects.m_capacity);
        return 1;
    }
    auto* object = static_cast<QXObjectBase*>(ref.pointer);
    // Cleared first: marking may queue the object again for the rest of
    // its children.
    object->m_flags &= ~QXOBJ_QUEUED;
    if (ref.rest) {
        --GCrestRefs;
        if (numGCRefs - consideringGCRef - GCrestRefs > GC_WAITING_BEFORE_NEXT_PART) {
            GC_GreyRestLater(object);
            return 1;
        }
        GCchildrenThisPart = std::clamp(partLimit, 1, GC_CHILDREN_PER_PART);
        const int32_t part = GCchildrenThisPart;
        const bool more = object->MarkMoreChildren4GC();
        GCchildrenThisPart = GC_CHILDREN_PER_PART;
        if (more) GC_GreyRestLater(object);
        return part;
    }
    const int32_t before = numGCRefs;
    if (ref.force) IgnoreGen = true;
    object->Mark4GC(pGCMap, slotObjects.m_capacity);
    IgnoreGen = false;
    return 1 + (numGCRefs - before);
}

int32_t MarkEntry(int32_t index, int32_t partLimit = GC_CHILDREN_PER_PART)
{
    const int32_t work = MarkEntryWork(index, partLimit);
    GClaststep.visited += work;
    return work;
}

void (*g_dynamicRootSource)(CGCGeneration&) = nullptr;

// The largest age of a root of the collected generation, found when the
// cycle greyed its roots: the statistics take it at the cycle's end, steps
// later.
int32_t g_cycleRootAge = 0;

// Catching up with a program that makes objects faster than young cycles
// held to the frame budget reclaim them: each step's new garbage comes on
// top of what the cycle must still list and sweep, and the live count would
// climb without bound. A young cycle still running after kCatchUpSteps
// steps, while more than kCatchUpObjects objects were made since it began,
// doubles its step budget with every further step, up to kCatchUpMostShift
// doublings.
constexpr int32_t kCatchUpSteps = 3;
constexpr int64_t kCatchUpObjects = 2048;
constexpr int32_t kCatchUpMostShift = 8;
int32_t g_cycleSteps = 0;
int64_t g_cycleMadeAtStart = 0;
bool g_catchingUp = false;

int64_t CatchUpBudget(int64_t budget, int N)
{
    ++g_cycleSteps;
    if (N > 1 || budget <= 0 || g_cycleSteps <= kCatchUpSteps) return budget;
    if (slotObjects.m_allocated - g_cycleMadeAtStart <= kCatchUpObjects) return budget;
    g_catchingUp = true;
    const int32_t shift = std::min(g_cycleSteps - kCatchUpSteps, kCatchUpMostShift);
    return budget > (INT64_MAX >> shift) ? INT64_MAX : budget << shift;
}

// Sets the deadline of the parts that the marking of a step greys, for as
// long as the step marks.
struct MarkStepPartDeadline {
    explicit MarkStepPartDeadline(int64_t deadline) { GCpartDeadline = deadline; }
    ~MarkStepPartDeadline() { GCpartDeadline = -1; }
};

// Grey entries whose objects are asked for ahead of their visit.
constexpr int32_t kMarkPrefetchAhead = 8;

int64_t StepBudget(int64_t stepStart)
{
    int64_t budget = GC_opt_targetframeexectime;
    if (budget < 0) {
        // Game code sets the value: the most negative one has no positive twin.
        budget = budget == INT64_MIN ? INT64_MAX : -budget;
        const double fps = g_GameTimer.GetFPS();
        if (g_GameTimer.IsFixedStep() && fps > 0.0) {
            int64_t left = g_FrameStartTime + std::min<int64_t>(TruncSaturated64(1000000.0 / fps), INT32_MAX) - stepStart;
            if (g_DurationToPreFlip >= 0)
                left -= std::max<int64_t>(g_DurationToPreFlip - (GC_prevframestarttime + GC_prevframeexectime), 0);
            budget = std::max(budget, left - GC_opt_targetframeexectime_dynmargin);
        }
    }
    return budget;
}

// The work of one step once its cycle has started: the cycle's end in
// progress, or marking until the deadline, then the cycle's end.
void Step(int frame, bool force, int64_t stepStart, int32_t rootAge, int64_t deadline)
{
    CGCGeneration& gen = GCGens[GCcollectinggen];
    if (GC_CycleEnding()) {
        GC_ContinueCycleEnd(stepStart, force ? -1 : deadline);
        return;
    }

    // Dynamic roots of this step: script instances that no room list holds.
    GC_ListDynamicRoots(gen);
    for (int32_t i = 0; i < gen.m_dynamicRootCount; ++i)
        if (gen.m_pDynamicRoots[i]) QueueForced(gen.m_pDynamicRoots[i]);

    // The allocation estimate: about three times the objects made since the
    // last step. It is kept for the statistics, but no longer holds a step
    // past its deadline: a burst of allocation would turn into one long
    // step, and the cycle keeps pace over more steps instead.
    const int32_t used = slotObjects.m_used;
    if (GClastnumslotobjects >= 0) {
        GCminrefstotest = GCminrefstotest * (1.0f - GCrefstotestblend) +
                          GCminrefstotestmul * float(std::max(used - GClastnumslotobjects, 0)) * GCrefstotestblend;
    }
    GClastnumslotobjects = used;

    // The clock is first read after GCrefchunksize entries' work (an entry
    // that greys many children counts for them), then as often as the
    // work's cost asks.
    // Its first stretch starts now: a young collection may have run since
    // the step started.
    GCStepClock clock{force ? -1 : deadline, Timing_Time(), std::max(GCrefchunksize, 1)};
    int32_t visited = 0;
    std::optional<GCStepPartTimer> marking(std::in_place, GCPART_MARK);
    // (A step without a deadline lists nothing after it: it waits for nothing.)
    GC_WarmStepStarts(force || deadline == INT64_MAX);
    const MarkStepPartDeadline partDeadline(force || deadline == INT64_MAX ? -1 : deadline);
    while (consideringGCRef < numGCRefs) {
        if (!GC_WarmMayVisit(consideringGCRef)) {
            const int64_t now = Timing_Time();
            gen.m_cycleTime += now - stepStart;
            GC_prevframeexectime = now - stepStart;
            return;
        }
        // Past this entry before it is visited: greying may drop visited
        // entries from the list and move the rest.
        const int32_t index = consideringGCRef++;
        ++visited;
        if (index + kMarkPrefetchAhead < numGCRefs) GC_Prefetch(pGCRefs[index + kMarkPrefetchAhead].pointer);
        if (clock.Over(MarkEntry(index, clock.Left())) && consideringGCRef < numGCRefs) {
            const int64_t now = Timing_Time();
            gen.m_cycleTime += now - stepStart;
            GC_prevframeexectime = now - stepStart;
            return;
        }
    }
    consideringGCRef = numGCRefs;
    marking.reset();

    // Predict the sweep from the last cycle; when it would not fit, it gets
    // a fresh step of its own.
    if (!force && visited > 0 && gen.m_cycleTime > 0) {
        const int64_t now = Timing_Time();
        const int64_t total = gen.m_cycleTime + (now - stepStart);
        if (now + (gen.m_prevCycleTime - total) > deadline) {
            gen.m_cycleTime = total;
            GC_prevframeexectime = now - stepStart;
            return;
        }
    }
    GC_FinishCycle(GCcollectinggen, frame, force, stepStart, rootAge, deadline);
}

}  // namespace

bool GC_CatchingUp() { return g_catchingUp; }

void GC_SizeMarkBitmap()
{
    const int32_t words = (slotObjects.m_capacity + 31) / 32;
    if (words == GCMapSize) return;
    pGCMap = static_cast<uint32_t*>(MemoryManager::ReAlloc(pGCMap, sizeof(uint32_t) * uint64_t(words), __FILE__, __LINE__, false));
    if (words > GCMapSize) std::memset(pGCMap + GCMapSize, 0, sizeof(uint32_t) * size_t(words - GCMapSize));
    GCMapSize = words;
}

void GC_MarkAll()
{
    GC_SizeMarkBitmap();
    while (consideringGCRef < numGCRefs) MarkEntry(consideringGCRef++);
}

void GC_SetDynamicRootSource(void (*source)(CGCGeneration& gen)) { g_dynamicRootSource = source; }

void GC_ListDynamicRoots(CGCGeneration& gen)
{
    gen.ResetDynamicRoots();
    if (g_dynamicRootSource) g_dynamicRootSource(gen);
}

int32_t GC_GreyRootSet(CGCGeneration& gen)
{
    const uint32_t counter = QXObjectBase::ms_currentCounter;
    int32_t rootAge = 0;
    // A root set of thousands of objects is mostly out of the cache: each
    // group is asked for at once, so that their loads overlap.
    constexpr int kGroup = 16;
    QXObjectBase* group[kGroup];
    int n = 0;
    const auto greyGroup = [&] {
        for (int i = 0; i < n; ++i) {
            QXObjectBase* object = group[i];
            if (object->m_gen == gen.m_index) rootAge = std::max(rootAge, int32_t(counter - object->m_birthStamp));
            QueueForced(object);
        }
        n = 0;
    };
    for (auto& element : *gen.m_pRoots) {
        GC_Prefetch(element.k);
        group[n++] = element.k;
        if (n == kGroup) greyGroup();
    }
    greyGroup();
    return rootAge;
}

namespace {

void StepGen(int N, int frame, bool force)
{
    // The step's time runs from here: sizing and clearing the bitmap and
    // greying the root set are part of it.
    const int64_t stepStart = Timing_Time();
    // A forced collection starts while the last cycle's end is in progress:
    // that end is finished first.
    if (GCstate == GCSTATE_IDLE) GC_CompleteCycleEnd();
    GC_SizeMarkBitmap();

    const bool started = GCstate == GCSTATE_IDLE;
    if (started) {
        if (N > 4 || N < 0) {
            GC_prevframestarttime = stepStart - g_FrameStartTime;
            GC_prevframeexectime = 0;
            return;
        }
        const GCStepPartTimer timer(GCPART_START);
        g_cycleRootAge = StartCycle(N);
        g_cycleSteps = 0;
        g_cycleMadeAtStart = slotObjects.m_allocated;
        g_catchingUp = false;
    }
    const int32_t rootAge = g_cycleRootAge;

    const int64_t budget = CatchUpBudget(StepBudget(stepStart), GCcollectinggen);
    GC_prevframestarttime = stepStart - g_FrameStartTime;
    GCtotalstarttime = stepStart;
    // A budget beyond the clock's range means no deadline this side of it.
    const int64_t deadline = budget > INT64_MAX - stepStart ? INT64_MAX : stepStart + budget;
    if (force || deadline == INT64_MAX) return Step(frame, force, stepStart, rootAge, deadline);
    if (started && GC_WarmWanted()) {
        // A cycle over a large range begins with its roots only: the
        // collector thread reads what they refer to before the next step
        // marks them (the global object alone may refer to thousands).
        const int64_t now = Timing_Time();
        GCGens[N].m_cycleTime += now - stepStart;
        GC_prevframeexectime = now - stepStart;
        GC_ListWarmAhead();
        return;
    }
    // The young generation is collected beside a long older cycle, within
    // the step's time, so that what the program drops meanwhile does not
    // pile up until the older cycle ends. Both share the step's one budget:
    // the young collection's marking stops at its half, and the older cycle
    // marks until the step's deadline; it always does its clock's first
    // stretch of work, so a program that drops much every frame slows it
    // but never holds it back for good.
    if (!started) GC_CollectYoungDuringCycle(stepStart + budget / 2);
    Step(frame, force, stepStart, rootAge, deadline - GCstepreserve.For(budget));
    GC_ListWarmAhead();
    GCstepreserve.Record(Timing_Time() > deadline, budget);
}

}  // namespace

void MarkAndSweepGen(int N, int frame, bool force)
{
    if (!fGarbageCollection) {
        fDidGC = true;
        return;
    }
    // Both clocks are read outside the step's own, so that what the step
    // reports is all it took; the processor-time read is a system call.
    const int64_t processorStart = Timing_ThreadProcessorTime();
    const int64_t wallStart = Timing_Time();
    const int64_t steps = GClaststep.steps;
    GClaststep = GCStepWork{};
    GClaststep.steps = steps + 1;
    StepGen(N, frame, force);
    GClaststep.wallMicros = Timing_Time() - wallStart;
    GClaststep.processorMicros = Timing_ThreadProcessorTime() - processorStart;
    GClaststep.generation = GCcollectinggen;
}
