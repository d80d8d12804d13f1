/*
 * Runs one worker's queue: a ring of jobs filled by AddNewJob from other threads and emptied by
 * ExecuteJob. A threaded worker gets its thread with its first job; the thread loops in Process,
 * sleeps on m_wake when the ring is empty and ends after the idle limit. The next job, or a
 * cleanup call, then joins it. The worker without a thread uses the same steps, driven by its
 * caller. The ring changes only under m_mutex, while jobs run outside it.
 */
#include <chrono>
#include <cstring>

#include "core/Console.h"
#include "core/JobManager.h"
#include "core/Thread.h"
#include "core/Timing.h"

namespace {

std::atomic<int64_t> g_NextJobId{0};

void FreeJob(Job* job)
{
    delete[] job->deps;
    delete job;
}

} // namespace

// The ring's size here must equal m_capacity's initial 8, since positions wrap by m_capacity.
JobWorker::JobWorker(JobManager& manager, int32_t index, bool threaded)
    : m_manager(manager), m_threaded(threaded), m_ring(8, nullptr), m_index(index)
{
}

JobWorker::~JobWorker()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_thread) {
            m_thread->RequestStop();
            m_wake.notify_all();
        }
    }
    // The join is made without the mutex, because a thread woken from its wait must take the mutex
    // again before it can see the stop request.
    if (m_thread) {
        m_thread->WaitForExit();
        delete m_thread;
        delete m_termMutex;
    }
    for (; m_queued.load() > 0; m_queued.fetch_sub(1)) {
        FreeJob(m_ring[static_cast<size_t>(m_head)]);
        m_head = (m_head + 1) % m_capacity;
    }
}

int32_t JobWorker::Capacity() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_capacity;
}

int32_t JobWorker::MostQueued() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_mostQueued;
}

void JobWorker::PushLocked(Job* job)
{
    // One slot stays free, so m_head == m_tail means an empty ring and ExecuteJob can end its scan
    // at m_tail. With capacity 8 and 7 jobs queued, the ring grows to 16 before the next goes in.
    // If m_head is 5 and m_tail 4, slots 0-3 are copied to 8-11 and m_tail becomes 12.
    if (m_queued.load() >= m_capacity - 1) {
        int32_t old = m_capacity;
        m_capacity = old == 0 ? 2 : old * 2;
        m_ring.resize(static_cast<size_t>(m_capacity), nullptr);
        // A wrapped queue continues past the old end, so its order holds.
        if (m_tail < m_head) {
            for (int32_t i = 0; i < m_tail; ++i) m_ring[static_cast<size_t>(old + i)] = m_ring[static_cast<size_t>(i)];
            m_tail += old;
        }
    }
    m_ring[static_cast<size_t>(m_tail)] = job;
    m_tail = (m_tail + 1) % m_capacity;
    int32_t queued = m_queued.fetch_add(1) + 1;
    if (queued > m_mostQueued) m_mostQueued = queued;
}

int64_t JobWorker::AddNewJob(JobFunc func, JobFunc func2, int64_t argument, int32_t token, const int32_t* deps,
                             int32_t depCount)
{
    if (!func) return -1;
    Job* job = new Job{g_NextJobId.fetch_add(1), func, func2, argument, -1, nullptr, 0};
    if (token >= 0) {
        job->token = token;
        // The hold is taken before the job is queued, so the token exists for as long as the job
        // waits or runs. A job must therefore not list its own token among its dependencies.
        m_manager.AcquireTaskToken(token);
    }
    if (deps && depCount > 0) {
        job->deps = new int32_t[static_cast<size_t>(depCount)];
        std::memcpy(job->deps, deps, sizeof(int32_t) * static_cast<size_t>(depCount));
        job->depCount = depCount;
    }
    int64_t id = job->id;

    std::lock_guard<std::mutex> lock(m_mutex);
    PushLocked(job);
    if (!m_threaded) return id;
    // A thread told to stop will not look at the queue again: wait for it to
    // end and start a new one, so this job cannot be left behind.
    int32_t state = m_state.load();
    if (state == kStopping || state == kFinished) ReapThreadLocked();
    if (m_state.load() == kNoThread)
        Start();
    else
        m_wake.notify_one();
    return id;
}

