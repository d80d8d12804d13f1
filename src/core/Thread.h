// A platform thread with a stop flag and a wake-up channel: the thread can
// sleep until another thread wakes it or a time-out passes.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

class Mutex;
struct CThreadWake;

class CThread {
public:
    // Accepted for every thread; not applied to the platform thread.
    enum ePriority { ePriority_Low = 0, ePriority_Normal = 1, ePriority_High = 2 };

    using ThreadFunc = void* (*)(void*);

    // Not started; the maker supplies the stop mutex ("TermMutex") and owns it.
    CThread() = default;
    ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // The function receives this CThread when m_bPassSelf is set, else arg.
    // False when the platform thread could not be created.
    bool Start(ThreadFunc func, void* arg, const char* name, ePriority priority);
    void WaitForExit();

    // Waits until WakeUp or until timeoutUs microseconds pass (negative: no
    // time-out). Drops every hold of the wake mutex the caller had.
    // 0 woken, 1 timed out, -1 any other wait error.
    int SleepUntilWoken(int timeoutUs);
    // Wakes the thread if it sleeps now; a wake-up is not remembered.
    void WakeUp();
    // Lets a thread test for work and then sleep without missing a wake-up.
    void LockConditionMutex();
    void UnlockConditionMutex();
    void CleanPlatformSpecificData();

    // Stop request, read and written under the stop mutex.
    void RequestStop();
    bool IsStopRequested();

    bool IsRunning() const { return m_bRunning.load(std::memory_order_acquire); }
    bool IsSleeping() const { return m_bSleeping.load(std::memory_order_acquire); }

    static void Sleep(int ms);
    static int GetNumAvailableHardwareThreads();

    pthread_t m_hThread{};
    int32_t m_StartError = 0;
    std::atomic<uint8_t> m_bTerminate{0};
    std::atomic<uint8_t> m_bRunning{0};
    uint8_t m_bPassSelf = 1;
    void* m_pArg = nullptr;
    ThreadFunc m_pFunc = nullptr;
    Mutex* m_pTermMutex = nullptr;
    std::atomic<uint8_t> m_bSleeping{0};
    CThreadWake* m_pWake = nullptr;

private:
    static void* Entry(void* self);
};
