// The growable in-memory byte stream: little-endian integers, doubles and
// length-prefixed strings at a position, the upper-case hexadecimal text
// form, and unpacking a length-prefixed zlib block. Buffers come from the
// memory manager; text results are memory-manager blocks the caller frees.
#pragma once

#include <cstdint>

class CStream {
public:
    // A stream never grows past this, so its size always fits GetSize.
    static constexpr int64_t kMaxSize = INT32_MAX;

    explicit CStream(int initialSize = 0);
    ~CStream();
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;

    int GetSize() const { return int(m_size); }
    int64_t GetPosition() const { return m_position; }
    const uint8_t* GetBuffer() const { return m_buffer; }
    bool IsBorrowed() const { return m_borrowed; }

    // origin 0 start, 1 current, 2 end; other origins change nothing. The
    // position never goes below 0; past the end it is allowed (a write there
    // zero-fills the gap) up to the largest size. Returns the position.
    int64_t Seek(int offset, short origin);

    // Bytes written: count, or 0 for null bytes, count < 1, or a growth that
    // fails or would pass the largest size (the old bytes are then kept).
    int Write(const void* bytes, int count);
    // Copies what is left up to count bytes and advances; the number copied.
    int ReadBuffer(void* destination, int count);

    void WriteInteger(int32_t value);
    void WriteInteger64(int64_t value);
    void WriteReal(double value);
    void WriteString(const char* text);

    // 0 when fewer bytes than the item's width remain; the position then
    // stays where it is, so a cut item is never half-read.
    int32_t ReadInteger();
    int64_t ReadInteger64();
    double ReadReal();
    // A new zero-terminated copy, null for length 0, an empty string when
    // nothing at all is left. A string cut by the end stops there.
    void ReadString(char** out);

    // Takes count bytes from the source at its position (never more than it
    // has left), advancing it. With borrow this stream becomes a view of
    // those bytes, positioned at its end; without, they are appended here.
    // Count 0 appends the whole source and leaves it at its end. Returns the
    // number of bytes taken.
    int64_t CopyFrom(CStream* source, int64_t count, bool borrow);

    // Reads a 32-bit length and that many bytes of zlib data after it and
    // inflates them into a new stream at position 0; null when they do not
    // inflate.
    CStream* ReadCompressedStream();

    // Hexadecimal text of the bytes before the position; null at position 0.
    void ConvertToString(char** out) const;
    // Replaces the bytes by those the leading hexadecimal pairs encode.
    void ConvertFromString(const char* text);

private:
    bool Reserve(int64_t count);
    bool ReadExact(void* destination, int width);

    bool m_borrowed = false;
    int64_t m_size = 0;
    int64_t m_position = 0;
    uint8_t* m_buffer = nullptr;
};

// Inflates a zlib stream from the input's position, appending to the output.
// 0 on success, else a zlib error code (-3 for data that ends too soon).
int ZDecompressStream(CStream* input, CStream* output);

// zlib's allocation callbacks, served by the memory manager.
void* MyZAlloc(void* opaque, unsigned count, unsigned size);
void MyZFree(void* opaque, void* address);
