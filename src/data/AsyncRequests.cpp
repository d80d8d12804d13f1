/*
 * Runs asynchronous requests to their end on the thread that calls ProcessAsyncRequests. Requests
 * sit in a linked list guarded by HttpMutex, and work posted from other threads waits in a queue
 * with a lock of its own. Each stage first runs the queued work, then walks the list, reports
 * progress and retires finished requests through their callbacks. ClearAsyncRequests ends the run:
 * it waits for the counted workers, drops queued work and retires what is left.
 */
#include "data/AsyncRequests.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "core/Console.h"
#include "core/JobManager.h"
#include "core/MemoryManager.h"
#include "core/Mutex.h"
#include "data/DsAsyncMap.h"
#include "data/DsAsyncMapEvents.h"
#include "data/DsMap.h"
#include "data/DsTable.h"

namespace {

HTTP_REQ_CONTEXT* s_head = nullptr;
// Ids count up for the whole process: a restart keeps numbering on.
int32_t s_nextId = 0;
// Number of the current stage; a request remembers the last one it was polled in.
uint32_t s_stage = 0;

// An entry ends in one of two ways: a stage calls run, or ClearAsyncRequests calls drop, which may
// be null.
struct MainThreadWork {
    void (*run)(int64_t);
    void (*drop)(int64_t);
    int64_t argument;
};

std::mutex& WorkLock()
{
    // Never deleted, so a thread still running while the process exits does not find a destroyed
    // lock.
    static std::mutex* lock = new std::mutex;
    return *lock;
}

std::deque<MainThreadWork>& Work()
{
    static auto* work = new std::deque<MainThreadWork>;
    return *work;
}

std::atomic<int32_t> s_workers{0};

std::deque<MainThreadWork> TakeWork()
{
    std::deque<MainThreadWork> batch;
    std::lock_guard<std::mutex> hold(WorkLock());
    // Swapping the queue out lets the work run without WorkLock held, so it can queue more; that
    // goes into the next batch.
    batch.swap(Work());
    return batch;
}

class Hold {
public:
    // HttpMutex must let its owner lock it again: ProcessAsyncRequests holds it while deleting a
    // request, whose destructor takes it too.
    Hold() { HttpMutex().Lock(); }
    ~Hold() { HttpMutex().Unlock(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
};

// Runs the clean-up and deletes the record however its event ends.
struct Retire {
    HTTP_REQ_CONTEXT* request;
    ~Retire()
    {
        // The clean-up comes before the delete, so it can still read the request's buffer, URL and
        // map.
        if (request->m_pCleanupCallback) request->m_pCleanupCallback(request);
        delete request;
    }
};

}  // namespace

char* AsyncCopyText(const char* text)
{
    if (!text) return nullptr;
    const size_t n = strlen(text) + 1;
    auto* copy = static_cast<char*>(MemoryManager::Alloc(n, __FILE__, __LINE__, false));
    memcpy(copy, text, n);
    return copy;
}

Mutex& HttpMutex()
{
    static Mutex* mutex = new Mutex("HttpMutex");
    return *mutex;
}

HTTP_REQ_CONTEXT* AsyncRequestsHead() { return s_head; }

int32_t AsyncRequestCounter()
{
    Hold hold;
    return s_nextId;
}

HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(const char* url, int32_t bufferLength, ResultCallback result,
                                   CleanupCallback cleanup, void* user, bool append)
    : m_pUserData(user), m_pResultCallback(result), m_pCleanupCallback(cleanup),
      m_bufferCapacity(bufferLength > 0 ? bufferLength : 0)
{
    Hold hold;
    if (m_bufferCapacity > 0) {
        m_pBuffer = static_cast<uint8_t*>(MemoryManager::Alloc(size_t(m_bufferCapacity), __FILE__, __LINE__, false));
        memset(m_pBuffer, 0xFF, size_t(m_bufferCapacity));
    }
    m_resultMap = CreateDsMap(0);
    m_pURL = AsyncCopyText(url);
    // Taken while the mutex is held, so two threads creating requests cannot get the same id.
    m_id = s_nextId++;
    if (append && s_head) {
        HTTP_REQ_CONTEXT* last = s_head;
        while (last->m_pNext) last = last->m_pNext;
        last->m_pNext = this;
    } else {
        m_pNext = s_head;
        s_head = this;
    }
}

HTTP_REQ_CONTEXT::~HTTP_REQ_CONTEXT()
{
    Hold hold;
    MemoryManager::Free(m_pBuffer);
    MemoryManager::Free(m_pURL);
    if (m_resultMap != -1) {
        DestroyDsMap(m_resultMap, true);
        m_resultMap = -1;
    }
}

void HTTP_REQ_CONTEXT::SetResponseHeaders(char* text)
{
    // Held until the last header is added, so the map found by GetDsMap cannot be changed by
    // another holder meanwhile.
    DS_AutoMutex lock;
    CDS_Map* map = GetDsMap(m_resultMap);
    if (!map) {
        DebugConsoleOutput("Unable to find ResponseHeaders map\n");
        return;
    }
    char* line = text;
    // Splits the text in place, overwriting separators with terminators. "A: 1\r\nB: 2" adds A
    // with "1" and B with "2"; a line without ": " is skipped, and a value may itself contain ":
    // ".
    while (line && *line) {
        char* end = strstr(line, "\r\n");
        if (end) *end = '\0';
        if (char* colon = strstr(line, ": ")) {
            *colon = '\0';
            map->Add(line, 0.0, colon + 2);
        }
        line = end ? end + 2 : nullptr;
    }
}

void QueueMainThreadWork(void (*run)(int64_t), void (*drop)(int64_t), int64_t argument)
{
    std::lock_guard<std::mutex> hold(WorkLock());
    Work().push_back({run, drop, argument});
}

bool StartAsyncWorker(void (*job)(int64_t), int64_t argument)
{
    if (!g_pJobManager) return false;
    // Counted before the job is handed over, because it may finish and call AsyncWorkerDone before
    // AddNewJob returns. A refused job is taken off again.
    ++s_workers;
    if (g_pJobManager->AddNewJob(job, nullptr, argument, -1, nullptr, 0, false) >= 0) return true;
    --s_workers;
    return false;
}

// An accepted job must reach this exactly once: a missed call leaves ClearAsyncRequests waiting
// forever.
void AsyncWorkerDone() { --s_workers; }

void ProcessAsyncRequests(void (*runEvent)(int subtype))
{
    Hold hold;
    for (const MainThreadWork& work : TakeWork()) work.run(work.argument);
    // Records made while the stage runs wait for the next one.
    const int32_t limit = s_nextId;
    const uint32_t stage = ++s_stage;
    // Points at the pointer leading to the request, so unlinking works the same at the head and
    // further down.
    HTTP_REQ_CONTEXT** link = &s_head;
    while (HTTP_REQ_CONTEXT* request = *link) {
        if (!request->m_active || request->m_id >= limit) {
            link = &request->m_pNext;
            continue;
        }
        // The walk restarts after each retired request; the stage number keeps the frame callback
        // to one call per stage.
        if (request->m_state != HTTP_REQ_CONTEXT::kFinished && request->m_pFrameCallback &&
            request->m_lastStage != stage) {
            request->m_lastStage = stage;
            request->m_pFrameCallback(request);
        }
        if (request->m_state == HTTP_REQ_CONTEXT::kReceiving && request->m_pResultCallback) {
            // A download under way reports its progress in every stage that
            // finds it receiving; the request stays listed.
            const int map = CreateDsMap(5, "id", double(request->m_id), nullptr, "status", 1.0, nullptr, "url", 0.0,
                                        request->m_pURL ? request->m_pURL : "", "contentLength",
                                        double(request->m_contentLength), nullptr, "sizeDownloaded",
                                        double(request->m_received), nullptr);
            RunAsyncMapEvent(map, 62, runEvent);
        }
        if (request->m_state != HTTP_REQ_CONTEXT::kFinished) {
            link = &request->m_pNext;
            continue;
        }
        *link = request->m_pNext;
        // Unlinked before its callbacks run, so code that walks the list or restarts a stage no
        // longer meets it.
        request->m_pNext = nullptr;
        {
            Retire retire{request};
            int map = -1;
            const int subtype =
                request->m_pResultCallback ? request->m_pResultCallback(request, request->m_pUserData, &map) : -1;
            // Without a result callback the subtype stays -1, and the request is retired with no
            // event.
            if (subtype >= 60 && map >= 0) RunAsyncMapEvent(map, subtype, runEvent);
        }
        // Game code may have changed the list: walk it again from the start.
        link = &s_head;
    }
}

void ClearAsyncRequests()
{
    // Workers may still be reading what the run is about to free.
    while (s_workers.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (const MainThreadWork& work : TakeWork())
        if (work.drop) work.drop(work.argument);
    // Taken only after the wait: a worker needing HttpMutex to finish could otherwise never do so.
    Hold hold;
    while (HTTP_REQ_CONTEXT* request = s_head) {
        s_head = request->m_pNext;
        // Leaving the scope runs the clean-up and the delete; the result callback and the event
        // are skipped.
        Retire retire{request};
    }
}
