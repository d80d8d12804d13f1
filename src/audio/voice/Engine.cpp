/*
 * Holds the single engine behind an atomic pointer and forwards static calls to the parts it owns.
 * GetInst creates it on first use and FreeInst removes it; the other entry points load the pointer
 * and fall back to a neutral result when it is null. Changing the voice count stops and restarts
 * the decoder workers around the queue resize, and teardown likewise stops them before anything
 * they use is freed.
 */
#include "audio/voice/Engine.h"

namespace qxal {
namespace {
// Created and freed on the game thread; decoder threads only read it.
std::atomic<Engine*> g_engine{nullptr};
}  // namespace

// For example 20 voices get 20 queues, 50 get 32, 64 get 32 and 128 get 64, so the count does not
// drop where one rule hands over to the next.
size_t QueueCountForVoices(uint64_t voices)
{
    if (voices < 32) return static_cast<size_t>(voices);
    if (voices < 64) return 32;
    return static_cast<size_t>(voices / 2);
}

Engine::Engine()
    : m_bufferQueuePool(std::make_unique<BufferQueuePool>()),
      m_decodingThreadPool(std::make_unique<DecodingThreadPool>(ThreadMode::Workers)),
      m_fileManager(std::make_unique<FileManager>())
{
    SetEngineFileManager(m_fileManager.get());
}

Engine::~Engine()
{
    // The workers go first: a task opening a file must not find the file
    // manager gone.
    m_decodingThreadPool->Quit();
    while (!m_syncGroups.empty()) m_syncGroups.pop_back();
    // The published pointer is withdrawn before the manager dies, so that nobody can fetch it from
    // there afterwards.
    SetEngineFileManager(nullptr);
    m_fileManager.reset();
    m_decodingThreadPool.reset();
    m_bufferQueuePool.reset();
}

Engine* Engine::GetInst()
{
    // The load and the store are separate steps, not one atomic one, which is why creation has to
    // stay on a single thread.
    Engine* engine = g_engine.load(std::memory_order_acquire);
    if (!engine) {
        engine = new Engine();
        g_engine.store(engine, std::memory_order_release);
    }
    return engine;
}

void Engine::FreeInst()
{
    // The pointer is cleared before the delete, so static calls made during destruction, such as a
    // sync group stopping its voices, find no engine and do nothing. A second call deletes null,
    // which is harmless.
    Engine* engine = g_engine.exchange(nullptr, std::memory_order_acq_rel);
    delete engine;
}

bool Engine::HasInst() { return g_engine.load(std::memory_order_acquire) != nullptr; }

void Engine::Suspend()
{
    Engine* e = g_engine.load(std::memory_order_acquire);
    // Only the change from running to suspended gets through, so repeated calls do not suspend the
    // workers twice.
    if (!e || e->m_running.load(std::memory_order_acquire) != 1) return;
    e->m_running.store(0, std::memory_order_release);
    e->m_decodingThreadPool->SuspendAll();
}

bool Engine::IsSuspended()
{
    Engine* e = g_engine.load(std::memory_order_acquire);
    return e && e->m_running.load(std::memory_order_acquire) == 0;
}

void Engine::Unsuspend()
{
    Engine* e = g_engine.load(std::memory_order_acquire);
    if (!e || e->m_running.load(std::memory_order_acquire) != 0) return;
    // Reverse order of Suspend: the workers are resumed before the flag says running, so
    // IsSuspended stays true until that is done.
    e->m_decodingThreadPool->ResumeAll();
    e->m_running.store(1, std::memory_order_release);
}

uint64_t Engine::GetVoiceCount()
{
    Engine* e = g_engine.load(std::memory_order_acquire);
    return e ? e->m_voiceCount : 0;
}

void Engine::SetVoiceCount(uint64_t count)
{
    Engine* e = g_engine.load(std::memory_order_acquire);
    if (!e) return;
    // The workers must have quit before the queues are resized under them, and start again only
    // once the new pool is in place.
    e->m_decodingThreadPool->Quit();
    e->m_bufferQueuePool->Resize(QueueCountForVoices(count));
    e->m_decodingThreadPool->Init();
    e->m_voiceCount = count;
}

BufferQueue* Engine::GetBufferQueue()
{
    Engine* e = g_engine.load(std::memory_order_acquire);
    return e ? e->m_bufferQueuePool->GetQueue() : nullptr;
}

BufferQueuePool* Engine::GetBufferQueuePool()
{
    Engine* e = g_engine.load(std::memory_order_acquire);
    return e ? e->m_bufferQueuePool.get() : nullptr;
}

DecodingThreadPool* Engine::GetDecodingThreadPool()
{
    Engine* e = g_engine.load(std::memory_order_acquire);
    return e ? e->m_decodingThreadPool.get() : nullptr;
}

void Engine::DelegateDecodingTask(std::unique_ptr<DecodingTask> task)
{
    if (Engine* e = g_engine.load(std::memory_order_acquire)) e->m_decodingThreadPool->DelegateTask(std::move(task));
}

void Engine::PushDecodingTaskMessage(int32_t voiceHandle, DecodingTask::Message message)
{
    if (Engine* e = g_engine.load(std::memory_order_acquire)) e->m_decodingThreadPool->PushMessage(voiceHandle, message);
}

FileManager* Engine::GetFileManager()
{
    Engine* e = g_engine.load(std::memory_order_acquire);
    return e ? e->m_fileManager.get() : nullptr;
}

int32_t Engine::CreateSyncGroup(bool loop)
{
    Engine* e = g_engine.load(std::memory_order_acquire);
    if (!e) return -1;
    auto& slots = e->m_syncGroups;
    // The lowest empty slot is used again, so ids stay small; an id kept after DestroySyncGroup
    // may later name a different group.
    for (size_t i = 0; i < slots.size(); ++i)
        if (!slots[i]) {
            slots[i] = std::make_unique<SyncGroup>(loop);
            return static_cast<int32_t>(i);
        }
    slots.push_back(std::make_unique<SyncGroup>(loop));
    return static_cast<int32_t>(slots.size() - 1);
}

bool Engine::DestroySyncGroup(int32_t id)
{
    Engine* e = g_engine.load(std::memory_order_acquire);
    if (!e || id < 0 || static_cast<size_t>(id) >= e->m_syncGroups.size() || !e->m_syncGroups[id]) return false;
    // The slot is emptied, not erased, because an id is an index and erasing would shift the ids
    // of the groups behind it.
    e->m_syncGroups[id].reset();
    return true;
}

SyncGroup* Engine::GetSyncGroup(int32_t id)
{
    Engine* e = g_engine.load(std::memory_order_acquire);
    if (!e || id < 0 || static_cast<size_t>(id) >= e->m_syncGroups.size()) return nullptr;
    return e->m_syncGroups[id].get();
}

void Engine::TickSyncGroups()
{
    Engine* e = g_engine.load(std::memory_order_acquire);
    if (!e) return;
    for (auto& group : e->m_syncGroups)
        if (group) group->Tick();
}

const std::vector<std::unique_ptr<SyncGroup>>& Engine::GetSyncGroups()
{
    // A static empty list gives the returned reference something to refer to when there is no
    // engine.
    static const std::vector<std::unique_ptr<SyncGroup>> kNone;
    Engine* e = g_engine.load(std::memory_order_acquire);
    return e ? e->m_syncGroups : kNone;
}

bool Engine::GetDebugMode()
{
    Engine* e = g_engine.load(std::memory_order_acquire);
    // Relaxed order is enough because the flag stands alone and publishes no other data.
    return e && e->m_debugMode.load(std::memory_order_relaxed);
}

void Engine::SetDebugMode(bool on)
{
    if (Engine* e = g_engine.load(std::memory_order_acquire)) e->m_debugMode.store(on, std::memory_order_relaxed);
}

const SignalBuffer& Engine::AcquireDebugSignal()
{
    // Has no channels or frames, so its Read answers 0 for any position.
    static const SignalBuffer kEmpty;
    Engine* e = g_engine.load(std::memory_order_acquire);
    return e ? e->m_debugSignal.Acquire() : kEmpty;
}

void Engine::ReleaseDebugSignal()
{
    if (Engine* e = g_engine.load(std::memory_order_acquire)) e->m_debugSignal.Release();
}

void Engine::StoreDebugSignal(const float* mix, int32_t channels, int32_t frames)
{
    if (Engine* e = g_engine.load(std::memory_order_acquire)) e->m_debugSignal.Store(mix, channels, frames);
}

}  // namespace qxal
