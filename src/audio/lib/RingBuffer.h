// A locked byte ring between one writer thread and one reader thread; it
// holds at most size - 1 bytes.
#pragma once

#include <cstdint>

#include "audio/lib/Hooks.h"

namespace qxal {

class QXRingBuffer {
public:
    explicit QXRingBuffer(uint64_t size);
    ~QXRingBuffer();
    QXRingBuffer(const QXRingBuffer&) = delete;
    QXRingBuffer& operator=(const QXRingBuffer&) = delete;

    uint32_t LengthUsed();
    // Both answer the bytes moved; what does not fit or is not there is not.
    uint32_t Write(const void* data, uint32_t bytes);
    uint32_t Read(void* destination, uint32_t bytes);

private:
    mutex m_lock;
    uint8_t* m_data;
    uint64_t m_size;
    int32_t m_read = 0;
    int32_t m_write = 0;
};

} // namespace qxal
