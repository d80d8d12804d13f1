// The binary buffer: a block of bytes with a format, an alignment, a cursor
// and a used size, read and written in little-endian typed elements. Scripts
// reach it through the buffer table (data/BufferTable.h); the rest of the
// runtime uses it directly as a memory stream.
//
// Typed operations report through their result: 0, -1 (unknown type, no
// text, a size past 2^31 - 1), -2 (no room) or -4 (a fast buffer given a
// type other than u8); a read past the end also leaves the number -3 in its
// result. A wrap buffer of size 0 has nowhere to run round to: it behaves as
// a full fixed buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/RValue.h"

// a mod b into 0..b-1 for any a; b > 0.
inline int64_t WrapModulo(int64_t a, int64_t b)
{
    const int64_t r = a % b;
    return r < 0 ? r + b : r;
}

enum eBuffer_Format : int32_t {
    eBuffer_Format_Fixed = 0,
    eBuffer_Format_Grow = 1,
    eBuffer_Format_Wrap = 2,
    eBuffer_Format_Fast = 3,
    eBuffer_Format_VBuffer = 4,
};

// Element types as scripts number them.
enum eBuffer_Type : int32_t {
    eBuffer_U8 = 1,
    eBuffer_S8 = 2,
    eBuffer_U16 = 3,
    eBuffer_S16 = 4,
    eBuffer_U32 = 5,
    eBuffer_S32 = 6,
    eBuffer_F16 = 7,
    eBuffer_F32 = 8,
    eBuffer_F64 = 9,
    eBuffer_Bool = 10,
    eBuffer_String = 11,  // the text and a zero byte
    eBuffer_U64 = 12,
    eBuffer_Text = 13,    // the text alone
};

enum eBuffer_Seek : int32_t {
    eBuffer_Start = 0,
    eBuffer_Relative = 1,
    eBuffer_End = 2,
};

// The largest size a buffer may reach.
constexpr uint32_t kBufferMaxSize = 0x7FFFFFFF;
// What a decompression may inflate to unless told otherwise: compressed data
// from outside must not be able to claim all memory.
constexpr uint32_t kBufferInflateLimit = 256u << 20;

class IBuffer {
public:
    // An empty grow buffer with alignment 1.
    IBuffer();
    // size zero-filled bytes; the alignment is taken from its low 9 bits,
    // rounded up to a power of two (512 and 1024 give 1).
    IBuffer(int32_t size, eBuffer_Format format, int32_t alignment);
    // Adopts memory without copying; it is freed with the buffer when owned.
    IBuffer(void* memory, int32_t size, eBuffer_Format format, int32_t alignment, bool owns);
    // A fixed buffer holding a copy of the bytes, all of them used.
    IBuffer(const void* bytes, size_t size);
    virtual ~IBuffer();
    IBuffer(const IBuffer&) = delete;
    IBuffer& operator=(const IBuffer&) = delete;

    // Typed elements (values as scripts give them).
    virtual int Write(int32_t type, RValue* value);
    virtual int WriteArray(int32_t type, const uint8_t* bytes, int32_t length);
    virtual int Read(int32_t type, RValue* result);
    virtual int Seek(int32_t base, int32_t offset);
    virtual void Peek(int32_t offset, int32_t type, RValue* result);
    virtual void Poke(int32_t offset, int32_t type, RValue* value);

    // Whole-buffer operations (BufferOperations.cpp, BufferCopy.cpp).
    // Save and Load answer whether the file operation succeeded.
    virtual bool Save(const char* name, int32_t offset, int32_t size);
    virtual bool Load(const char* name, int32_t sourceOffset, int32_t size, int32_t destinationOffset);
    virtual void Base64encode(RValue* result, int32_t offset, int32_t size);
    virtual int Base64decode(const char* text, int32_t offset, int32_t size);
    virtual void MD5(RValue* result, int32_t offset, int32_t size);
    virtual void SHA1(RValue* result, int32_t offset, int32_t size);
    virtual void CRC32(RValue* result, int32_t offset, int32_t size);
    virtual int Resize(int32_t newSize);
    virtual void Copy(int32_t sourceOffset, int32_t size, IBuffer* destination, int32_t destinationOffset, bool usedOnly);
    virtual void Fill(int32_t offset, int32_t size, int32_t type, RValue* value, int32_t stride, bool zeroGaps);
    // A memory-manager block with the zlib stream of the used range, or null.
    virtual uint8_t* Compress(int32_t offset, int32_t size, uint32_t* length);
    // A memory-manager block with the inflated used bytes, or null; data
    // inflating past limit is refused.
    virtual uint8_t* Decompress(uint32_t* length, uint32_t limit = kBufferInflateLimit);

    // Raw bytes at the cursor, no alignment; answer the bytes moved.
    int64_t Write(const void* source, uint64_t elementSize, uint64_t count);
    int64_t Read(void* destination, uint64_t elementSize, uint64_t count);
    // A string element (text and zero byte); null writes the text "\x04".
    int Write(const char* text);
    // The string element at the cursor as a memory-manager copy, or null.
    char* ReadString();

