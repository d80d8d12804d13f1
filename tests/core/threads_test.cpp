/*
 * Checks the locks and the thread record of the core library with real threads. The lock tests let
 * threads compete and look at flags and counters that would betray two holders at once. Most
 * CThread tests follow one path: an OwnedThread supplies the stop mutex, Start runs a small
 * function on the new thread, the test waits for a sign that it has got far enough, wakes or stops
 * it, and reads the outcome after WaitForExit. Results come back through atomics on the test's
 * stack, so the thread has to end before they go out of scope.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/Mutex.h"
#include "core/SLock.h"
#include "core/Thread.h"

namespace {

using Clock = std::chrono::steady_clock;

void WaitUntil(const std::atomic<bool>& flag)
{
    while (!flag.load()) std::this_thread::yield();
}

TEST(MutexTest, IsRecursiveAndExcludesOtherThreadsUntilFullyReleased)
{
    Mutex mutex("TestMutex");
    ASSERT_TRUE(mutex.Lock());
    ASSERT_TRUE(mutex.Lock()); // a second hold by the same thread does not block

    std::atomic<bool> acquired{false};
    std::thread other([&] {
        mutex.Lock();
        acquired.store(true);
        mutex.Unlock();
    });
    mutex.Unlock();
    // The pause gives the other thread time to reach Lock. If it starts late, an early release
    // would go unnoticed, but a correct mutex cannot fail the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(acquired.load()); // one hold is still out
    mutex.Unlock();
    other.join();
    EXPECT_TRUE(acquired.load());
}

TEST(MutexTest, InitWorksInRawStorage)
{
    // No constructor runs on these bytes, so Init alone has to build the mutex, and the destructor
    // has to be called by hand below.
    alignas(Mutex) unsigned char storage[sizeof(Mutex)];
    auto* mutex = reinterpret_cast<Mutex*>(storage);
    mutex->Init("MemoryManagerMutex");
    EXPECT_TRUE(mutex->Lock());
    EXPECT_TRUE(mutex->Lock());
    mutex->Unlock();
    mutex->Unlock();
    mutex->~Mutex();
}

TEST(SLockTest, ExcludesConcurrentHolders)
{
    static SLock lock; // statically placed: usable without Init
    // Neither counter nor inside is atomic, so the lock alone guards them. A lost update would
    // leave counter below 80000, and two holders at once would raise inside to 2 and be counted in
    // overlaps.
    long counter = 0;
    int inside = 0;
    std::atomic<int> overlaps{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                lock.Lock();
                if (++inside != 1) overlaps.fetch_add(1);
                ++counter;
                --inside;
                lock.Unlock();
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(counter, 4 * 20000);

    SLock fresh;
    fresh.Init();
    fresh.Lock();
    fresh.Unlock();
}

// A CThread made the way the runtime makes one: stop mutex supplied by the maker.
struct OwnedThread {
    // Declared before thread, so it is built first and destroyed last, and m_pTermMutex stays
    // valid as long as the thread record lives.
    Mutex term{"TermMutex"};
    CThread thread;
    OwnedThread() { thread.m_pTermMutex = &term; }
    ~OwnedThread()
    {
        // With m_pWake null there is nothing to wait for or clean up. Otherwise the wait comes
        // first, so the data is not taken from a running thread.
        if (thread.m_pWake) {
            thread.WaitForExit();
            thread.CleanPlatformSpecificData();
        }
    }
};

struct SleeperState {
    // -2 means that nothing has been stored yet; a finished sleep stores 0 when woken and 1 when
    // timed out.
    std::atomic<int> result{-2};
    std::atomic<int> wakes{0};
    // In microseconds; -1 sleeps with no time-out.
    int timeoutUs = -1;
};

// Receives the CThread itself and finds the state through m_pArg, so the thread can sleep on its
// own record.
void* SleepOnce(void* self)
{
    auto* thread = static_cast<CThread*>(self);
    auto* state = static_cast<SleeperState*>(thread->m_pArg);
    state->result.store(thread->SleepUntilWoken(state->timeoutUs));
    return nullptr;
}

// A wake-up sent before the thread sleeps is lost, so a sleep without time-out would never end.
// Tests wait here before they wake the thread.
void WaitUntilSleeping(CThread& thread)
{
    while (!thread.IsSleeping()) std::this_thread::yield();
}

TEST(CThreadTest, SleepsUntilWokenWithoutTimeOut)
{
    OwnedThread owned;
    SleeperState state;
    ASSERT_TRUE(owned.thread.Start(&SleepOnce, &state, "sleeper", CThread::ePriority_Normal));
    EXPECT_TRUE(owned.thread.IsRunning());
    WaitUntilSleeping(owned.thread);
    EXPECT_EQ(state.result.load(), -2);
    owned.thread.WakeUp();
    owned.thread.WaitForExit();
    EXPECT_EQ(state.result.load(), 0);
    EXPECT_FALSE(owned.thread.IsRunning());
    owned.thread.CleanPlatformSpecificData();
}

TEST(CThreadTest, TimeOutsReturnOne)
{
    OwnedThread owned;
    SleeperState state;
    state.timeoutUs = 0;
    ASSERT_TRUE(owned.thread.Start(&SleepOnce, &state, "sleeper", CThread::ePriority_Normal));
    owned.thread.WaitForExit();
    EXPECT_EQ(state.result.load(), 1);

    // The owner's thread may sleep on the record too.
    auto start = Clock::now();
    EXPECT_EQ(owned.thread.SleepUntilWoken(20000), 1);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(20));
}

TEST(CThreadTest, AWakeUpIsNotRemembered)
{
    OwnedThread owned;
    SleeperState state;
    state.timeoutUs = 30000;
    std::atomic<bool> go{false};
    struct Args {
        SleeperState* state;
        std::atomic<bool>* go;
    } args{&state, &go};
    // With 0 the function receives the argument given to Start, here args, instead of the CThread.
    // It has to be set before Start.
    owned.thread.m_bPassSelf = 0;
    ASSERT_TRUE(owned.thread.Start(
        [](void* arg) -> void* {
            auto* a = static_cast<Args*>(arg);
            WaitUntil(*a->go);
            return nullptr;
        },
        &args, "idle", CThread::ePriority_Normal));
    owned.thread.WakeUp(); // nobody sleeps yet
    go.store(true);
    owned.thread.WaitForExit();
    // A remembered wake-up would end this sleep early with 0; 1 shows that it ran into its
    // time-out.
    EXPECT_EQ(owned.thread.SleepUntilWoken(30000), 1);
}

// The documented hand-over: test for work under the condition mutex, then
// sleep; a doubled hold must still be released for the wait.
TEST(CThreadTest, SleepReleasesEveryHoldOfTheConditionMutex)
{
    OwnedThread owned;
    std::atomic<bool> holding{false};
    std::atomic<int> result{-2};
    struct Args {
        std::atomic<bool>* holding;
        std::atomic<int>* result;
    } args{&holding, &result};
    owned.thread.m_bPassSelf = 1;
    owned.thread.m_pArg = &args;
    ASSERT_TRUE(owned.thread.Start(
        [](void* self) -> void* {
            auto* thread = static_cast<CThread*>(self);
            auto* a = static_cast<Args*>(thread->m_pArg);
            thread->LockConditionMutex();
            thread->LockConditionMutex();
            a->holding->store(true);
            a->result->store(thread->SleepUntilWoken(-1));
            return nullptr;
        },
        &args, "worker", CThread::ePriority_Normal));
    WaitUntil(holding);
    WaitUntilSleeping(owned.thread);
    owned.thread.LockConditionMutex(); // would block if a hold were left
    owned.thread.WakeUp();
    owned.thread.UnlockConditionMutex();
    owned.thread.WaitForExit();
    EXPECT_EQ(result.load(), 0);
    // Nothing is held after the sleep returns.
    std::thread other([&] {
        owned.thread.LockConditionMutex();
        owned.thread.UnlockConditionMutex();
    });
    other.join();
}

TEST(CThreadTest, StopRequestEndsTheThreadFunction)
{
    OwnedThread owned;
    std::atomic<int> loops{0};
    owned.thread.m_pArg = &loops;
    ASSERT_TRUE(owned.thread.Start(
        [](void* self) -> void* {
            auto* thread = static_cast<CThread*>(self);
            auto* n = static_cast<std::atomic<int>*>(thread->m_pArg);
            while (!thread->IsStopRequested()) {
                n->fetch_add(1);
                // This sleep has no time-out, so RequestStop must also wake the thread; otherwise
                // the loop would not test the request again.
                thread->SleepUntilWoken(-1);
            }
            return nullptr;
        },
        &loops, "stoppable", CThread::ePriority_Normal));
    WaitUntilSleeping(owned.thread);
    owned.thread.RequestStop();
    owned.thread.WaitForExit();
    EXPECT_FALSE(owned.thread.IsRunning());
    EXPECT_GE(loops.load(), 1);
}

TEST(CThreadTest, SleepAndHardwareThreads)
{
    auto start = Clock::now();
    CThread::Sleep(30);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(30));
    EXPECT_GE(CThread::GetNumAvailableHardwareThreads(), 1);
}

} // namespace
