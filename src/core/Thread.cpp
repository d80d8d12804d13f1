/*
 * Runs a caller's function on a pthread and lets other threads wake it or ask it to stop. Start
 * makes the wake record and then the thread; Entry runs the function and clears the running flag
 * when it returns. Sleeper and waker meet on the record's mutex: the sleeper sets m_bSleeping
 * under it, and WakeUp signals only when it finds that flag set. A stop request sets a flag and
 * wakes the thread, which ends only when its function returns.
 */
#include "core/Thread.h"

#include <cerrno>
#include <ctime>
#include <new>
#include <unistd.h>

#include "core/Console.h"
#include "core/Mutex.h"

struct CThreadWake {
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    // Counts the holds taken on the recursive mutex, as pthreads has no call to read them; changed
    // only with the mutex held.
    std::atomic<int32_t> lockDepth{0};
};

CThread::~CThread()
{
    // Frees the wake record but does not join, so the thread must be done with this object by now.
    CleanPlatformSpecificData();
}

void* CThread::Entry(void* self)
{
    CThread* thread = static_cast<CThread*>(self);
    void* result = thread->m_pFunc(thread->m_bPassSelf ? thread : thread->m_pArg);
    // Pairs with the acquire load in IsRunning: whoever reads 0 also sees what the function wrote.
    thread->m_bRunning.store(0, std::memory_order_release);
    return result;
}

bool CThread::Start(ThreadFunc func, void* arg, const char*, ePriority)
{
    m_pArg = arg;
    m_pFunc = func;
    m_bRunning.store(1, std::memory_order_relaxed);

    // The wake record must exist before the thread function can run.
    m_pWake = new (std::nothrow) CThreadWake;
    if (m_pWake) {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        // Recursive, so that SleepUntilWoken can lock again over a caller's LockConditionMutex.
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
        if (pthread_mutex_init(&m_pWake->mutex, &attr) != 0)
            DebugConsoleOutput("Error creating thread wake mutex\n");
        pthread_mutexattr_destroy(&attr);
        if (pthread_cond_init(&m_pWake->cond, nullptr) != 0)
            DebugConsoleOutput("Error creating thread wake condition variable\n");
    } else {
        DebugConsoleOutput("Error creating thread wake mutex\n");
    }

    m_StartError = pthread_create(&m_hThread, nullptr, &CThread::Entry, this);
    if (m_StartError != 0) {
        m_bRunning.store(0, std::memory_order_relaxed);
        CleanPlatformSpecificData();
        return false;
    }
    return true;
}

void CThread::WaitForExit()
{
    pthread_join(m_hThread, nullptr);
}

int CThread::SleepUntilWoken(int timeoutUs)
{
    if (!m_pWake) return -1;
    CThreadWake& wake = *m_pWake;
    pthread_mutex_lock(&wake.mutex);
    // A caller with one hold arrives at depth 2 here, and one unlock brings it to 1.
    wake.lockDepth.fetch_add(1);
    // The caller may already hold the mutex through LockConditionMutex: keep
    // exactly one hold so the wait releases it completely.
    while (wake.lockDepth.load() > 1) {
        wake.lockDepth.fetch_sub(1);
        pthread_mutex_unlock(&wake.mutex);
    }
    m_bSleeping.store(1);

    int rc;
    if (timeoutUs < 0) {
        rc = pthread_cond_wait(&wake.cond, &wake.mutex);
    } else {
        timespec now;
        // The wait takes an absolute time on this clock: 10.9 s plus 200000 us gives 11 s and
        // 100000000 ns.
        clock_gettime(CLOCK_REALTIME, &now);
        int64_t us = int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000 + timeoutUs;
        timespec deadline;
        deadline.tv_sec = time_t(us / 1000000);
        deadline.tv_nsec = long(us % 1000000) * 1000;
        rc = pthread_cond_timedwait(&wake.cond, &wake.mutex, &deadline);
    }

    m_bSleeping.store(0);
    wake.lockDepth.fetch_sub(1);
    // Gives up the last hold, so a caller that locked beforehand must not unlock afterwards.
    pthread_mutex_unlock(&wake.mutex);
    if (rc == 0) return 0;
    return rc == ETIMEDOUT ? 1 : -1;
}

void CThread::WakeUp()
{
    if (!m_pWake) return;
    CThreadWake& wake = *m_pWake;
    pthread_mutex_lock(&wake.mutex);
    wake.lockDepth.fetch_add(1);
    if (m_bSleeping.load() == 1) {
        pthread_cond_signal(&wake.cond);
        m_bSleeping.store(0);
    }
    wake.lockDepth.fetch_sub(1);
    pthread_mutex_unlock(&wake.mutex);
}

void CThread::LockConditionMutex()
{
    if (!m_pWake) return;
    pthread_mutex_lock(&m_pWake->mutex);
    m_pWake->lockDepth.fetch_add(1);
}

void CThread::UnlockConditionMutex()
{
    if (!m_pWake) return;
    m_pWake->lockDepth.fetch_sub(1);
    pthread_mutex_unlock(&m_pWake->mutex);
}

void CThread::CleanPlatformSpecificData()
{
    if (!m_pWake) return;
    pthread_cond_destroy(&m_pWake->cond);
    pthread_mutex_destroy(&m_pWake->mutex);
    delete m_pWake;
    m_pWake = nullptr;
}

void CThread::RequestStop()
{
    if (m_pTermMutex) m_pTermMutex->Lock();
    // Set before WakeUp, so the woken thread already finds the request.
    m_bTerminate.store(1);
    if (m_pTermMutex) m_pTermMutex->Unlock();
    WakeUp();
}

bool CThread::IsStopRequested()
{
    if (m_pTermMutex) m_pTermMutex->Lock();
    bool stop = m_bTerminate.load() != 0;
    if (m_pTermMutex) m_pTermMutex->Unlock();
    return stop;
}

void CThread::Sleep(int ms)
{
    if (ms <= 0) return;
    // nanosleep writes the unslept rest back into left; 1500 ms starts as 1 s and 500000000 ns.
    timespec left{ms / 1000, long(ms % 1000) * 1000000};
    // Resume after signal interruptions so the full time passes.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

int CThread::GetNumAvailableHardwareThreads()
{
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? int(n) : 1;
}
