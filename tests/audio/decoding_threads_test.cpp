// Decoding tasks on the decoder threads: a task fills its queue, follows
// its messages and ends, and many streams started, sought and stopped at
// random leave every queue back in the pool.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "AudioStreamFixture.h"
#include "audio/stream/DecodingThreads.h"

using namespace qxal;
using namespace audiotest;

namespace {

class DecodingTasks : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder.Open("solvane-tasks");
        m_wav = m_folder.Path("ramp.wav");
        WriteBytes(m_wav, WavBuilder().Chunk("fmt ", WavBuilder::Pcm(1, 22050, 16)).Chunk("data", WavBuilder::Ramp(5000)).Bytes());
    }
    void TearDown() override { m_folder.Close(); }

    DecodingTaskRequest WavRequest(int32_t voice) const
    {
        DecodingTaskRequest request;
        request.soundName = "snd_ramp";
        request.fileStream = true;
        request.fileName = m_wav;
        request.voiceHandle = voice;
        return request;
    }

    LogCapture m_log;
    SoundFolder m_folder;
    std::string m_wav;
};

TEST_F(DecodingTasks, TaskFillsEndsResumesAfterASeekAndStops)
{
    BufferQueuePool queues;
    DecodingThreadPool pool(ThreadMode::GameThread);
    DecodingTaskRequest request = WavRequest(400001);
    request.soundStartPosition = 0.05;  // no offset given: starts at frame 1102
    auto task = std::make_unique<DecodingTask>(request, queues);
    BufferQueue* queue = task->GetQueue();
    pool.DelegateTask(std::move(task));

    // Opened, run and ended within one tick: the data ends inside the first
    // buffer, which is delivered partly filled.
    pool.TickAll();
    DecodingBuffer* first = queue->GetFilledBuffer();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetUsedSize(), (5000 - 1102) * 2);
    EXPECT_EQ(first->GetWaypoints()[0].streamFrame, 1102);
    EXPECT_EQ(Samples16(*first)[0], WavBuilder::RampSample(1102));
    EXPECT_EQ(first->GetFormat(), 0x1101);
    EXPECT_TRUE(queue->GetFlags() & BufferQueue::StreamEnded);
    queue->ReturnFreeBuffer(first->GetId());

    // A seek back makes it decode again.
    pool.PushMessage(400001, {DecodingTask::Seek, 0.1});
    pool.TickAll();
    DecodingBuffer* second = queue->GetFilledBuffer();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetWaypoints()[0].streamFrame, 2205);
    EXPECT_EQ(second->GetUsedSize(), (5000 - 2205) * 2);
    queue->ReturnFreeBuffer(second->GetId());

    // Stopped: the task finishes, and a later message for it is turned away
    // with a warning until it is collected; an unknown voice gets an error.
    pool.PushMessage(400001, {DecodingTask::Stop, 1.0});
    pool.TickAll();
    pool.PushMessage(400001, {DecodingTask::Seek, 0.0});
    pool.PushMessage(400002, {DecodingTask::Seek, 0.0});
    EXPECT_EQ(m_log.Count("3 Warning: Message for sound with id 400001 was rejected as it has finished and is waiting to deinitialise\n"), 1u);
    EXPECT_EQ(m_log.Count("2 Error: Could not find decoding task for sound with id 400002\n"), 1u);
    TaskList done = pool.GetCompletedTasks();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done.front()->GetState(), DecodingTask::Done);
    EXPECT_EQ(queues.FreeQueueCount(), 63u);  // the source still holds it
    queue->SetFlag(BufferQueue::PlaybackDone);
    EXPECT_EQ(queues.FreeQueueCount(), 64u);
}

TEST_F(DecodingTasks, FailedOpenEndsTheTaskWithTheStreamsText)
{
    BufferQueuePool queues;
    DecodingThreadPool pool(ThreadMode::GameThread);
    DecodingTaskRequest request = WavRequest(7);
    request.fileName = m_folder.Path("missing.wav");
    auto task = std::make_unique<DecodingTask>(request, queues);
    BufferQueue* queue = task->GetQueue();
    pool.DelegateTask(std::move(task));
    pool.TickAll();
    TaskList done = pool.GetCompletedTasks();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done.front()->GetState(), DecodingTask::Failed);
    EXPECT_EQ(done.front()->GetError(), "Failed to open file stream\n");
    EXPECT_TRUE(queue->GetFlags() & BufferQueue::DecodingDone);
    queue->SetFlag(BufferQueue::PlaybackDone);
    EXPECT_EQ(queues.FreeQueueCount(), 64u);
}

