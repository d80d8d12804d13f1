/*
 * Spreads jobs over workers that each have their own queue, and counts the holders of the task
 * tokens that make one job wait for another. AddNewJob picks a worker and hands the job on; the
 * frame drains the main-thread worker through Process, which then joins threads that idled out.
 * Workers call back here to take, release and test tokens. m_mutex guards the token map and is
 * taken while a worker's mutex is held, so code holding it must not enter a worker.
 */
#include "core/JobManager.h"

#include <cstdlib>

#include "core/Error.h"
#include "core/Thread.h"
#include "core/Timing.h"

namespace {

// A worker with nothing queued and asleep is taken without looking further.
constexpr int kMaxSamples = 8;

} // namespace

JobManager::~JobManager()
{
    // Each delete joins a thread whose running job may still release its token, so this happens
    // while the token map and its mutex, destroyed after this body, still exist.
    for (JobWorker* worker : m_workers) delete worker;
    delete m_mainWorker;
}

int32_t JobManager::WorkerCountFor(int hardwareThreads)
{
    return hardwareThreads < 4 ? 1 : hardwareThreads - 2;
}

void JobManager::Init()
{
    Init(CThread::GetNumAvailableHardwareThreads());
}

void JobManager::Init(int hardwareThreads)
{
    int32_t count = WorkerCountFor(hardwareThreads);
    m_workers.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) m_workers.push_back(new JobWorker(*this, i, true));
    m_mainWorker = new JobWorker(*this, -1, false);
}

int64_t JobManager::AddNewJob(JobFunc func, JobFunc func2, int64_t argument, int32_t token, const int32_t* deps,
                              int32_t depCount, bool mainThread)
{
    if (mainThread || m_workers.empty())
        return m_mainWorker ? m_mainWorker->AddNewJob(func, func2, argument, token, deps, depCount) : -1;

    int32_t count = WorkerCount();
    int32_t samples = count < kMaxSamples ? count : kMaxSamples;
    JobWorker* chosen = nullptr;
    int32_t fewest = 0;
    // Up to 8 workers are each looked at once; beyond that, 8 random draws may repeat. An empty
    // worker without a thread does not end the search: with queues 2, 0 (no thread) and 0 (idle),
    // the third is taken, which saves starting a thread.
    for (int32_t s = 0; s < samples; ++s) {
        JobWorker* worker = m_workers[static_cast<size_t>(count > kMaxSamples ? std::rand() % count : s)];
        int32_t queued = worker->Queued();
        if (queued == 0 && worker->GetState() == JobWorker::kIdle) {
            chosen = worker;
            break;
        }
        if (!chosen || queued < fewest) {
            chosen = worker;
            fewest = queued;
        }
    }
    if (!chosen) return -1;
    return chosen->AddNewJob(func, func2, argument, token, deps, depCount);
}

int64_t JobManager::Process(int64_t budgetMicros)
{
    int64_t deadline = Timing_Time() + budgetMicros;
    if (m_mainWorker) {
        while (m_mainWorker->Queued() > 0) {
            m_mainWorker->Process();
            // The clock is read after the step, so one step runs even on a zero budget. Blocked
            // jobs are polled until the deadline.
            if (Timing_Time() >= deadline) break;
        }
    }
    ReapStoppedWorkers();
    int64_t left = deadline - Timing_Time();
    return left > 0 ? left : 0;
}

void JobManager::ReapStoppedWorkers()
{
    // Only the state is read for a worker whose thread runs or sleeps.
    for (JobWorker* worker : m_workers)
        if (worker->ThreadStopped()) worker->CleanupFinishedThread();
}

int32_t JobManager::GenTaskToken()
{
    m_mutex.Lock();
    int32_t token = m_nextToken.fetch_add(1);
    if (token < 0) {
        // Past the largest token: start again from 0.
        token = 0;
        m_nextToken.store(1);
    }
    // The count of 1 is the caller's own hold, given back through ReleaseTaskToken.
    m_tokens.Insert(token, 1);
    m_mutex.Unlock();
    return token;
}

void JobManager::AcquireTaskToken(int32_t token)
{
    m_mutex.Lock();
    int32_t* count = m_tokens.Find(token);
    if (count) ++*count;
    m_mutex.Unlock();
    // The pointer is only tested for null here, as the entry may change once the lock is gone.
    if (!count) QXError("JobManager::AcquireTaskToken() - token %d doesn't exist\n", token);
}

void JobManager::ReleaseTaskToken(int32_t token)
{
    m_mutex.Lock();
    int32_t* found = m_tokens.Find(token);
    int32_t count = found ? *found : 0;
    // Dependent jobs test for presence, not for a count, so the last release has to remove the
    // entry: 2 becomes 1, but 1 is removed.
    if (found && count == 1)
        m_tokens.Remove(token);
    else if (found && count >= 2)
        --*found;
    m_mutex.Unlock();
    if (!found)
        QXError("JobManager::ReleaseTaskToken() - token %d doesn't exist\n", token);
    else if (count <= 0)
        QXError("JobManager::ReleaseTaskToken() - token %d has invalid refcount %d - have you missed an acquire?\n",
                token, count - 1);
}

bool JobManager::CheckTaskTokensExist(const int32_t* tokens, int32_t count)
{
    if (!tokens || count <= 0) return false;
    m_mutex.Lock();
    bool any = false;
    for (int32_t i = 0; i < count && !any; ++i) any = m_tokens.Contains(tokens[i]);
    m_mutex.Unlock();
    return any;
}

JobManager* g_pJobManager = nullptr;

void JobManager_Start()
{
    if (g_pJobManager) return;
    g_pJobManager = new JobManager;
    g_pJobManager->Init();
    g_pJobManager->Start();
    // The manager lives as long as the process; a worker that ended after
    // the last frame is joined on the way out.
    std::atexit(&JobManager_ReapStoppedWorkers);
}

bool JobManager_Exists() { return g_pJobManager != nullptr; }

void JobManager_ReapStoppedWorkers()
{
    if (g_pJobManager) g_pJobManager->ReapStoppedWorkers();
}

int64_t JobManager_Process(int64_t budgetMicros)
{
    return g_pJobManager ? g_pJobManager->Process(budgetMicros) : (budgetMicros > 0 ? budgetMicros : 0);
}
