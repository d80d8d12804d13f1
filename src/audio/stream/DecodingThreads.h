// The decoder workers: four threads that tick their decoding tasks about
// every 16 ms (mode 1), or no threads and a tick from the game thread
// (mode 0). Their threads, locks and waits are the stream host's; they wait
// on the pool's lock, and a worker without tasks sleeps until
// a task is queued to it (an idle game costs no wake-ups). The game thread
// reaches tasks only by queueing them, by messages keyed by the voice
// handle, and by collecting finished ones.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <utility>
#include <vector>

#include "audio/stream/DecodingTask.h"
#include "audio/stream/StreamSync.h"

namespace qxal {

class DecodingThreadPool;
using TaskList = std::list<std::unique_ptr<DecodingTask>>;

enum class ThreadMode : int32_t { GameThread = 0, Workers = 1 };

class DecodingThread {
public:
    explicit DecodingThread(DecodingThreadPool& pool);
    // Stops and joins the worker, then drops every task.
    ~DecodingThread();
    DecodingThread(const DecodingThread&) = delete;
    DecodingThread& operator=(const DecodingThread&) = delete;

    void QueueTask(std::unique_ptr<DecodingTask> task);
    // 1 taken, 2 the task has finished, 0 no task with that id.
    int PushMessage(int32_t id, DecodingTask::Message message);
    void AddBufferedData();
    void Tick();
    void CheckSuspend();
    size_t TaskCount();
    void TakeCompleted(TaskList& into);
    bool StopRequested() const { return m_stop.load(); }
    // A worker whose thread runs (never in game-thread mode).
    bool Running() const { return m_thread.Started(); }

private:
    static void ThreadEntry(void* self);
    void ThreadFn();
    // With tasks, waits until the deadline; without, until a task comes.
    // Either wait ends early on a suspend or a stop request.
    void WaitForNextTick(std::chrono::steady_clock::time_point deadline);
    // Asks the worker to leave its waits and its loop.
    void RequestStop();

    DecodingThreadPool& m_pool;
    StreamMutex m_mutex;
    TaskList m_activeTasks;
    TaskList m_incomingTasks;
    TaskList m_completedTasks;
    std::deque<std::pair<int32_t, DecodingTask::Message>> m_pendingMessages;
    std::atomic<bool> m_stop{false};
    StreamThread m_thread;
};

class DecodingThreadPool {
public:
    static constexpr size_t kThreadCount = 4;

    explicit DecodingThreadPool(ThreadMode mode);
    ~DecodingThreadPool();

    void Init();
    void Quit();
    void SuspendAll();
    void ResumeAll();
    void TickAll();
    void DelegateTask(std::unique_ptr<DecodingTask> task);
    void PushMessage(int32_t id, DecodingTask::Message message);
    TaskList GetCompletedTasks();

    ThreadMode Mode() const { return m_mode; }
    size_t ThreadCount() const { return m_threads.size(); }
    size_t SuspendedCount() const { return m_suspendedCount.load(); }

private:
    friend class DecodingThread;

    // Takes the pool lock and wakes every waiter to look at its condition.
    void WakeAll();

    std::vector<std::unique_ptr<DecodingThread>> m_threads;
    // Workers wait on it between ticks and while parked, SuspendAll until
    // every worker has parked. Whatever ends a wait is changed before the
    // lock is taken to wake the waiters, so no wake-up is lost.
    StreamMutex m_mutex;
    std::atomic<uint64_t> m_suspendedCount{0};
    std::atomic<bool> m_suspendRequested{false};
    // ResumeAll calls so far, changed under m_mutex: what a parked worker
    // waits on.
    std::atomic<uint64_t> m_resumes{0};
    const ThreadMode m_mode;
};

}  // namespace qxal
