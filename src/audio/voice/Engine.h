// The one process-wide object of the audio library that owns the parts with
// a life of their own: the voice count, the buffer queues of streamed
// voices, the decoder threads, the file manager, the sync groups, the
// suspended state and the debug copy of the final mix. Everything is
// reached through static functions that do nothing, or answer a neutral
// value, while no engine exists.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/lib/FileManager.h"
#include "audio/stream/BufferQueue.h"
#include "audio/stream/DecodingThreads.h"
#include "audio/voice/DebugSignal.h"
#include "audio/voice/SyncGroup.h"

namespace qxal {

// Queues kept for a voice count: one per voice up to 31, 32 up to 63, then
// one per two voices.
size_t QueueCountForVoices(uint64_t voices);

class Engine {
public:
    static Engine* GetInst();
    static void FreeInst();
    static bool HasInst();

    static void Suspend();
    static bool IsSuspended();
    static void Unsuspend();

    static uint64_t GetVoiceCount();
    // Every voice must be stopped first: the decoder threads and the queue
    // pool are rebuilt.
    static void SetVoiceCount(uint64_t count);

    static BufferQueue* GetBufferQueue();
    static BufferQueuePool* GetBufferQueuePool();
    static DecodingThreadPool* GetDecodingThreadPool();
    static void DelegateDecodingTask(std::unique_ptr<DecodingTask> task);
    static void PushDecodingTaskMessage(int32_t voiceHandle, DecodingTask::Message message);
    static FileManager* GetFileManager();

    static int32_t CreateSyncGroup(bool loop);
    static bool DestroySyncGroup(int32_t id);
    static SyncGroup* GetSyncGroup(int32_t id);
    static void TickSyncGroups();
    static const std::vector<std::unique_ptr<SyncGroup>>& GetSyncGroups();

    static bool GetDebugMode();
    static void SetDebugMode(bool on);
    static const SignalBuffer& AcquireDebugSignal();
    static void ReleaseDebugSignal();
    static void StoreDebugSignal(const float* mix, int32_t channels, int32_t frames);

    ~Engine();

private:
    Engine();

    uint64_t m_voiceCount = 128;
    std::unique_ptr<BufferQueuePool> m_bufferQueuePool;
    std::unique_ptr<DecodingThreadPool> m_decodingThreadPool;
    std::unique_ptr<FileManager> m_fileManager;
    std::vector<std::unique_ptr<SyncGroup>> m_syncGroups;
    std::atomic<int32_t> m_running{1};
    DebugSignal m_debugSignal;
    // Read by the mixer's thread.
    std::atomic<bool> m_debugMode{false};
};

}  // namespace qxal
