/*
 * Moves bytes through a circular block with a read and a write position, where equal positions
 * mean empty and one byte stays unused so that a full ring cannot look empty.
 */
#include "audio/lib/RingBuffer.h"

#include <algorithm>
#include <cstring>

namespace qxal {

QXRingBuffer::QXRingBuffer(uint64_t size)
    : m_data(static_cast<uint8_t*>(Allocator().alloc(size))), m_size(size)
{
}

QXRingBuffer::~QXRingBuffer() { Allocator().free(m_data); }

uint32_t QXRingBuffer::LengthUsed()
{
    lock_guard guard(m_lock);
    return static_cast<uint32_t>((m_size + m_write - m_read) % m_size);
}

uint32_t QXRingBuffer::Write(const void* data, uint32_t bytes)
{
    uint64_t space;
    {
        lock_guard guard(m_lock);
        // With size 8, read at 2 and write at 5, this gives (8 + 2 - 5 - 1) % 8 = 4, beside 3
        // bytes in use.
        space = (m_size + m_read - m_write - 1) % m_size;
    }
    // The space found above still holds here, since a reader coming in between can only add to it.
    lock_guard guard(m_lock);
    uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(bytes, space));
    // The first copy runs up to the end of the block and the second puts the rest at its start.
    uint64_t first = std::min<uint64_t>(count, m_size - m_write);
    memcpy(m_data + m_write, data, first);
    memcpy(m_data, static_cast<const uint8_t*>(data) + first, count - first);
    m_write = static_cast<int32_t>((m_write + count) % m_size);
    return count;
}

uint32_t QXRingBuffer::Read(void* destination, uint32_t bytes)
{
    uint64_t used;
    {
        lock_guard guard(m_lock);
        used = (m_size + m_write - m_read) % m_size;
    }
    lock_guard guard(m_lock);
    uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(bytes, used));
    uint64_t first = std::min<uint64_t>(count, m_size - m_read);
    memcpy(destination, m_data + m_read, first);
    memcpy(static_cast<uint8_t*>(destination) + first, m_data, count - first);
    m_read = static_cast<int32_t>((m_read + count) % m_size);
    return count;
}

} // namespace qxal
