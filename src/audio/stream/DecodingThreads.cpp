#include "audio/stream/DecodingThreads.h"

#include "audio/stream/StreamHost.h"

namespace qxal {

namespace {

constexpr auto kTick = std::chrono::milliseconds(16);

}  // namespace

DecodingThread::DecodingThread(DecodingThreadPool& pool) : m_pool(pool)
{
    if (pool.m_mode == ThreadMode::Workers && !m_thread.Start(ThreadEntry, this))
        StreamLog(2, "Error: Failed to start a decoding thread\n");
}

DecodingThread::~DecodingThread()
{
    if (m_thread.Started()) {
        RequestStop();
        m_thread.Join();
    }
    // Tasks are dropped in list order; each lets go of its queue.
    m_pendingMessages.clear();
    m_activeTasks.clear();
    m_incomingTasks.clear();
    m_completedTasks.clear();
}

void DecodingThread::RequestStop()
{
    m_stop.store(true);
    m_pool.WakeAll();
}

void DecodingThread::QueueTask(std::unique_ptr<DecodingTask> task)
{
    {
        StreamLock lock(m_mutex);
        m_incomingTasks.push_back(std::move(task));
    }
    // An idle worker sleeps until this.
    if (m_thread.Started()) m_pool.WakeAll();
}

int DecodingThread::PushMessage(int32_t id, DecodingTask::Message message)
{
    StreamLock lock(m_mutex);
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
    StreamLock lock(m_mutex);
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
            StreamLock lock(m_mutex);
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
    if (!m_pool.m_suspendRequested.load()) return;
    // The request, the count and the resume it waits past are read as one
    // step against SuspendAll and ResumeAll.
    StreamLock lock(m_pool.m_mutex);
    if (!m_pool.m_suspendRequested.load()) return;
    m_pool.m_suspendedCount.fetch_add(1);
    const uint64_t resumes = m_pool.m_resumes.load();
    m_pool.m_mutex.Wake();
    // The wait ends on the resume itself, not on the request being clear: a
    // worker that wakes only after the next SuspendAll has begun would
    // otherwise sleep on uncounted, and that SuspendAll would wait for it
    // for ever. It counts itself again at its next check. A stop ends the
    // wait too, so that a pool destroyed while suspended does not hang.
    m_pool.m_mutex.WaitFor([&] { return m_pool.m_resumes.load() != resumes || m_stop.load(); });
}

size_t DecodingThread::TaskCount()
{
    StreamLock lock(m_mutex);
    return m_activeTasks.size() + m_incomingTasks.size();
}

void DecodingThread::TakeCompleted(TaskList& into)
{
    StreamLock lock(m_mutex);
    into.splice(into.end(), m_completedTasks);
}

void DecodingThread::ThreadEntry(void* self) { static_cast<DecodingThread*>(self)->ThreadFn(); }

void DecodingThread::ThreadFn()
{
    while (!m_stop.load()) {
        CheckSuspend();
        const auto deadline = std::chrono::steady_clock::now() + kTick;
        Tick();
        WaitForNextTick(deadline);
    }
}

void DecodingThread::WaitForNextTick(std::chrono::steady_clock::time_point deadline)
{
    StreamLock lock(m_pool.m_mutex);
    const auto interrupted = [this] { return m_pool.m_suspendRequested.load() || m_stop.load(); };
    // The worker alone empties its lists, so a count of 0 stays 0 until a
    // task is queued, which wakes it.
    if (TaskCount() == 0)
        m_pool.m_mutex.WaitFor([&] { return interrupted() || TaskCount() != 0; });
    else
        m_pool.m_mutex.WaitUntil(deadline, interrupted);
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
    // Only running workers park; with none (game-thread mode, after Quit,
    // or none the host could start) there is nothing to wait for.
    size_t workers = 0;
    for (const auto& thread : m_threads) workers += thread->Running() ? 1 : 0;
    StreamLock lock(m_mutex);
    m_suspendRequested.store(true);
    m_mutex.Wake();
    m_mutex.WaitFor([&] { return m_suspendedCount.load() >= workers; });
}

void DecodingThreadPool::ResumeAll()
{
    StreamLock lock(m_mutex);
    m_suspendedCount.store(0);
    m_suspendRequested.store(false);
    m_resumes.fetch_add(1);
    m_mutex.Wake();
}

void DecodingThreadPool::WakeAll()
{
    StreamLock lock(m_mutex);
    m_mutex.Wake();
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
