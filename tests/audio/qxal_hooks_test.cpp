// The library's locks, waits and threads all go through the host's hook
// tables: the decoder threads and the headless output's mixing thread are
// the thread hook's and wait only in the mutex hook's wait (an idle library
// never wakes, and sleeps through no host sleep at all), and the decoders'
// buffer queues, queue pool and end-of-playback records lock through the
// mutex hook. Every object goes back through the table that made it.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "QxalFixture.h"
#include "audio/lib/Hooks.h"
#include "audio/stream/BufferQueue.h"
#include "audio/stream/EndOfPlayback.h"
#include "audio/voice/Engine.h"

using namespace qxal;
using namespace qxaltest;

namespace {

// The host's side: recursive mutexes with a condition, and system threads,
// counted. inWait is how many threads are inside the host's wait now.
struct Counts {
    std::atomic<int> mutexes{0}, mutexesDestroyed{0}, locks{0};
    std::atomic<int> waits{0}, inWait{0}, wakes{0};
    std::atomic<int> threads{0}, joins{0}, sleeps{0};
};
Counts g_counts;

struct HostLock {
    std::recursive_mutex mutex;
    std::condition_variable_any woken;
    void lock() { mutex.lock(); }
    void unlock() { mutex.unlock(); }
};

struct HostThread {
    std::thread thread;
    std::atomic<int> stop{0};
};

constexpr MutexFns kCountingMutexes = {
    [] () -> void* {
        ++g_counts.mutexes;
        return new HostLock();
    },
    [](void* m) {
        ++g_counts.mutexesDestroyed;
        delete static_cast<HostLock*>(m);
    },
    [](void* m) {
        ++g_counts.locks;
        static_cast<HostLock*>(m)->lock();
    },
    [](void* m) { static_cast<HostLock*>(m)->unlock(); },
    [](void* m, int64_t ns) {
        auto* lock = static_cast<HostLock*>(m);
        ++g_counts.waits;
        ++g_counts.inWait;  // still holding the lock, so before any wake meant for this wait
        if (ns < 0) lock->woken.wait(*lock);
        else lock->woken.wait_for(*lock, std::chrono::nanoseconds(ns));
        --g_counts.inWait;
    },
    [](void* m) {
        ++g_counts.wakes;
        static_cast<HostLock*>(m)->woken.notify_all();
    },
};

// Waits (at most 3 s) until n threads are inside the host's wait at once.
bool UntilInWait(int n)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (g_counts.inWait.load() < n && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return g_counts.inWait.load() >= n;
}

constexpr ThreadFns kCountingThreads = {
    [](void** out, void (*fn)(void*), void* arg) {
        ++g_counts.threads;
        auto* t = new HostThread();
        t->thread = std::thread(fn, arg);
        *out = t;
        return 0;
    },
    [](void* h) {
        ++g_counts.joins;
        auto* t = static_cast<HostThread*>(h);
        t->stop = 1;
        if (t->thread.joinable()) t->thread.join();
        delete t;
        return 0;
    },
    [](uint64_t ms) {
        ++g_counts.sleeps;
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    },
    [](void* h) { return static_cast<HostThread*>(h)->stop.load(); },
};

class QxalHooks : public QxalFixture {
protected:
    void SetUp() override
    {
        QxalFixture::SetUp();
        ASSERT_EQ(QXAL_SetMutexFunctions(&kCountingMutexes), kResultOk);
        ASSERT_EQ(QXAL_SetThreadFunctions(&kCountingThreads), kResultOk);
    }
    void TearDown() override
    {
        QxalFixture::TearDown();  // the library stops under the counting tables
        QXAL_SetMutexFunctions(nullptr);
        QXAL_SetThreadFunctions(nullptr);
    }
};

TEST_F(QxalHooks, DecoderThreadsAndTheirLocksAreTheHosts)
{
    Group("audiogroup_default");
    const int threadsBefore = g_counts.threads, mutexesBefore = g_counts.mutexes;
    Init();
    // The four decoder workers, and at least one lock for each of the 64
    // buffer queues, their pool, the end-of-playback records, each worker
    // and the workers' pool.
    EXPECT_EQ(g_counts.threads - threadsBefore, 4);
    EXPECT_GE(g_counts.mutexes - mutexesBefore, 64 + 1 + 1 + 4 + 1);

    // Idle, the workers wait in the host's wait, and do not poll: no wait
    // ends and no host sleep is taken.
    EXPECT_TRUE(UntilInWait(4)) << g_counts.inWait.load() << " of the 4 workers wait in the host's wait";
    const int sleepsBefore = g_counts.sleeps, waitsBefore = g_counts.waits;
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(g_counts.sleeps - sleepsBefore, 0);
    EXPECT_EQ(g_counts.waits - waitsBefore, 0);

    // A buffer queue and the end-of-playback records lock through the hook.
    int locksBefore = g_counts.locks;
    BufferQueue* queue = Engine::GetBufferQueue();
    ASSERT_NE(queue, nullptr);
    DecodingBuffer* buffer = queue->GetFreeBuffer();
    ASSERT_NE(buffer, nullptr);
    queue->ReturnFreeBuffer(buffer);
    EXPECT_GE(g_counts.locks - locksBefore, 2);
    queue->SetFlag(BufferQueue::DecodingDone);
    queue->SetFlag(BufferQueue::PlaybackDone);
    locksBefore = g_counts.locks;
    VoiceEndOfPlayback()->ProcessQueue();
    EXPECT_GT(g_counts.locks, locksBefore);

    // Suspending parks every worker, in the host's wait, and resuming frees
    // them through its wake.
    QXAL_Suspend();
    EXPECT_EQ(Engine::GetDecodingThreadPool()->SuspendedCount(), 4u);
    EXPECT_EQ(g_counts.inWait.load(), 4);
    const int wakesBefore = g_counts.wakes;
    QXAL_Unsuspend();
    EXPECT_GT(g_counts.wakes - wakesBefore, 0);

    // A new voice count restarts the workers through the same hooks.
    const int joinsBefore = g_counts.joins;
    ASSERT_EQ(QXAL_EngineSetNumVoices(32), QXAL_OK);
    EXPECT_EQ(g_counts.joins - joinsBefore, 4);
    EXPECT_EQ(g_counts.threads - threadsBefore, 8);

    // Stopped: every thread joined, every lock destroyed by the table that
    // made it.
    QXAL_Quit();
    EXPECT_EQ(g_counts.joins.load(), g_counts.threads.load());
    EXPECT_EQ(g_counts.mutexesDestroyed.load(), g_counts.mutexes.load());
}

// Without an output the library mixes on the headless device's thread, which
// waits for its next block in the host's wait as the workers do, and is
// woken through the host to stop.
TEST_F(QxalHooks, TheHeadlessDevicesThreadWaitsInTheHostsWait)
{
    qxal::SetOutputDeviceFactory(nullptr);
    Group("audiogroup_default");
    const int threadsBefore = g_counts.threads;
    Init();
    ASSERT_EQ(g_counts.threads - threadsBefore, 5) << "4 workers and the mixing thread";
    EXPECT_TRUE(UntilInWait(5)) << g_counts.inWait.load() << " of the library's 5 threads wait in the host's wait";
    // The mixing thread's waits end at each 1,600-frame block (1/30 s).
    const int waitsBefore = g_counts.waits;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_GE(g_counts.waits - waitsBefore, 2);

    const int wakesBefore = g_counts.wakes;
    QXAL_Quit();
    EXPECT_GT(g_counts.wakes - wakesBefore, 0);
    EXPECT_EQ(g_counts.inWait.load(), 0);
    EXPECT_EQ(g_counts.joins.load(), g_counts.threads.load());
    EXPECT_EQ(g_counts.mutexesDestroyed.load(), g_counts.mutexes.load());
}

}  // namespace
