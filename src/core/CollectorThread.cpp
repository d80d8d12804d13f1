// The collector thread ("GC Thread") frees the objects a sweep found
// unreachable, in the frame's spare time. It never releases strings or
// arrays and never touches the object table: it hands cells and releases
// back through its context, which the main thread takes back while the
// thread is idle. The two sides meet only through the batch counters, and
// the list of what the collector's next steps will read, which the thread
// reads first (CollectorWarm.h).
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "core/Saturate.h"
#include "core/CollectorSpareBlocks.h"
#include "core/CollectorState.h"
#include "core/CollectorWarm.h"
#include "core/Console.h"
#include "core/GCArrayThing.h"
#include "core/Array.h"
#include "core/Mutex.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "core/Thread.h"
#include "core/Timing.h"
#include "core/ValuePool.h"

GCContext GCContextMain;
QXObjectBase** pObjectsToGC = nullptr;
int32_t ObjectsToGCSize = 0;
int32_t ObjectsToGCCapacity = 0;
int32_t ObjectsToGCSizeSnapshot = 0;
std::atomic<int32_t> ObjectGCbuildframe{0};
std::atomic<int32_t> ObjectGCcleanframe{0};
std::atomic<int32_t> GCThreadExecutionTime{0};
CThread* pGCThread = nullptr;
QXObjectBase* pObjectGCFreeList[GC_FREE_LIST_KINDS];
QXObjectBase* pObjectGCFreeListTail[GC_FREE_LIST_KINDS];

namespace {

Mutex* g_termMutex = nullptr;

// The thread is stopped before the process's statics go away.
struct ThreadStopAtExit {
    ~ThreadStopAtExit() { StopGCThread(); }
} g_stopAtExit;

}  // namespace

bool GCThreadIdle()
{
    return ObjectGCcleanframe.load(std::memory_order_acquire) == ObjectGCbuildframe.load(std::memory_order_relaxed);
}

static void WaitForThread()
{
    while (pGCThread && !GCThreadIdle()) {
        pGCThread->WakeUp();
        std::this_thread::yield();
    }
}

void GC_DeleteDeferredHolders(GCContext& context)
{
    for (int32_t i = context.deferredCount - 1; i >= 0; --i) {
        GCArrayThing* holder = context.pDeferredHolders[i];
        if (!holder) {
            DebugConsoleOutput("NULL array found in free list\n");
            continue;
        }
        if (!holder->m_pArray) DebugConsoleOutput("Array in free list is malformed\n");
        delete holder;
    }
    context.deferredCount = 0;
}

void GC_ProcessContext(GCContext& context)
{
    for (int32_t i = context.decRefCount - 1; i >= 0; --i) {
        RValue* cell = context.pDecRef[i];
        switch (cell->Kind()) {
        case VALUE_STRING:
            RELEASE_RValue(cell);
            break;
        case VALUE_ARRAY:
            if (fCopyOnWriteEnabled && cell->pRefArray) RELEASE_RValue(cell);
            break;
        default:
            DebugConsoleOutput("Invalid rval found in decref list\n");
            break;
        }
        cell->v64 = 0;
        cell->flags = 0;
        cell->kind = VALUE_UNSET;
        if (context.pDecRefRecycle[i]) context.AddCell(cell);
    }
    context.decRefCount = 0;
    if (context.pCellHead) {
        *reinterpret_cast<RValue**>(context.pCellTail) = pRValueFreeList;
        pRValueFreeList = context.pCellHead;
        nRValueFreeCount += int64_t(context.cellCount);
    }
    context.pCellHead = context.pCellTail = nullptr;
    context.cellCount = 0;
}

void ResetObjectGCList()
{
    for (int kind = 0; kind < GC_FREE_LIST_KINDS; ++kind) {
        QXObjectBase* head = pObjectGCFreeList[kind];
        if (!head) continue;
        QXObjectBase* tail = pObjectGCFreeListTail[kind];
        tail->m_pNextObject = QXObjectBase::ms_pFreeList[kind];
        if (QXObjectBase::ms_pFreeList[kind]) QXObjectBase::ms_pFreeList[kind]->m_pPrevObject = tail;
        QXObjectBase::ms_pFreeList[kind] = head;
        pObjectGCFreeList[kind] = pObjectGCFreeListTail[kind] = nullptr;
    }
    GC_ProcessContext(GCContextMain);
    ObjectsToGCSize = 0;
}

