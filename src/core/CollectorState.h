// The generational collector: its switches, tuning values, cycle state,
// grey list, mark bitmap and the hand-over to the collector thread. Main
// thread only, except the hand-over counters.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "core/CollectorHooks.h"
#include "core/Timing.h"

class CThread;

// --- Switches and tuning -------------------------------------------------
extern bool fDoGC;                  // automatic collection each frame ("-headless" clears it)
extern bool fForceSingleGC;         // a forced collection is requested
extern bool UseMultithreadedGC;     // sweeping hands freed objects to the collector thread
extern bool TargetMultithreadedGC;  // applied at the next sweep
extern bool UseGCCollectHint;
extern int64_t GC_opt_targetframeexectime;  // µs per marking step; negative: see the budget rule
extern int64_t GC_opt_targetframeexectime_dynmargin;
extern int32_t GCrefchunksize;  // grey entries between clock reads
extern float GCminrefstotestmul;
extern float GCrefstotestblend;
extern int32_t GClastnumslotobjects;
extern float GCgrowththresh;
extern int32_t GCobjectthresh;
extern int64_t GCexecutiontimethresh;
extern float GCefficiencythresh;
extern float GCefficiencythreshscale;
extern float GCefficiencyupscale;
extern float GCtimescalethresh;
extern float GCinitialcollectionefficiency;
extern double GCThreadFuncWaitMargin;
extern double GCThreadFuncWaitBlend;

// --- Cycle state -----------------------------------------------------------
constexpr int32_t GCSTATE_IDLE = 0;
constexpr int32_t GCSTATE_MARKING = 1;

extern int32_t GCstate;
extern int32_t GCcollectinggen;
extern int32_t GCrangestart;  // slots to sweep, end exclusive
extern int32_t GCrangeend;
extern uint32_t* pGCMap;  // mark bitmap: one bit per table slot
extern int32_t GCMapSize;  // words

// A grey entry: an object to mark, or (isValue) a value whose object is to
// be greyed; force marks the object even when it is older than MaxGen;
// rest: the object is marked and the entry greys the next part of its
// children.
struct GCRef {
    void* pointer;
    uint8_t isValue;
    uint8_t force;
    uint8_t rest;
};
extern GCRef* pGCRefs;
// Set while a cycle's packing promotes survivors over several steps. An
// object made behind it is stepped over and keeps its generation, while a
// holder of the same generation that the packing reaches later moves up:
// the barrier then treats a store between equals as one into an older
// holder when the packing will move the holder up and not the object
// (GC_PackingWillPromote).
extern bool GCpackingPromotes;
// The packing in progress has still to reach the object and will move it
// up a generation.
bool GC_PackingWillPromote(const QXObjectBase* object);
// Entries of the list that greys the next part of a large object's
// children (rest set), not yet visited.
extern int32_t GCrestRefs;
// While more than this many other entries wait, a large object's next part
// waits too: the list stays short instead of growing by a part per large
// object (a cycle over a thousand large arrays would otherwise queue a
// part of each at once).
constexpr int32_t GC_WAITING_BEFORE_NEXT_PART = 4096;
extern int32_t maxGCRefs;
extern int32_t numGCRefs;
extern int32_t consideringGCRef;

extern float GCminrefstotest;
extern int32_t GenToCollect;
extern int32_t LastGenCollected;
extern int32_t GCframe;
extern bool fDidGC;
extern int64_t GC_prevframestarttime;
extern int64_t GC_prevframeexectime;
extern std::atomic<int32_t> GCThreadExecutionTime;

// What the last collector step took and did: its wall-clock time and the
// processor time of the thread that ran it (µs; the wall clock also counts
// time other programs held the processor), the objects it read while
// marking, and the objects and bytes (records and variable cells) it swept.
// steps counts the steps taken, so a reader sees whether one ran. partMicros
// says where its wall-clock time went, so that a long step names the part
// of the cycle that made it long.
enum GCStepPart {
    GCPART_START,    // a new cycle: its bitmap words cleared, its root set greyed
    GCPART_YOUNG,    // a young collection inside an older cycle
    GCPART_MARK,     // marking grey entries
    GCPART_LIST,     // listing unmarked objects for the sweep
    GCPART_DISPOSE,  // disposal calls
    GCPART_SWEEP,    // freeing and handing over to the collector thread
    GCPART_COMPACT,  // packing the survivors, promoting them
    GCPART_COUNT
};
struct GCStepWork {
    int64_t wallMicros = 0;
    int64_t processorMicros = 0;
    int64_t visited = 0;
    int64_t sweptObjects = 0;
    int64_t sweptBytes = 0;
    int64_t partMicros[GCPART_COUNT] = {};
    int32_t generation = -1;
    int64_t steps = 0;
};
extern GCStepWork GClaststep;
// Adds the wall-clock time of its scope to a part of the step's record.
class GCStepPartTimer {
public:
    explicit GCStepPartTimer(GCStepPart part) : m_part(part), m_start(Timing_Time()) {}
    ~GCStepPartTimer() { GClaststep.partMicros[m_part] += Timing_Time() - m_start; }
    GCStepPartTimer(const GCStepPartTimer&) = delete;
    GCStepPartTimer& operator=(const GCStepPartTimer&) = delete;

private:
    GCStepPart m_part;
    int64_t m_start;
};

