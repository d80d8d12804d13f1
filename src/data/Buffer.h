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

#include "core/HalfFloat.h"
#include "core/RValue.h"
#include "core/Saturate.h"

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

// Stores the little-endian bytes of a number element (types 1-10 and 12) of
// the script number d at at, as buffers convert numbers: integer types take
// the value truncated toward zero (32 bits and narrower keep its low bits;
// u16 and u32 from the value saturated to 32 unsigned bits), bool is
// d > 0.5. Other types store nothing.
inline void StoreRealElement(int32_t type, double d, uint8_t* at)
{
    const auto low32 = [](double x) { return uint32_t(uint64_t(TruncSaturated64(x))); };
    const auto unsigned32 = [](double x) -> uint32_t {
        if (x < 0) return uint32_t(TruncSaturated32(x));
        if (!(x == x)) return 0;
        return x >= 4294967296.0 ? UINT32_MAX : uint32_t(x);
    };
    switch (type) {
    case eBuffer_U8:
    case eBuffer_S8: *at = uint8_t(low32(d)); break;
    case eBuffer_U16: {
        const uint16_t v = uint16_t(unsigned32(d));
        memcpy(at, &v, 2);
        break;
    }
    case eBuffer_S16: {
        const uint16_t v = uint16_t(low32(d));
        memcpy(at, &v, 2);
        break;
    }
    case eBuffer_U32: {
        const uint32_t v = unsigned32(d);
        memcpy(at, &v, 4);
        break;
    }
    case eBuffer_S32: {
        const uint32_t v = low32(d);
        memcpy(at, &v, 4);
        break;
    }
    case eBuffer_F16: {
        const uint16_t v = FloatToHalf(float(d));
        memcpy(at, &v, 2);
        break;
    }
    case eBuffer_F32: {
        const float v = float(d);
        memcpy(at, &v, 4);
        break;
    }
    case eBuffer_F64: memcpy(at, &d, 8); break;
    case eBuffer_Bool: *at = d > 0.5 ? 1 : 0; break;
    case eBuffer_U64: {
        const int64_t v = TruncSaturated64(d);
        memcpy(at, &v, 8);
        break;
    }
    default: break;
    }
}

// The value of a number element (types 1-10 and 12) of the given bytes, put
// in result without looking at its old content.
inline void SetBufferElementValue(int32_t type, const uint8_t* bytes, RValue* result)
{
    const auto get = [bytes](auto value) {
        memcpy(&value, bytes, sizeof value);
        return value;
    };
    switch (type) {
    case eBuffer_U8:
    case eBuffer_Bool: SetInt32(result, bytes[0]); break;
    case eBuffer_S8: SetInt32(result, int8_t(bytes[0])); break;
    case eBuffer_U16: SetInt32(result, get(uint16_t())); break;
    case eBuffer_S16: SetInt32(result, get(int16_t())); break;
    case eBuffer_U32: SetInt64(result, get(uint32_t())); break;
    case eBuffer_S32: SetInt32(result, get(int32_t())); break;
    case eBuffer_F16: SetReal(result, HalfToFloat(get(uint16_t()))); break;
    case eBuffer_F32: SetReal(result, get(float())); break;
    case eBuffer_F64: SetReal(result, get(double())); break;
    case eBuffer_U64: SetInt64(result, get(int64_t())); break;
    default: SetReal(result, 0); break;
    }
}

