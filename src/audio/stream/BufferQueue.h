// The two buffers a streamed voice plays from, travelling between its
// decoding task and its source, and the pool that keeps the queues.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "audio/stream/DecodingBuffer.h"
#include "audio/stream/StreamSync.h"

namespace qxal {

class BufferQueuePool;

// A first-in first-out list of at most N items in fixed storage: the
// mixer's thread takes and returns buffers without allocating.
template <typename T, size_t N>
class FixedFifo {
public:
    bool empty() const { return m_count == 0; }
    bool full() const { return m_count == N; }
    size_t size() const { return m_count; }
    T front() const { return m_items[m_head]; }
    void pop_front()
    {
        m_head = (m_head + 1) % N;
        --m_count;
    }
    // False, and nothing stored, when full.
    bool push_back(T item)
    {
        if (m_count == N) return false;
        m_items[(m_head + m_count) % N] = item;
        ++m_count;
        return true;
    }
    bool contains(T item) const
    {
        for (size_t i = 0; i < m_count; ++i)
            if (m_items[(m_head + i) % N] == item) return true;
        return false;
    }
    void clear() { m_head = m_count = 0; }

private:
    T m_items[N] = {};
    size_t m_head = 0, m_count = 0;
};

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
    FixedFifo<DecodingBuffer*, 2> m_freeBuffers;
    FixedFifo<DecodingBuffer*, 2> m_filledBuffers;
    std::vector<DecodingBuffer> m_buffers;
    // Entered again by its holder: SetFlag resets the queue, the getters
    // read the flags.
    StreamMutex m_mutex;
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
    // Room for every queue is kept, so a queue handed back on the mixer's
    // thread never makes the list allocate.
    std::vector<BufferQueue*> m_freeQueues;
    std::vector<std::unique_ptr<BufferQueue>> m_queues;
    StreamMutex m_mutex;
};

}  // namespace qxal