TEST_F(DecodingTasks, PoolClosedWithTasksRunningLetsGoOfThem)
{
    // Tasks dropped while they run close their files and set their queues
    // free for the pool once the sources let go too.
    BufferQueuePool queues;
    std::vector<BufferQueue*> held;
    {
        DecodingThreadPool pool(ThreadMode::GameThread);
        for (int32_t voice = 1; voice <= 3; ++voice) {
            auto task = std::make_unique<DecodingTask>(WavRequest(voice), queues);
            held.push_back(task->GetQueue());
            pool.DelegateTask(std::move(task));
        }
        pool.TickAll();
    }
    for (BufferQueue* queue : held) queue->SetFlag(BufferQueue::PlaybackDone);
    EXPECT_EQ(queues.FreeQueueCount(), 64u);
}

// Locks of the pools and queues made while it is installed, counted: a
// worker that woke to look for work would take them.
class CountedLocks {
public:
    CountedLocks()
    {
        StreamHost host{};
        host.log = [](int, const char*) {};
        host.mutexCreate = []() -> void* { return new Lock(); };
        host.mutexDestroy = [](void* m) { delete static_cast<Lock*>(m); };
        host.mutexLock = [](void* m) { static_cast<Lock*>(m)->lock(); };
        host.mutexUnlock = [](void* m) { static_cast<Lock*>(m)->unlock(); };
        // A wait takes its lock again through the counted lock.
        host.mutexWait = [](void* m, int64_t ns) {
            auto* lock = static_cast<Lock*>(m);
            if (ns < 0) lock->woken.wait(*lock);
            else lock->woken.wait_for(*lock, std::chrono::nanoseconds(ns));
        };
        host.mutexWake = [](void* m) { static_cast<Lock*>(m)->woken.notify_all(); };
        StreamHost_Install(&host);
    }
    ~CountedLocks() { StreamHost_Install(nullptr); }
    static int Count() { return s_locks.load(); }
    // Waits (at most 3 s) until no lock was taken for 40 ms.
    static void UntilQuiet()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        for (int last = -1; s_locks.load() != last && std::chrono::steady_clock::now() < until;) {
            last = s_locks.load();
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
    }

private:
    struct Lock {
        std::recursive_mutex mutex;
        std::condition_variable_any woken;
        void lock()
        {
            ++s_locks;
            mutex.lock();
        }
        void unlock() { mutex.unlock(); }
    };
    static inline std::atomic<int> s_locks{0};
};