// Per-phase timings for the debug overlay (µs).
extern int64_t GCfilterStartTime, GCfilterElapsedTime;
extern int64_t GCdisposeStartTime, GCdisposeElapsedTime;
extern int64_t GCsweepStartTime, GCsweepElapsedTime;
extern int64_t GCpromoteRootsStartTime, GCpromoteRootsElapsedTime;
extern int64_t GCcompactStartTime, GCcompactElapsedTime;
extern int64_t GCremoveRootTime;
extern int64_t GCtotalstarttime, GCtotalelapsedtime;
extern int32_t GCnumrootremovals;

// --- Collector thread hand-over -----------------------------------------
extern GCContext GCContextMain;  // the context the collector thread fills
extern QXObjectBase** pObjectsToGC;
extern int32_t ObjectsToGCSize;
extern int32_t ObjectsToGCCapacity;
extern int32_t ObjectsToGCSizeSnapshot;
// Batches handed over and finished: the thread has work while they differ.
extern std::atomic<int32_t> ObjectGCbuildframe;
extern std::atomic<int32_t> ObjectGCcleanframe;
extern CThread* pGCThread;

// The global container (made on first need; the global object refers to it).
class GCObjectContainer;
extern GCObjectContainer* pGCObjectContainer;

// --- Operations ----------------------------------------------------------
// One collector slice; requested -1 is the frame's automatic slice.
void DoGenerationalGC(int requested);
// One step of a cycle of generation N.
void MarkAndSweepGen(int N, int frame, bool force);
// A complete forced collection of every generation (not headless).
void DoFullGC();
// Drains the collector thread and resets every generation.
void ResetGC();
// Shut-down: forgets the global object, the global container and the
// shared prototypes so that a full collection frees everything.
void FreeAllObjects();
void StartGCThread();
// Stops and joins the collector thread (process exit, tests).
void StopGCThread();
void* GCThreadFunc(void* thread);
// Main thread, collector thread idle: takes back what the thread freed.
void ResetObjectGCList();
// True when the collector thread has finished every batch handed to it.
bool GCThreadIdle();
// Waits for the thread's batch, takes its results back and deletes the
// array holders it left (main thread).
void GCDrainThread();
// Loader hooks: objects made while loading are born in generation 4; the
// global object is a root of generation 4.
void GC_SetLoadingGeneration(bool loading);
void CreateGlobalObject();


// The next generation to collect (GenToCollect), from the statistics of
// LastGenCollected's collection.
void GC_ChooseNextGeneration();

// Set while a cycle marks what its disposals kept: objects whose disposal
// ran keep that mark, so that the next cycle frees them without a second call.
extern bool g_GCKeepDisposedFlags;
// Set by FreeAllObjects until the next game loads: the game's code is being
// finalised, so no "@@Dispose@@" method may run.
extern bool g_GCShuttingDown;
// The last cycle disposed of objects: the next one collects the same
// generation, and frees them.
extern bool g_GCCycleDisposed;

// The clock of one step: over when the work done since the last look would
// no longer fit before the deadline (-1: no deadline), so that a step ends
// within its budget rather than just past it. The work between two looks
// follows what the work costs: an object out of the cache (or out of the
// page tables) costs a hundred times one in it, so a fixed count of work
// between looks would let a step run far past its deadline. The count halves
// while a stretch takes longer than kLookEvery and doubles while it takes
// less than half of it; a look costs about one cached object. It never
// exceeds kMaxWork: a stretch that passes from cached objects to objects
// out of the cache and the page tables (up to a microsecond each on a
// virtual machine) runs unseen until the next look, so that 1,024 of them
// could hold a step of a 100 us budget for a millisecond.
struct GCStepClock {
    static constexpr int64_t kLookEvery = 8;  // µs
    static constexpr int32_t kMaxWork = 128;
    int64_t deadline;
    int64_t last;
    int32_t every = 32;  // work between looks
    int32_t work = 0;
    // Work that fits before the next look (no deadline: any amount).
    int32_t Left() const { return deadline < 0 ? INT32_MAX : std::max(every - work, 1); }
    // Adds work done; true when the clock was looked at and the deadline
    // would pass during the next stretch.
    bool Over(int32_t done)
    {
        if (deadline < 0) return false;
        work += done;
        if (work < every) return false;
        work = 0;
        const int64_t now = Timing_Time();
        const int64_t took = now - last;
        last = now;
        if (took > kLookEvery) every = every > 1 ? every / 2 : 1;
        else if (took * 2 < kLookEvery && every < kMaxWork) every *= 2;
        // A stretch may take twice the last one (an entry that faults in
        // a page): the step leaves room for that.
        return now + 2 * took > deadline;
    }
};

