// The library's locks and threads all go through the host's hook tables:
// the decoder threads are the thread hook's, and an idle library sleeps
// without waking (no host sleeps at all), and the decoders' buffer queues, queue pool and end-of-playback records lock
// through the mutex hook. Every object goes back through the table that
// made it.
#include <atomic>
#include <chrono>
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

// The host's side: recursive mutexes and system threads, counted.
struct Counts {
    std::atomic<int> mutexes{0}, mutexesDestroyed{0}, locks{0};
    std::atomic<int> threads{0}, joins{0}, sleeps{0};
};
Counts g_counts;

struct HostThread {
    std::thread thread;
    std::atomic<int> stop{0};
};

constexpr MutexFns kCountingMutexes = {
    [] () -> void* {
        ++g_counts.mutexes;
        return new std::recursive_mutex();
    },
    [](void* m) {
        ++g_counts.mutexesDestroyed;
        delete static_cast<std::recursive_mutex*>(m);
    },
    [](void* m) {
        ++g_counts.locks;
        static_cast<std::recursive_mutex*>(m)->lock();
    },
    [](void* m) { static_cast<std::recursive_mutex*>(m)->unlock(); },
};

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

    // Idle, neither the workers nor the output device's mixing thread poll:
    // they wait on conditions under the host's locks.
    const int sleepsBefore = g_counts.sleeps;
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(g_counts.sleeps - sleepsBefore, 0);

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

    // Suspending parks every worker and resuming frees them.
    QXAL_Suspend();
    EXPECT_EQ(Engine::GetDecodingThreadPool()->SuspendedCount(), 4u);
    QXAL_Unsuspend();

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

}  // namespace
