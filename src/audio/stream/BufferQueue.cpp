/*
 * Circulates a voice's two fixed-size buffers: a decoder takes free ones and hands them back
 * filled, and a consumer takes the filled ones and hands them back free. A buffer that has been
 * taken is in neither list until it is returned. Once both done flags are set, the queue resets
 * itself and rejoins the pool, which owns the queues and lists the idle ones separately. Where
 * both locks are needed, the queue's is taken before the pool's.
 */
#include "audio/stream/BufferQueue.h"

#include "audio/stream/StreamHost.h"

namespace qxal {

BufferQueue::BufferQueue(BufferQueuePool& pool) : m_pool(pool)
{
    const StreamHost& host = StreamHost_Get();
    m_block = static_cast<uint8_t*>(host.alloc(kBlockBytes));
    uint32_t names[2] = {};
    host.genBuffers(2, names);
    m_buffers.reserve(2);
    m_buffers.emplace_back(m_block, kBufferBytes, names[0]);
    m_buffers.emplace_back(m_block + kBufferBytes, kBufferBytes, names[1]);
    // The lists hold addresses of elements of m_buffers, so that vector must not grow or be
    // reordered after this point.
    m_freeBuffers.push_back(&m_buffers[0]);
    m_freeBuffers.push_back(&m_buffers[1]);
}

BufferQueue::~BufferQueue()
{
    const StreamHost& host = StreamHost_Get();
    uint32_t names[2] = {m_buffers[0].GetId(), m_buffers[1].GetId()};
    host.deleteBuffers(2, names);
    host.free(m_block);
}

DecodingBuffer* BufferQueue::GetFreeBuffer()
{
    StreamLock lock(m_mutex);
    // GetFlags locks m_mutex again, so the mutex has to be re-entrant. Once either side is done
    // nothing is handed out, and a decoder looping on this call stops at the null.
    if (GetFlags() & (DecodingDone | PlaybackDone)) return nullptr;
    if (m_freeBuffers.empty()) return nullptr;
    DecodingBuffer* buffer = m_freeBuffers.front();
    m_freeBuffers.pop_front();
    return buffer;
}

void BufferQueue::ReturnFreeBuffer(DecodingBuffer* buffer)
{
    StreamLock lock(m_mutex);
    // A buffer handed back twice is listed once: the decoder must never
    // fill one buffer for two uses.
    if (m_freeBuffers.contains(buffer)) return;
    buffer->Reset();
    m_freeBuffers.push_back(buffer);
}

// Serves a caller that knows only the AL name; a name belonging to neither buffer changes nothing.
void BufferQueue::ReturnFreeBuffer(uint32_t alName)
{
    StreamLock lock(m_mutex);
    for (DecodingBuffer& buffer : m_buffers) {
        if (buffer.GetId() != alName) continue;
        if (m_freeBuffers.contains(&buffer)) return;
        buffer.Reset();
        m_freeBuffers.push_back(&buffer);
        return;
    }
}

DecodingBuffer* BufferQueue::GetFilledBuffer()
{
    StreamLock lock(m_mutex);
    if (m_filledBuffers.empty()) return nullptr;
    DecodingBuffer* buffer = m_filledBuffers.front();
    m_filledBuffers.pop_front();
    return buffer;
}

void BufferQueue::ReturnFilledBuffer(DecodingBuffer* buffer)
{
    StreamLock lock(m_mutex);
    // With either side done, the data will not be queued for playing, so the buffer is emptied and
    // listed as free instead.
    if (GetFlags() & (DecodingDone | PlaybackDone)) {
        buffer->Reset();
        if (!m_freeBuffers.contains(buffer)) m_freeBuffers.push_back(buffer);
        return;
    }
    if (!m_filledBuffers.contains(buffer)) m_filledBuffers.push_back(buffer);
}

// Discards decoded data nobody has taken yet, oldest buffer first. A buffer already handed out by
// GetFilledBuffer is not touched.
void BufferQueue::ReclaimFilledBuffers()
{
    StreamLock lock(m_mutex);
    while (!m_filledBuffers.empty()) {
        DecodingBuffer* buffer = m_filledBuffers.front();
        m_filledBuffers.pop_front();
        buffer->Reset();
        m_freeBuffers.push_back(buffer);
    }
}

int32_t BufferQueue::GetFlags()
{
    StreamLock lock(m_mutex);
    return m_flags;
}

void BufferQueue::SetFlag(Flag flag)
{
    StreamLock lock(m_mutex);
    m_flags |= flag;
    // StreamEnded is masked out: flags of 7 and of 6 both pass. ReturnQueue clears m_flags, and
    // another voice may then be given the queue, so the side that sets the second flag must not
    // use it afterwards.
    if ((m_flags & (DecodingDone | PlaybackDone)) == (DecodingDone | PlaybackDone)) m_pool.ReturnQueue(this);
}

void BufferQueue::SourceResumed()
{
    StreamLock lock(m_mutex);
    // Only the end mark is cleared; the done flags last until Reset.
    m_flags &= ~StreamEnded;
}

void BufferQueue::SetName(const char* name)
{
    const StreamHost& host = StreamHost_Get();
    for (const DecodingBuffer& buffer : m_buffers) host.bufferDebugName(buffer.GetId(), name);
}

// Lists both buffers as free wherever they were, so neither side may still be holding one.
void BufferQueue::Reset()
{
    StreamLock lock(m_mutex);
    m_freeBuffers.clear();
    m_filledBuffers.clear();
    for (DecodingBuffer& buffer : m_buffers) {
        buffer.Reset();
        m_freeBuffers.push_back(&buffer);
    }
    m_flags = 0;
}

BufferQueuePool::BufferQueuePool()
{
    m_freeQueues.reserve(kInitialQueues);
    for (size_t i = 0; i < kInitialQueues; ++i) {
        m_queues.push_back(std::make_unique<BufferQueue>(*this));
        m_freeQueues.push_back(m_queues.back().get());
    }
}

BufferQueuePool::~BufferQueuePool() = default;

BufferQueue* BufferQueuePool::GetQueue()
{
    {
        StreamLock lock(m_mutex);
        if (!m_freeQueues.empty()) {
            BufferQueue* queue = m_freeQueues.front();
            m_freeQueues.erase(m_freeQueues.begin());
            return queue;
        }
    }
    // The new queue is built outside the lock, so other threads are not held up by its
    // allocations. It goes straight to the caller and joins the free list only when it is
    // returned.
    auto queue = std::make_unique<BufferQueue>(*this);
    BufferQueue* handed = queue.get();
    StreamLock lock(m_mutex);
    m_queues.push_back(std::move(queue));
    m_freeQueues.reserve(m_queues.size());
    return handed;
}

void BufferQueuePool::ReturnQueue(BufferQueue* queue)
{
    // The reset comes before the queue is listed, so GetQueue cannot hand out one with old flags
    // or data.
    queue->Reset();
    StreamLock lock(m_mutex);
    m_freeQueues.push_back(queue);
}

void BufferQueuePool::Resize(size_t count)
{
    std::vector<BufferQueue*> kept;
    {
        StreamLock lock(m_mutex);
        // These are bare pointers to queues that the shrinking below may destroy, so they are
        // dropped first.
        m_freeQueues.clear();
        while (m_queues.size() < count) m_queues.push_back(std::make_unique<BufferQueue>(*this));
        while (m_queues.size() > count) m_queues.pop_back();
        for (auto& queue : m_queues) kept.push_back(queue.get());
        m_freeQueues.reserve(m_queues.size());
    }
    // The queues' locks come before the pool's (a queue returns itself
    // while it holds its own), so they are reset outside the pool's lock.
    for (BufferQueue* queue : kept) queue->Reset();
    StreamLock lock(m_mutex);
    m_freeQueues.assign(kept.begin(), kept.end());
}

size_t BufferQueuePool::QueueCount()
{
    StreamLock lock(m_mutex);
    return m_queues.size();
}

size_t BufferQueuePool::FreeQueueCount()
{
    StreamLock lock(m_mutex);
    return m_freeQueues.size();
}

}  // namespace qxal