void JobWorker::ReapThreadLocked()
{
    if (!m_thread) return;
    // Joining with the worker mutex held cannot deadlock: kStopping is set under that mutex just
    // before the thread's last unlock, and it takes no lock here afterwards. kNoThread is stored
    // after the join, so the thread's own kFinished cannot overwrite it.
    m_thread->WaitForExit();
    m_thread->CleanPlatformSpecificData();
    delete m_thread;
    delete m_termMutex;
    m_thread = nullptr;
    m_termMutex = nullptr;
    m_state.store(kNoThread);
}

void JobWorker::Start()
{
    if (!m_threaded) return;
    if (m_startFailed) DebugConsoleOutput("Job worker thread %d being restarted incorrectly\n", m_index);
    m_termMutex = new Mutex("TermMutex");
    m_thread = new CThread;
    m_thread->m_pTermMutex = m_termMutex;
    m_thread->m_bPassSelf = 0;
    if (m_thread->Start(&JobWorker::ThreadFunc, this, "Job Worker Thread", CThread::ePriority_Normal)) {
        m_startFailed = false;
        // The caller still holds the mutex, so the new thread cannot take a job or go idle before
        // this store.
        m_state.store(kRunning);
        return;
    }
    // The job stays queued; the next job for this worker tries again.
    delete m_thread;
    delete m_termMutex;
    m_thread = nullptr;
    m_termMutex = nullptr;
    m_startFailed = true;
}

void* JobWorker::ThreadFunc(void* self)
{
    JobWorker* worker = static_cast<JobWorker*>(self);
    while (worker->Process()) {
    }
    worker->m_state.store(kFinished);
    return nullptr;
}

bool JobWorker::Process()
{
    if (m_queued.load() > 0) {
        m_state.store(kRunning);
        if (!ExecuteJob() && m_threaded) Timing_Sleep(JobManager::kBlockedPollUs);
        // A stop request is honoured between jobs, even with more of them queued.
        return !(m_threaded && m_thread->IsStopRequested());
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_threaded && m_thread->IsStopRequested()) return false;
    // A job may have arrived between the first test and the lock; sleeping now would miss its
    // wake-up.
    if (m_queued.load() != 0) return true;
    int64_t now = Timing_Time();
    if (m_state.load() != kIdle) {
        // The idle time counts from the first empty pass, and running a job restarts it. With a
        // limit of 10 s, a wake-up after 4 s that finds nothing leads to a wait of 6 s more.
        m_idleSince = now;
        m_state.store(kIdle);
    } else if (m_threaded && now - m_idleSince >= m_manager.IdleLimit()) {
        m_state.store(kStopping);
        m_thread->RequestStop();
        return false;
    }
    if (!m_threaded) return true;
    int64_t wait = m_manager.IdleLimit() - (now - m_idleSince);
    if (wait > 0) m_wake.wait_for(lock, std::chrono::microseconds(wait));
    return true;
}

bool JobWorker::ExecuteJob()
{
    if (m_queued.load() == 0) return true;
    Job* job;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        int32_t pos = m_head;
        for (;;) {
            Job* candidate = m_ring[static_cast<size_t>(pos)];
            // The first job with none of its tokens left is taken, so a blocked job does not hold
            // up those behind it. With A blocked in A, B, C, B runs, A moves into B's slot and
            // m_head steps on to it, leaving A, C.
            if (candidate->depCount <= 0 || !candidate->deps ||
                !m_manager.CheckTaskTokensExist(candidate->deps, candidate->depCount))
                break;
            pos = (pos + 1) % m_capacity;
            if (pos == m_tail) return false;
        }
        job = m_ring[static_cast<size_t>(pos)];
        // The jobs passed over move up one place each, keeping their order.
        while (pos != m_head) {
            int32_t prev = (pos + m_capacity - 1) % m_capacity;
            m_ring[static_cast<size_t>(pos)] = m_ring[static_cast<size_t>(prev)];
            pos = prev;
        }
        m_ring[static_cast<size_t>(m_head)] = nullptr;
        m_head = (m_head + 1) % m_capacity;
        m_queued.fetch_sub(1);
    }
    m_currentJob.store(job->id);
    // The mutex is free here, so the job may itself queue work on this worker.
    job->func(job->argument);
    // The release follows the call, so jobs waiting on this token start only after the work is
    // done.
    if (job->token != -1) m_manager.ReleaseTaskToken(job->token);
    m_currentJob.store(-1);
    FreeJob(job);
    return true;
}

void JobWorker::CleanupFinishedThread()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A stopping thread only has to return: joining it waits no longer.
    if (!ThreadStopped()) return;
    ReapThreadLocked();
    // Only a thread that saw an empty queue ends; a job queued since started
    // a new one, so nothing waits here without a thread.
}