// Room a step leaves before its deadline for what its clock cannot see
// coming: the processor taken away for a while, or memory brought back in,
// makes one stretch of work between two looks take many times the last one.
// The room follows how steps end, so that about one step in two hundred ends
// past its deadline: a late step widens it by much, every other step narrows
// it by little, down to nothing where nothing intrudes. It never takes more
// than a quarter of a step's budget.
struct GCStepReserve {
    static constexpr float kLateShare = 0.005f;  // steps that may end late
    static constexpr float kStride = 8.0f;  // µs
    float reserve = 0.0f;  // µs
    // Room for a step of this budget.
    int64_t For(int64_t budget) const { return std::min(int64_t(reserve), budget / 4); }
    void Record(bool late, int64_t budget)
    {
        reserve += late ? kStride * (1.0f - kLateShare) : -kStride * kLateShare;
        reserve = std::clamp(reserve, 0.0f, float(std::max<int64_t>(budget / 4, 0)));
    }
};
extern GCStepReserve GCstepreserve;

// The mark bitmap covers the whole table; words added are cleared, and a new
// cycle clears only the words of the slots it sweeps (only those are read),
// not the whole table. The table sizes it when it grows, so that the new
// memory is not first touched within a step.
void GC_SizeMarkBitmap();

// Internal steps of a cycle, shared by the collector's files.
// Marks every grey entry left, without looking at the clock.
void GC_MarkAll();
// Queues the root set (forced); answers the largest age of a root of the
// generation itself.
int32_t GC_GreyRootSet(CGCGeneration& gen);
// The end of a cycle whose marking is done: pre-sweep list, disposals,
// sweep, promotion, compaction, statistics. Each but the promotion goes on
// over later steps when the step's deadline passes (deadline -1: all now).
void GC_FinishCycle(int N, int frame, bool force, int64_t stepStart, int32_t rootAge, int64_t deadline);
// Whether the running young cycle is catching up with a program that makes
// objects faster than frame-budget steps reclaim them (its steps take more
// time, and its sweep waits for the collector thread rather than go on
// without it).
bool GC_CatchingUp();
// The sweep or the compaction of a cycle is in progress: steps go on with it
// instead of marking (GCstate stays marking meanwhile). While the pre-sweep
// list is built and its disposals are checked, steps mark first.
bool GC_CycleEnding();
// The pre-sweep list is being built, or its disposals checked.
bool GC_ListingGarbage();
void GC_ContinueCycleEnd(int64_t stepStart, int64_t deadline);
// Finishes a cycle's end in progress at once: before a new cycle, a reset
// or a drain of the collector thread.
void GC_CompleteCycleEnd();
// An object freed outside the sweep leaves the sweep in progress.
void GC_ForgetSweptObject(QXObjectBase* object);
// Main thread: releases the strings and arrays a context collected, gives
// its cells back to the main free list and empties those lists.
void GC_ProcessContext(GCContext& context);
// Deletes the array holders a context kept until its releases were done.
void GC_DeleteDeferredHolders(GCContext& context);
void GC_AppendRef(void* pointer, bool isValue, bool force);
// Empties the generation's dynamic roots and has the source name them afresh.
void GC_ListDynamicRoots(CGCGeneration& gen);
// Frees an object a collection found unreachable: leaves the root sets and
// the table, and goes to the collector thread's next batch when threaded
// and it may be freed there.
void GC_FreeUnreachable(QXObjectBase* object, bool threaded);
// A survivor moves up one generation, with its place in the root sets (the
// caller keeps the generation's slot range).
void GC_PromoteObject(QXObjectBase* object);
// The main-thread releases of the objects freed since the last call are
// done: the array holders they kept go.
void GC_SweepReleasesDone();
// Hands the objects freed for the collector thread over to it as a batch.
void GC_HandOverBatch();

// Young collections inside an older cycle: while a cycle of generation 2 or
// above marks over many steps, each step first collects generation 0 whole
// (when enough objects were made since the last young collection), marking
// with its own list and bitmap so that the older cycle's marks stay as they
// were. It frees only what the older cycle has not queued and no disposal
// waits for, and moves what it reached up to generation 1. Its marking gives up past the deadline (-1: none) once it has
// done a little (see CollectorYoung.cpp). Answers whether it collected.
bool GC_CollectYoungDuringCycle(int64_t deadline);
// A new cycle tries young collections afresh: the back-off of the last goes.
void GC_YoungNewCycle();
// Young collections inside older cycles (on; a switch for measuring).
extern bool GCYoungDuringOld;
// Objects to make between two young collections inside an older cycle.
constexpr int64_t GC_YOUNG_EVERY = 256;
// What the young collections inside older cycles did since the start: how
// many ran and the objects they freed.
struct GCYoungFigures {
    int64_t collections = 0;
    int64_t freed = 0;
    int64_t givenUp = 0;  // stopped at their time, freeing nothing
    int64_t onMainThread = 0;  // freed on the main thread (the collector thread was busy)
    int64_t promoted = 0;  // young survivors moved up to generation 1
};
extern GCYoungFigures GCyoung;