    // Little-endian integers and doubles for native streams, aligned as typed
    // elements; the reads never pass the used size and fail without moving.
    void WriteU32(uint32_t value) { WriteElement(&value, 4); }
    void WriteS32(int32_t value) { WriteElement(&value, 4); }
    void WriteF32(float value) { WriteElement(&value, 4); }
    void WriteF64(double value) { WriteElement(&value, 8); }
    void WriteU64(uint64_t value) { WriteElement(&value, 8); }
    bool ReadU32(uint32_t* out) { return ReadElement(out, 4); }
    bool ReadS32(int32_t* out) { return ReadElement(out, 4); }
    bool ReadF32(float* out) { return ReadElement(out, 4); }
    bool ReadF64(double* out) { return ReadElement(out, 8); }
    bool ReadU64(uint64_t* out) { return ReadElement(out, 8); }
    // The zero-terminated text at the cursor as a memory-manager copy, its
    // length in *length; null, cursor unchanged, when no zero byte comes
    // before the used size.
    char* ReadTerminatedString(uint32_t* length);

    // The byte size of an element type; 0 for texts and unknown types.
    static int32_t SizeOf(int32_t type);
    // Range copies into a buffer or between memory blocks; answer the
    // destination position after the last byte, or -1.
    static int32_t CopyMemoryToBuffer(IBuffer* buffer, const uint8_t* source, int32_t sourceLength,
                                      int32_t sourceOffset, int32_t size, int32_t destinationOffset, bool grow,
                                      bool destinationWrap, bool sourceWrap);
    static int32_t CopyMemoryToMemory(uint8_t* destination, int32_t destinationSize, const uint8_t* source,
                                      int32_t sourceSize, int32_t sourceOffset, int32_t size,
                                      int32_t destinationOffset, bool destinationWrap, bool sourceWrap);

    uint8_t* Data() const { return m_pData; }
    uint32_t Size() const { return m_Size; }
    uint32_t Alignment() const { return m_Alignment; }
    eBuffer_Format Format() const { return m_Format; }
    uint32_t Position() const { return m_Cursor; }
    uint32_t UsedSize() const { return m_UsedSize; }
    uint32_t WrapPhase() const { return m_WrapPhase; }
    // Written bytes after the cursor.
    uint32_t BytesLeft() const { return m_UsedSize > m_Cursor ? m_UsedSize - m_Cursor : 0; }
    void SetUsedSize(uint32_t used) { m_UsedSize = used < m_Size ? used : m_Size; }
    // Pending operations elsewhere that hold the buffer (deletes wait).
    int32_t m_InUse = 0;

protected:
    // Copies n element bytes in at the (aligned) cursor, growing or running
    // round as the format allows.
    int WriteElement(const void* bytes, uint32_t n);
    // The same at a cursor already aligned. Inline: with room before the
    // end (no growth, no run round) the bytes go in with a copy of their
    // own size; the rest is WriteAlignedElementAtEnd.
    int WriteAlignedElement(const void* source, uint32_t n)
    {
        const uint64_t end = uint64_t(m_Cursor) + n;
        if (end >= m_Size) return WriteAlignedElementAtEnd(source, n);
        uint8_t* at = m_pData + m_Cursor;
        switch (n) {
        case 1: memcpy(at, source, 1); break;
        case 2: memcpy(at, source, 2); break;
        case 4: memcpy(at, source, 4); break;
        case 8: memcpy(at, source, 8); break;
        default: memcpy(at, source, n); break;
        }
        m_Cursor = uint32_t(end);
        if (m_Cursor > m_UsedSize) m_UsedSize = m_Cursor;
        return 0;
    }
    int WriteAlignedElementAtEnd(const void* source, uint32_t n);
    bool ReadElement(void* out, uint32_t n);
    void AlignCursor();
    void RaiseUsed(uint64_t end);
    // The byte at a position of a wrap buffer, any position.
    uint32_t WrapIndex(int64_t position) const;
    void SetText(RValue* result, const uint8_t* bytes, uint32_t length);

    uint8_t* m_pRawMemory = nullptr;
    uint32_t m_AllocSize = 0;
    uint8_t* m_pData = nullptr;
    uint32_t m_Size = 0;
    uint32_t m_Alignment = 1;
    eBuffer_Format m_Format = eBuffer_Format_Grow;
    uint32_t m_Cursor = 0;
    uint32_t m_UsedSize = 0;
    uint32_t m_WrapPhase = 0;
    RValue m_Scratch;
    bool m_OwnsMemory = true;
};

// Fixed, grow, wrap and vertex-data buffers.
class Buffer_Standard : public IBuffer {
public:
    using IBuffer::IBuffer;
};

// Byte-only buffers: no alignment, growth or wrap.
class Buffer_Fast : public IBuffer {
public:
    using IBuffer::IBuffer;
    using IBuffer::Read;
    using IBuffer::Write;
    int Write(int32_t type, RValue* value) override;
    int Read(int32_t type, RValue* result) override;
    void Peek(int32_t offset, int32_t type, RValue* result) override;
    void Poke(int32_t offset, int32_t type, RValue* value) override;
};