void GCDrainThread()
{
    // A sweep in progress has objects waiting for the thread's next batch.
    GC_CompleteCycleEnd();
    if (!pGCThread) return;
    WaitForThread();
    ResetObjectGCList();
    GC_DeleteDeferredHolders(GCContextMain);
}

// Sleeps for the given time, unless woken, looking meanwhile for what the
// collector's next steps will read while a cycle lists it.
static void SleepLooking(CThread* thread, int64_t sleep)
{
    // Measured on the steady clock: the run clock's base can be set again
    // meanwhile (a new game's start), which would stretch the sleep.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::microseconds(sleep);
    for (int64_t left = sleep; left > 0;
         left = std::chrono::duration_cast<std::chrono::microseconds>(end - Clock::now()).count()) {
        if (thread->SleepUntilWoken(int(GC_WarmPollLimit(left))) != 1) return;
        GC_WarmListed();
        GC_PrepareSpareBlocks();
    }
}

void* GCThreadFunc(void* arg)
{
    auto* thread = static_cast<CThread*>(arg);
    bool first = true;
    int64_t previousStart = 0;
    int64_t sleep = 0;
    while (!thread->IsStopRequested()) {
        // What the next collector steps will read comes first.
        GC_WarmListed();
        GC_PrepareSpareBlocks();
        const int64_t now = Timing_Time();
        const bool waiting =
            ObjectGCcleanframe.load(std::memory_order_relaxed) < ObjectGCbuildframe.load(std::memory_order_acquire);
        int64_t deadline = now;
        if (!first) {
            int fps = TruncSaturated32(g_GameTimer.GetFPS());
            if (fps < 2) fps = 1;
            const int64_t frame = 1000000 / fps;
            const int64_t t = waiting ? now - previousStart : frame;
            deadline = now + std::min({t, frame, int64_t(40000)});
        }
        if (waiting) {
            // Holders of the last batch: the main thread has released what
            // pointed into their storage by now.
            GC_DeleteDeferredHolders(GCContextMain);
            for (int32_t i = 0; i < ObjectsToGCSizeSnapshot; ++i) {
                // The objects were last touched on the main thread: each is
                // fetched a few frees ahead, and its variables' map once the
                // object has come in.
                if (i + 8 < ObjectsToGCSizeSnapshot) __builtin_prefetch(pObjectsToGC[i + 8]);
                if (i + 4 < ObjectsToGCSizeSnapshot) __builtin_prefetch(pObjectsToGC[i + 4]->m_pVars);
                QXObjectBase::ThreadFree(pObjectsToGC[i], false, &GCContextMain);
            }
            ObjectGCcleanframe.fetch_add(1, std::memory_order_release);
        }
        if (!first) {
            const int64_t after = Timing_Time();
            GCThreadExecutionTime.store(int32_t(after - now), std::memory_order_relaxed);
            const double x = GCThreadFuncWaitMargin * double(deadline - after);
            if (double(sleep) > x) sleep = int64_t(x);
            else sleep += int64_t(GCThreadFuncWaitBlend * double(deadline - after - sleep));
            sleep = std::max<int64_t>(sleep, 0);
            if (sleep > 0) SleepLooking(thread, sleep);
        }
        first = false;
        previousStart = now;
    }
    return nullptr;
}

void StartGCThread()
{
    if (pGCThread) return;
    // The list's pages are faulted in now, not by the first step that fills it.
    std::memset(static_cast<void*>(GCwarmlist.entries), 0, sizeof(GCwarmlist.entries));
    g_termMutex = new Mutex("TermMutex");
    pGCThread = new CThread();
    pGCThread->m_pTermMutex = g_termMutex;
    pGCThread->m_bPassSelf = 1;
    if (!pGCThread->Start(GCThreadFunc, nullptr, "GC Thread", CThread::ePriority_Normal)) {
        delete pGCThread;
        pGCThread = nullptr;
    }
}

void StopGCThread()
{
    GC_CompleteCycleEnd();
    if (!pGCThread) return;
    WaitForThread();
    pGCThread->RequestStop();
    pGCThread->WaitForExit();
    delete pGCThread;
    pGCThread = nullptr;
    delete g_termMutex;
    g_termMutex = nullptr;
    // A list handed over and never read is dropped.
    GCwarmlist.state.store(GCWarmList::kFree, std::memory_order_relaxed);
    ResetObjectGCList();
    GC_DeleteDeferredHolders(GCContextMain);
    GC_FreeSpareBlocks();
}
