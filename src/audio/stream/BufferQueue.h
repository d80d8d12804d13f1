// The two buffers a streamed voice plays from, travelling between its
// decoding task and its source, and the pool that keeps the queues.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/stream/DecodingBuffer.h"

namespace qxal {

class BufferQueuePool;

class BufferQueue {
public:
    enum Flag : int32_t { StreamEnded = 1, DecodingDone = 2, PlaybackDone = 4 };
    static constexpr int64_t kBlockBytes = 32768;
    static constexpr int64_t kBufferBytes = 16384;

    explicit BufferQueue(BufferQueuePool& pool);
    ~BufferQueue();
    BufferQueue(const BufferQueue&) = delete;
    BufferQueue& operator=(const BufferQueue&) = delete;

    DecodingBuffer* GetFreeBuffer();
    void ReturnFreeBuffer(DecodingBuffer* buffer);
    void ReturnFreeBuffer(uint32_t alName);
    DecodingBuffer* GetFilledBuffer();
    void ReturnFilledBuffer(DecodingBuffer* buffer);
    void ReclaimFilledBuffers();
    int32_t GetFlags();
    // Both done flags set hands the queue back to its pool.
    void SetFlag(Flag flag);
    void SourceResumed();
    void SetName(const char* name);
    void Reset();

    const std::vector<DecodingBuffer>& Buffers() const { return m_buffers; }

private:
    BufferQueuePool& m_pool;
    uint8_t* m_block;
    std::deque<DecodingBuffer*> m_freeBuffers;
    std::deque<DecodingBuffer*> m_filledBuffers;
    std::vector<DecodingBuffer> m_buffers;
    // Entered again by its holder: SetFlag resets the queue, the getters
    // read the flags.
    std::recursive_mutex m_mutex;
    int32_t m_flags = 0;
};

class BufferQueuePool {
public:
    static constexpr size_t kInitialQueues = 64;

    BufferQueuePool();
    ~BufferQueuePool();

    BufferQueue* GetQueue();
    // Called by a queue, under its own lock, once both sides let go.
    void ReturnQueue(BufferQueue* queue);
    // Only while no queue is in use.
    void Resize(size_t count);

    size_t QueueCount();
    size_t FreeQueueCount();

private:
    std::deque<BufferQueue*> m_freeQueues;
    std::vector<std::unique_ptr<BufferQueue>> m_queues;
    std::mutex m_mutex;
};

}  // namespace qxal
