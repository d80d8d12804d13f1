// Work that finishes outside the frame (buffer saves and loads, zip jobs,
// HTTP and dialogs) travels in request records on one list guarded by
// "HttpMutex". Each frame's asynchronous stage runs the per-frame callback of
// every active record made before the stage began, raises a progress event
// (62) for each one still receiving (state 3), then delivers the finished
// ones (state 7): the result callback names a map and an event
// subtype, the event runs with the map in async_load (subtypes below 60 raise
// nothing), the map is destroyed, the clean-up callback runs and the record
// is deleted.
#pragma once

#include <cstdint>

class Mutex;

// The request lock: the stage holds it while game code runs. Recursive, so
// game code may make records inside the stage. Lock order: this, then
// "DsMutex".
Mutex& HttpMutex();

// The id the next request will get.
int32_t AsyncRequestCounter();

// A memory-manager copy of the text (null for null), for the texts that
// requests and their operations own.
char* AsyncCopyText(const char* text);

class HTTP_REQ_CONTEXT {
public:
    // Sets *map to the map to raise and answers the event subtype.
    using ResultCallback = int (*)(HTTP_REQ_CONTEXT* request, void* user, int* map);
    using CleanupCallback = void (*)(HTTP_REQ_CONTEXT* request);
    using FrameCallback = void (*)(HTTP_REQ_CONTEXT* request);

    static constexpr int32_t kStarted = 1;
    static constexpr int32_t kReceiving = 3;
    static constexpr int32_t kFinished = 7;

    // A record with its own result map, linked at the head of the list (at
    // the tail when append). A buffer of bufferLength bytes is 0xFF-filled.
    HTTP_REQ_CONTEXT(const char* url, int32_t bufferLength, ResultCallback result, CleanupCallback cleanup,
                     void* user, bool append);
    // Frees the buffer, the url and the result map; the stage unlinks first.
    virtual ~HTTP_REQ_CONTEXT();
    HTTP_REQ_CONTEXT(const HTTP_REQ_CONTEXT&) = delete;
    HTTP_REQ_CONTEXT& operator=(const HTTP_REQ_CONTEXT&) = delete;

    // Adds each "name: value" line of the header text (split at "\r\n",
    // modified in place) to the result map.
    void SetResponseHeaders(char* text);

    HTTP_REQ_CONTEXT* m_pNext = nullptr;
    uint8_t* m_pBuffer = nullptr;
    void* m_pUserData;
    char* m_pURL = nullptr;
    ResultCallback m_pResultCallback;
    CleanupCallback m_pCleanupCallback;
    FrameCallback m_pFrameCallback = nullptr;
    bool m_active = true;
    int32_t m_state = kStarted;
    int32_t m_id;
    uint8_t m_result = 0;
    int32_t m_status = 200;
    int32_t m_resultMap = -1;
    int32_t m_dataLength = 0;
    int32_t m_bufferCapacity;
    int32_t m_received = 0;
    int32_t m_contentLength = -1;
    // The stage that last ran the per-frame callback, so a walk restarted
    // after an event runs it once per stage.
    uint32_t m_lastStage = 0;
};

// Work that job workers hand back to the main thread (any thread may queue
// it): run at the start of the next stage, or dropped with drop at the end
// of the run.
void QueueMainThreadWork(void (*run)(int64_t argument), void (*drop)(int64_t argument), int64_t argument);
// Starts a job worker for a request's work and counts it until the job
// calls AsyncWorkerDone, so that the end of the run can wait for it. False
// when no worker took the job.
bool StartAsyncWorker(void (*job)(int64_t argument), int64_t argument);
void AsyncWorkerDone();

// The first record of the list (walk it through m_pNext); the caller holds
// HttpMutex or runs inside the stage.
HTTP_REQ_CONTEXT* AsyncRequestsHead();

// Runs the stage over the list; the caller holds HttpMutex. runEvent raises
// an asynchronous event of the subtype on the listening instances.
void ProcessAsyncRequests(void (*runEvent)(int subtype));
// Waits for the counted workers, drops the work they handed back and deletes
// every record without delivering it (end of the run).
void ClearAsyncRequests();
