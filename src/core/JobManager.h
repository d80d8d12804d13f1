// Background jobs on a small pool of worker threads, and main-thread jobs
// run in the frame's spare time. A job may hold a task token while it is
// queued or running, and may wait until none of a set of tokens exists.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "core/HashMap.h"
#include "core/Mutex.h"

class CThread;
class JobManager;

using JobFunc = void (*)(int64_t argument);

struct Job {
    int64_t id;
    JobFunc func;
    JobFunc func2; // kept with the job, never called here
    int64_t argument;
    int32_t token;
    int32_t* deps;
    int32_t depCount;
};

class JobWorker {
public:
    enum State : int32_t { kNoThread = 0, kRunning = 1, kIdle = 2, kStopping = 3, kFinished = 4 };

    JobWorker(JobManager& manager, int32_t index, bool threaded);
    // Stops and joins the thread; jobs still queued are dropped.
    ~JobWorker();
    JobWorker(const JobWorker&) = delete;
    JobWorker& operator=(const JobWorker&) = delete;

    int64_t AddNewJob(JobFunc func, JobFunc func2, int64_t argument, int32_t token, const int32_t* deps,
                      int32_t depCount);
    // One step of the worker loop. False when a thread worker should end.
    bool Process();
    // Runs one runnable job; false only when jobs wait and none can run.
    bool ExecuteJob();
    // Joins a thread that ended, or is ending, after idling; no-op otherwise.
    void CleanupFinishedThread();
    // Whether the thread ended or is ending after idling and waits to be joined.
    bool ThreadStopped() const
    {
        int32_t state = GetState();
        return state == kStopping || state == kFinished;
    }

    int32_t Queued() const { return m_queued.load(std::memory_order_acquire); }
    int32_t GetState() const { return m_state.load(std::memory_order_acquire); }
    int32_t Capacity() const;
    int32_t MostQueued() const;
    int64_t CurrentJob() const { return m_currentJob.load(std::memory_order_acquire); }
    bool IsThreadWorker() const { return m_threaded; }

private:
    static void* ThreadFunc(void* self);
    void Start();              // worker mutex held
    void ReapThreadLocked();   // worker mutex held; joins a thread told to stop
    void PushLocked(Job* job); // worker mutex held

    JobManager& m_manager;
    const bool m_threaded;
    CThread* m_thread = nullptr;
    Mutex* m_termMutex = nullptr;
    bool m_startFailed = false;
    std::vector<Job*> m_ring;
    int32_t m_head = 0;
    int32_t m_tail = 0;
    std::atomic<int32_t> m_queued{0};
    int32_t m_capacity = 8;
    int32_t m_mostQueued = 0;
    const int32_t m_index;
    std::atomic<int32_t> m_state{kNoThread};
    std::atomic<int64_t> m_currentJob{-1};
    // Guards the ring, head, tail, the thread and the state changes made
    // under it; the thread sleeps on m_wake with it, so a job queued between
    // the test for work and the sleep always wakes it.
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    int64_t m_idleSince = -1;
};

class JobManager {
public:
    static constexpr int64_t kIdleLimitUs = 10000000;
    static constexpr int64_t kBlockedPollUs = 250;

    JobManager() = default;
    ~JobManager();
    JobManager(const JobManager&) = delete;
    JobManager& operator=(const JobManager&) = delete;

    // 1 worker below 4 hardware threads, else two fewer than there are.
    static int32_t WorkerCountFor(int hardwareThreads);
    void Init();
    void Init(int hardwareThreads);
    void Start() {}

    // Job id, or -1 when nothing was queued.
    int64_t AddNewJob(JobFunc func, JobFunc func2, int64_t argument, int32_t token, const int32_t* deps,
                      int32_t depCount, bool mainThread);
    // Runs main-thread jobs within the budget (microseconds); the budget left.
    int64_t Process(int64_t budgetMicros);
    // Joins every worker thread that ended after idling.
    void ReapStoppedWorkers();

    int32_t GenTaskToken();
    void AcquireTaskToken(int32_t token);
    void ReleaseTaskToken(int32_t token);
    bool CheckTaskTokensExist(const int32_t* tokens, int32_t count);

    int32_t WorkerCount() const { return static_cast<int32_t>(m_workers.size()); }
    JobWorker& Worker(int32_t i) { return *m_workers[static_cast<size_t>(i)]; }
    JobWorker& MainWorker() { return *m_mainWorker; }
    // How long a thread worker stays without work before its thread ends.
    int64_t IdleLimit() const { return m_idleLimit.load(std::memory_order_relaxed); }
    void SetIdleLimit(int64_t micros) { m_idleLimit.store(micros, std::memory_order_relaxed); }

private:
    std::vector<JobWorker*> m_workers;
    JobWorker* m_mainWorker = nullptr;
    std::atomic<int32_t> m_nextToken{0};
    CHashMap<int, int32_t, 3, CHashMapGrowOnLongProbe<CHashMapPolicy<int>>> m_tokens;
    Mutex m_mutex{"JobManager"};
    std::atomic<int64_t> m_idleLimit{kIdleLimitUs};
};

// The run's job manager, made by JobManager_Start; null before.
extern JobManager* g_pJobManager;
void JobManager_Start();
bool JobManager_Exists();
int64_t JobManager_Process(int64_t budgetMicros);
// Joins the run's worker threads that ended after idling (a game's end and
// the process's exit call it; frames do it as they pass).
void JobManager_ReapStoppedWorkers();