// The same, releasing the result's old content first.
inline void ConvertBufferElement(int32_t type, const uint8_t* bytes, RValue* result)
{
    RELEASE_RValue(result);
    SetBufferElementValue(type, bytes, result);
}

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
    // A fixed buffer (alignment 1) over size bytes at offset in block, a
    // memory-manager block of blockSize bytes that it owns from now on:
    // bytes that arrived in the block become a buffer without a copy.
    IBuffer(void* block, uint32_t blockSize, uint32_t offset, uint32_t size);
    virtual ~IBuffer();
    IBuffer(const IBuffer&) = delete;
    IBuffer& operator=(const IBuffer&) = delete;

    // Typed elements (values as scripts give them). Inline and not
    // virtual: a number element of a fixed, grow or vertex-data buffer with
    // room before the end takes one switch on the type and no call; the
    // rest (texts, other values, the ends, growth, wrap and fast buffers)
    // goes to WriteOther/TypedRead.
    int Write(int32_t type, RValue* value)
    {
        const uint32_t n = uint32_t(SizeOf(type));
        if (n != 0 && value->kind == VALUE_REAL && m_Direct) {
            const uint64_t at = AlignedDirectCursor();
            const uint64_t end = at + n;
            if (end < m_Size) {
                m_Cursor = uint32_t(end);
                if (m_Cursor > m_UsedSize) m_UsedSize = m_Cursor;
                StoreRealElement(type, value->val, m_pData + at);
                return 0;
            }
        }
        return WriteOther(type, value);
    }
    int Read(int32_t type, RValue* result)
    {
        // A result holding a string, array or pointer has a release to
        // make: the whole path (no call on this one).
        const uint32_t n = uint32_t(SizeOf(type));
        const uint32_t k = result->Kind();
        if (n != 0 && m_Direct && k != VALUE_STRING && k != VALUE_ARRAY && k != VALUE_PTR) {
            const uint64_t at = AlignedDirectCursor();
            const uint64_t end = at + n;
            if (end <= m_Size) {
                m_Cursor = uint32_t(end);
                SetBufferElementValue(type, m_pData + at, result);
                return 0;
            }
        }
        return TypedRead(type, result);
    }
    virtual int WriteArray(int32_t type, const uint8_t* bytes, int32_t length);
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
    static int32_t SizeOf(int32_t type)
    {
        static constexpr int8_t kSizes[] = {0, 1, 1, 2, 2, 4, 4, 2, 4, 8, 1, 0, 8};
        return uint32_t(type) <= 12 ? kSizes[type] : 0;
    }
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
    // The whole typed write and read of an element, every case included.
    virtual int TypedWrite(int32_t type, RValue* value);
    virtual int TypedRead(int32_t type, RValue* result);
    // Write past its inline path: a text of a plain buffer with room goes
    // straight in, the rest to TypedWrite.
    int WriteOther(int32_t type, RValue* value);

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
    // Rounds the cursor up to the alignment, in the stream's phase.
    // Alignments are powers of two (see the constructors): a mask, not a
    // division, on every typed access.
    void AlignCursor()
    {
        const uint64_t a = m_Alignment;
        const uint64_t stream = uint64_t(m_Cursor) + m_WrapPhase;
        m_Cursor = uint32_t(((stream + a - 1) & ~(a - 1)) - m_WrapPhase);
        if (m_Format == eBuffer_Format_Wrap && m_Size > 0 && m_Cursor >= m_Size) RunCursorRound();
    }
    // A cursor that ran past the end of a wrap buffer comes round, each pass
    // adding the size to the stream's phase.
    void RunCursorRound();
    // AlignCursor's position for a buffer that never runs round (its phase
    // stays 0), the cursor left where it is.
    uint64_t AlignedDirectCursor() const
    {
        const uint64_t a = m_Alignment;
        return (uint64_t(m_Cursor) + a - 1) & ~(a - 1);
    }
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
    // A fast buffer: typed accesses follow its own rules (TypedWrite/TypedRead).
    bool m_BytesOnly = false;
    // Neither fast nor wrap: Write and Read take their inline paths.
    bool m_Direct = true;
};

// Fixed, grow, wrap and vertex-data buffers.
class Buffer_Standard : public IBuffer {
public:
    using IBuffer::IBuffer;
};

// Byte-only buffers: no alignment, growth or wrap.
class Buffer_Fast : public IBuffer {
public:
    Buffer_Fast(int32_t size, eBuffer_Format format, int32_t alignment) : IBuffer(size, format, alignment)
    {
        m_BytesOnly = true;
        m_Direct = false;
    }
    void Peek(int32_t offset, int32_t type, RValue* result) override;
    void Poke(int32_t offset, int32_t type, RValue* value) override;

protected:
    int TypedWrite(int32_t type, RValue* value) override;
    int TypedRead(int32_t type, RValue* result) override;
};