TEST_F(DecodingTasks, IdleWorkersSleepUntilATaskComesAndAfterItEnds)
{
    CountedLocks counted;
    BufferQueuePool queues;
    DecodingThreadPool pool(ThreadMode::Workers);
    const auto expectAsleep = [&](const char* when) {
        CountedLocks::UntilQuiet();
        const int before = CountedLocks::Count();
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        EXPECT_EQ(CountedLocks::Count() - before, 0) << when;
    };
    expectAsleep("before any task");

    // A task queued to a sleeping worker is taken up at once: the whole file
    // arrives in its first buffer.
    auto task = std::make_unique<DecodingTask>(WavRequest(9), queues);
    BufferQueue* queue = task->GetQueue();
    pool.DelegateTask(std::move(task));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    DecodingBuffer* filled = nullptr;
    while (!(filled = queue->GetFilledBuffer()) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_NE(filled, nullptr);
    EXPECT_EQ(filled->GetUsedSize(), 5000 * 2);
    EXPECT_EQ(Samples16(*filled)[0], WavBuilder::RampSample(0));
    queue->ReturnFreeBuffer(filled->GetId());

    // Played out, the task ends on the worker's next tick, and its worker
    // sleeps again.
    queue->SetFlag(BufferQueue::PlaybackDone);
    TaskList done;
    while (done.empty() && std::chrono::steady_clock::now() < until) {
        done = pool.GetCompletedTasks();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done.front()->GetState(), DecodingTask::Done);
    expectAsleep("after the task ended");
}

TEST(DecoderSuspension, SuspendsInQuickSuccessionParkEveryWorker)
{
    // A worker still leaving one suspension when the next begins must be
    // counted in the new one, or SuspendAll would wait for ever.
    DecodingThreadPool pool(ThreadMode::Workers);
    for (int i = 0; i < 300; ++i) {
        pool.SuspendAll();
        ASSERT_EQ(pool.SuspendedCount(), 4u) << i;
        pool.ResumeAll();
    }
    // Without workers there is nothing to wait for.
    pool.Quit();
    pool.SuspendAll();
    pool.ResumeAll();
    // A pool closed while its workers are parked stops them all the same.
    pool.Init();
    pool.SuspendAll();
    pool.Quit();
    EXPECT_EQ(pool.ThreadCount(), 0u);
}

TEST_F(DecodingTasks, ManyStreamsStartedSoughtAndStoppedAtRandom)
{
    // Streams of every kind: a WAV file, and an Ogg file and the same bytes
    // from memory when the tools are there to make one.
    const std::string longWav = m_folder.Path("long.wav");
    WriteBytes(longWav, WavBuilder().Chunk("fmt ", WavBuilder::Pcm(2, 44100, 16)).Chunk("data", WavBuilder::Ramp(60000)).Bytes());
    std::vector<uint8_t> ogg;
    if (SoundToolsPresent()) {
        m_folder.MakeSound("music", "-r 44100 -c 2 -b 16", "0.6 sine 200-900 sine 500");
        ogg = ReadBytes(m_folder.Path("music.ogg"));
    }

    BufferQueuePool queues;
    DecodingThreadPool pool(ThreadMode::Workers);
    ASSERT_EQ(pool.ThreadCount(), 4u);
    struct Voice {
        BufferQueue* queue;
        int buffers = 0;
    };
    std::map<int32_t, Voice> live;
    std::mt19937 random(20261216);
    int32_t nextVoice = 400001;
    size_t started = 0, collected = 0, badFormats = 0;
    const auto stopVoice = [&](std::map<int32_t, Voice>::iterator it) {
        pool.PushMessage(it->first, {DecodingTask::Stop, 1.0});
        it->second.queue->SetFlag(BufferQueue::PlaybackDone);  // the source lets go
        return live.erase(it);
    };
    const auto collect = [&] {
        for (auto& task : pool.GetCompletedTasks()) {
            EXPECT_EQ(task->GetState(), DecodingTask::Done) << task->GetError();
            ++collected;
        }
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < until) {
        const int action = static_cast<int>(random() % 10);
        if (action < 3 && live.size() < 64) {
            DecodingTaskRequest request = WavRequest(nextVoice);
            const int kind = ogg.empty() ? 0 : static_cast<int>(random() % 3);
            if (kind == 0) request.fileName = longWav;
            if (kind == 1) request = {"snd_music", true, true, nullptr, 0, m_folder.Path("music.ogg"), 0.0, nextVoice};
            if (kind == 2) request = {"snd_music", false, true, ogg.data(), static_cast<uint32_t>(ogg.size()), "", 0.0, nextVoice};
            request.loop = random() % 2;
            request.loopStart = 0.1;
            request.offset = (random() % 4) * 0.1;
            auto task = std::make_unique<DecodingTask>(request, queues);
            live[nextVoice] = {task->GetQueue()};
            pool.DelegateTask(std::move(task));
            ++nextVoice;
            ++started;
        } else if (action < 5 && !live.empty()) {
            auto it = std::next(live.begin(), static_cast<long>(random() % live.size()));
            it->second.queue->ReclaimFilledBuffers();
            pool.PushMessage(it->first, {DecodingTask::Seek, (random() % 10) * 0.05});
        } else if (action < 6 && !live.empty()) {
            stopVoice(std::next(live.begin(), static_cast<long>(random() % live.size())));
        } else if (action == 6 && random() % 50 == 0) {
            pool.SuspendAll();
            EXPECT_EQ(pool.SuspendedCount(), 4u);
            pool.ResumeAll();
        } else {
            // The sources play: every filled buffer is taken and handed back.
            for (auto& [id, voice] : live)
                while (DecodingBuffer* buffer = voice.queue->GetFilledBuffer()) {
                    if (buffer->GetFormat() == -1 || buffer->GetUsedSize() <= 0) ++badFormats;
                    ++voice.buffers;
                    voice.queue->ReturnFreeBuffer(buffer->GetId());
                }
            collect();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    for (auto it = live.begin(); it != live.end();) it = stopVoice(it);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (collected < started && std::chrono::steady_clock::now() < deadline) {
        collect();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(collected, started);
    EXPECT_GT(started, 64u);
    EXPECT_EQ(badFormats, 0u);
    EXPECT_EQ(queues.FreeQueueCount(), queues.QueueCount());
    for (const std::string& line : m_log.Lines()) ADD_FAILURE() << line;
}

}  // namespace
