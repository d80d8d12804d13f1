// A binary buffer: a growable block of bytes with one cursor. Typed elements
// are little-endian and advance the cursor by their size. Reads never pass
// the end: a read that does not fit fails and leaves the cursor in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Element types as scripts number them.
enum eBuffer_Type : int {
    eBuffer_U32 = 5,
    eBuffer_S32 = 6,
    eBuffer_F64 = 9,
    eBuffer_String = 11,
    eBuffer_U64 = 12,
};

class IBuffer {
public:
    IBuffer() = default;
    // A buffer holding a copy of the bytes, cursor at the start.
    IBuffer(const void* data, size_t size);

    void WriteU32(uint32_t value);
    void WriteS32(int32_t value);
    void WriteF64(double value);
    void WriteU64(uint64_t value);
    // The text and its terminator. A null text is written as the one-byte
    // text 0x04, so that a reader always finds a string there.
    void Write(const char* text);

    bool ReadU32(uint32_t* out);
    bool ReadS32(int32_t* out);
    bool ReadF64(double* out);
    bool ReadU64(uint64_t* out);
    // A copy of the zero-terminated text at the cursor, from the memory
    // manager (free it with MemoryManager::Free), its byte length in *length
    // when given. Null, cursor unchanged, when no terminator comes before the
    // end of the bytes.
    char* ReadString(uint32_t* length = nullptr);

    // Moves the cursor: base 0 from the start, 1 from the cursor, 2 back from
    // the end; clamped to the bytes held. Answers the new position.
    size_t Seek(int base, int64_t offset);

    size_t Position() const { return m_Position; }
    size_t Size() const { return m_Bytes.size(); }
    size_t BytesLeft() const { return m_Bytes.size() - m_Position; }
    const uint8_t* Data() const { return m_Bytes.data(); }

private:
    void WriteBytes(const void* bytes, size_t count);
    bool ReadBytes(void* bytes, size_t count);

    std::vector<uint8_t> m_Bytes;
    size_t m_Position = 0;
};
