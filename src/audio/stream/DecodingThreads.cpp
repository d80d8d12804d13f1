#include "audio/stream/DecodingThreads.h"

#include <chrono>

#include "audio/stream/StreamHost.h"

namespace qxal {

DecodingThread::DecodingThread(DecodingThreadPool& pool) : m_pool(pool)
{
    if (pool.m_mode == ThreadMode::Workers) m_thread = std::thread([this] { ThreadFn(); });
}

DecodingThread::~DecodingThread()
{
    if (m_thread.joinable()) {
        {
            // Under the pool lock, so that a worker about to wait cannot
            // miss the request.
            std::lock_guard lock(m_pool.m_mutex);
            m_stop.store(true);
        }
        m_pool.m_condition.notify_all();
        m_thread.join();
    }
    // Tasks are dropped in list order; each lets go of its queue.
    m_pendingMessages.clear();
    m_activeTasks.clear();
    m_incomingTasks.clear();
    m_completedTasks.clear();
}

void DecodingThread::QueueTask(std::unique_ptr<DecodingTask> task)
{
    std::lock_guard lock(m_mutex);
    m_incomingTasks.push_back(std::move(task));
}

int DecodingThread::PushMessage(int32_t id, DecodingTask::Message message)
{
    std::lock_guard lock(m_mutex);
    for (const TaskList* list : {&m_activeTasks, &m_incomingTasks})
        for (const auto& task : *list)
            if (task->GetId() == id) {
                m_pendingMessages.emplace_back(id, message);
                return 1;
            }
    for (const auto& task : m_completedTasks)
        if (task->GetId() == id) return 2;
    return 0;
}

void DecodingThread::AddBufferedData()
{
    std::lock_guard lock(m_mutex);
    m_activeTasks.splice(m_activeTasks.end(), m_incomingTasks);
    for (const auto& [id, message] : m_pendingMessages)
        for (const auto& task : m_activeTasks)
            if (task->GetId() == id) {
                task->PushMessage(message);
                break;
            }
    m_pendingMessages.clear();
}

void DecodingThread::Tick()
{
    AddBufferedData();
    for (auto it = m_activeTasks.begin(); it != m_activeTasks.end();) {
        if (m_pool.m_mode == ThreadMode::Workers) CheckSuspend();
        DecodingTask& task = **it;
        if (task.GetState() == DecodingTask::Created) task.Setup();
        if (task.GetState() == DecodingTask::Opening) task.CheckSetup();
        if (task.GetState() == DecodingTask::Running) task.Run();
        if (task.Finished()) {
            std::lock_guard lock(m_mutex);
            auto next = std::next(it);
            m_completedTasks.splice(m_completedTasks.end(), m_activeTasks, it);
            it = next;
        } else {
            ++it;
        }
    }
}

void DecodingThread::CheckSuspend()
{
    std::unique_lock lock(m_pool.m_mutex);
    if (!m_pool.m_suspendRequested.load()) return;
    m_pool.m_suspendedCount.fetch_add(1);
    m_pool.m_condition.notify_all();
    // The wait ends on the resume itself, not on the request being clear: a
    // worker that wakes only after the next SuspendAll has begun would
    // otherwise sleep on uncounted, and that SuspendAll would wait for it
    // for ever. It counts itself again at its next check. A stop ends the
    // wait too, so that a pool destroyed while suspended does not hang.
    const uint64_t resumes = m_pool.m_resumes;
    m_pool.m_condition.wait(lock, [this, resumes] { return m_pool.m_resumes != resumes || m_stop.load(); });
}

size_t DecodingThread::TaskCount()
{
    std::lock_guard lock(m_mutex);
    return m_activeTasks.size() + m_incomingTasks.size();
}

void DecodingThread::TakeCompleted(TaskList& into)
{
    std::lock_guard lock(m_mutex);
    into.splice(into.end(), m_completedTasks);
}

void DecodingThread::ThreadFn()
{
    while (!m_stop.load()) {
        CheckSuspend();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(16);
        Tick();
        std::unique_lock lock(m_pool.m_mutex);
        m_pool.m_condition.wait_until(lock, deadline,
                                      [this] { return m_pool.m_suspendRequested.load() || m_stop.load(); });
    }
}

DecodingThreadPool::DecodingThreadPool(ThreadMode mode) : m_mode(mode) { Init(); }

DecodingThreadPool::~DecodingThreadPool() { Quit(); }

void DecodingThreadPool::Init()
{
    while (m_threads.size() < kThreadCount) m_threads.push_back(std::make_unique<DecodingThread>(*this));
}

void DecodingThreadPool::Quit()
{
    while (!m_threads.empty()) m_threads.pop_back();
}

void DecodingThreadPool::SuspendAll()
{
    std::unique_lock lock(m_mutex);
    m_suspendRequested.store(true);
    m_condition.notify_all();
    // Only workers park; with none (game-thread mode, or after Quit) there
    // is nothing to wait for.
    const size_t workers = m_mode == ThreadMode::Workers ? m_threads.size() : 0;
    m_condition.wait(lock, [this, workers] { return m_suspendedCount.load() >= workers; });
}

void DecodingThreadPool::ResumeAll()
{
    std::lock_guard lock(m_mutex);
    m_suspendedCount.store(0);
    m_suspendRequested.store(false);
    ++m_resumes;
    m_condition.notify_all();
}

void DecodingThreadPool::TickAll()
{
    if (m_mode != ThreadMode::GameThread) return;
    for (auto& thread : m_threads) thread->Tick();
}

void DecodingThreadPool::DelegateTask(std::unique_ptr<DecodingTask> task)
{
    DecodingThread* least = nullptr;
    size_t leastCount = 0;
    for (auto& thread : m_threads) {
        const size_t count = thread->TaskCount();
        if (!least || count < leastCount) {
            least = thread.get();
            leastCount = count;
        }
    }
    // Without threads (after Quit) the task is dropped, which lets go of
    // its queue.
    if (least) least->QueueTask(std::move(task));
}

void DecodingThreadPool::PushMessage(int32_t id, DecodingTask::Message message)
{
    for (auto& thread : m_threads) {
        const int answer = thread->PushMessage(id, message);
        if (answer == 1) return;
        if (answer == 2) {
            StreamLog(3, "Warning: Message for sound with id %d was rejected as it has finished and is waiting to "
                         "deinitialise\n", id);
            return;
        }
    }
    StreamLog(2, "Error: Could not find decoding task for sound with id %d\n", id);
}

TaskList DecodingThreadPool::GetCompletedTasks()
{
    TaskList completed;
    for (auto& thread : m_threads) thread->TakeCompleted(completed);
    return completed;
}

}  // namespace qxal
