// Whole-buffer operations: files, zlib, base64 and digests.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include <zlib.h>

#include "core/Base64.h"
#include "core/Console.h"
#include "core/Crc32.h"
#include "core/Digests.h"
#include "core/FileAreaAccess.h"
#include "core/MemoryManager.h"
#include "core/Stream.h"
#include "data/Buffer.h"
#include "vm/StringResult.h"

namespace {

struct Range {
    uint32_t start = 0;
    uint32_t count = 0;
};

// Save, compress and encode take the used bytes.
Range UsedRange(uint32_t used, int32_t offset, int32_t size)
{
    // A negative offset starts at 0, and a negative size takes everything from there on. With 10
    // used bytes, offset 8 and size 5 give start 8 and count 2.
    Range r;
    // Without this return, used - 1 below would wrap round to 0xFFFFFFFF.
    if (used == 0) return r;
    int64_t start = std::max(offset, 0);
    // An offset past the end lands on the last used byte instead of giving an empty range: 10 used
    // bytes and offset 20 give start 9, and any size but 0 then gives count 1.
    if (start >= used) start = used - 1;
    int64_t count = size < 0 ? used : size;
    if (start + count > used) count = used - start;
    r.start = uint32_t(start);
    r.count = uint32_t(count);
    return r;
}

// Digests take the whole size; a wrap buffer's range runs round as often as
// the count needs. Bytes go to feed(bytes, length) in order.
template <typename Feed>
void SizeRange(const uint8_t* data, uint32_t bufferSize, bool wrap, int32_t offset, int32_t size, Feed feed)
{
    if (bufferSize == 0) return;
    int64_t count = size < 0 ? bufferSize : size;
    if (wrap) {
        int64_t start = offset % int64_t(bufferSize);
        // The remainder of a negative offset can be negative in C++; adding the size counts back
        // from the end. Size 8 and offset -3 give start 5.
        if (start < 0) start += bufferSize;
        while (count > 0) {
            // The first piece runs to the end of the data and later ones start at 0: size 8, start
            // 5 and count 10 feed 3 bytes, then 7.
            const int64_t piece = std::min<int64_t>(count, bufferSize - start);
            feed(data + start, uint32_t(piece));
            count -= piece;
            start = 0;
        }
        return;
    }
    int64_t start = std::max(offset, 0);
    if (start >= bufferSize) start = bufferSize - 1;
    if (start + count > bufferSize) count = bufferSize - start;
    if (count > 0) feed(data + start, uint32_t(count));
}

bool StartsWith(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

bool InBase64Alphabet(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

void SetHex(RValue* result, const uint8_t* bytes, size_t count)
{
    static const char kDigits[] = "0123456789abcdef";
    // Room for 20 bytes at two digits each plus the terminator, so count must not go above 20; a
    // SHA-1 digest fills it exactly.
    char text[41];
    for (size_t i = 0; i < count; ++i) {
        text[2 * i] = kDigits[bytes[i] >> 4];
        text[2 * i + 1] = kDigits[bytes[i] & 15];
    }
    text[2 * count] = '\0';
    QXCreateString(result, text);
}

} // namespace

bool IBuffer::Save(const char* name, int32_t offset, int32_t size)
{
    if (!name) return false;
    const Range r = UsedRange(m_UsedSize, offset, size);
    return BufferFile_Write(name, r.count ? m_pData + r.start : nullptr, r.count);
}

bool IBuffer::Load(const char* name, int32_t sourceOffset, int32_t size, int32_t destinationOffset)
{
    if (!name || StartsWith(name, "http://") || StartsWith(name, "https://")) return false;
    uint32_t length = 0;
    char* bytes = BufferFile_Read(name, &length);
    if (!bytes) return false;
    if (length <= kBufferMaxSize)
        CopyMemoryToBuffer(this, reinterpret_cast<const uint8_t*>(bytes), int32_t(length), sourceOffset, size,
                           destinationOffset, m_Format == eBuffer_Format_Grow || m_Size == 0,
                           m_Format == eBuffer_Format_Wrap, false);
    MemoryManager::Free(bytes);
    return true;
}

uint8_t* IBuffer::Compress(int32_t offset, int32_t size, uint32_t* length)
{
    if (length) *length = 0;
    const Range r = UsedRange(m_UsedSize, offset, size);
    if (r.count == 0) return nullptr;
    // compressBound gives the worst case for this many input bytes, so compress cannot run out of
    // room. compress reads out as the capacity and writes back the length produced.
    uLongf out = compressBound(r.count);
    auto* block = static_cast<uint8_t*>(MemoryManager::Alloc(out, __FILE__, __LINE__, false));
    if (!block) return nullptr;
    if (compress(block, &out, m_pData + r.start, r.count) != Z_OK) {
        MemoryManager::Free(block);
        return nullptr;
    }
    block = static_cast<uint8_t*>(MemoryManager::ReAlloc(block, out, __FILE__, __LINE__, false));
    if (length) *length = uint32_t(out);
    return block;
}

// Inflates the used bytes as one zlib stream, growing the output block as it fills; the caller
// frees the block it gets. A failure gives null with length 0.
uint8_t* IBuffer::Decompress(uint32_t* length, uint32_t limit)
{
    if (length) *length = 0;
    if (!m_pData || m_UsedSize < 1) return nullptr;
    z_stream zs{};
    zs.zalloc = MyZAlloc;
    zs.zfree = MyZFree;
    zs.next_in = m_pData;
    zs.avail_in = m_UsedSize;
    const int init = inflateInit(&zs);
    if (init != Z_OK) {
        DebugConsoleOutput("inflateInit failed with error:%d\n", init);
        return nullptr;
    }
    // One byte past the limit tells data that would inflate further.
    const uint64_t most = uint64_t(limit) + 1;
    // Starts at twice the input and at least 8192 bytes, but not above the limit plus one: 1000
    // used bytes give 8192, or 101 when limit is 100.
    uint64_t capacity = std::min<uint64_t>(std::max<uint64_t>(8192, 2ull * m_UsedSize), most);
    auto* block = static_cast<uint8_t*>(MemoryManager::Alloc(capacity, __FILE__, __LINE__, false));
    if (!block) {
        inflateEnd(&zs);
        return nullptr;
    }
    zs.next_out = block;
    zs.avail_out = uInt(capacity);
    for (;;) {
        const int code = inflate(&zs, Z_NO_FLUSH);
        // With limit 100, a stream that ends at byte 100 is accepted here; one that ends at byte
        // 101 fits the block yet goes on to the refusal.
        if (code == Z_STREAM_END && zs.total_out <= limit) {
            if (length) *length = uint32_t(zs.total_out);
            inflateEnd(&zs);
            return block;
        }
        const bool full = zs.avail_out == 0;
        // Progress with room left: the next call tells the end or a fault.
        if (code == Z_OK && !full) continue;
        // A full block is no fault in the data: zlib reports Z_BUF_ERROR when it has no output
        // room, and goes on once it gets more.
        if ((code == Z_OK || code == Z_BUF_ERROR) && full && capacity < most) {
            // Doubling keeps a stream of many small steps linear.
            const uint64_t grown = std::min(capacity * 2, most);
            auto* larger = static_cast<uint8_t*>(MemoryManager::ReAlloc(block, grown, __FILE__, __LINE__, false));
            if (!larger) break;
            block = larger;
            // The block may have moved, so next_out is worked out afresh. Growing from 8192 to
            // 16384 continues at byte 8192 with 8192 bytes of room.
            zs.next_out = block + capacity;
            zs.avail_out = uInt(grown - capacity);
            capacity = grown;
            continue;
        }
        // Tells an oversized result from a broken stream. Data cut short ends in the second
        // message, as inflate makes no progress while room is left.
        if (zs.total_out > limit || (full && capacity >= most))
            DebugConsoleOutput("inflate refused: the data inflates to more than %u bytes\n", limit);
        else
            DebugConsoleOutput("inflate failed with error:%d %s\n", code, zs.msg ? zs.msg : "");
        inflateEnd(&zs);
        MemoryManager::Free(block);
        return nullptr;
    }
    inflateEnd(&zs);
    MemoryManager::Free(block);
    return nullptr;
}

void IBuffer::Base64encode(RValue* result, int32_t offset, int32_t size)
{
    if (!result) return;
    const Range r = UsedRange(m_UsedSize, offset, size);
    auto* text = static_cast<char*>(MemoryManager::_Alloc(Base64EncodedCapacity(r.count), __FILE__, __LINE__, false));
    if (!text) {
        QXCreateString(result, "");
        return;
    }
    Base64Encode(r.count ? m_pData + r.start : nullptr, r.count, text);
    QXCreateString(result, text);
    MemoryManager::Free(text);
}

int IBuffer::Base64decode(const char* text, int32_t offset, int32_t size)
{
    if (!text) return 0;
    const size_t textLength = strlen(text);
    if (textLength == 0) return 0;
    // Start of the last group of four, which may be incomplete; the groups before it count as 3
    // bytes each without a look at their characters.
    const size_t last = (textLength - 1) / 4 * 4;
    size_t n = 3 * ((textLength - 1) / 4);
    // Each alphabet character after the first of the last group adds a byte, and padding ends the
    // count: QUJDRA== has last 4, so 3 bytes plus one for the A gives 4.
    for (size_t i = last + 1; i < textLength && i < last + 4 && InBase64Alphabet(text[i]); ++i) ++n;
    if (n == 0 || n > kBufferMaxSize) return 0;
    // Base64Decode is given no capacity, so the block is sized from the whole text as well: 8
    // characters give 7 bytes of room even when n is 4.
    const size_t room = std::max(n, textLength * 3 / 4 + 1);
    auto* block = static_cast<uint8_t*>(MemoryManager::Alloc(room, __FILE__, __LINE__, true));
    Base64Decode(text, block);
    CopyMemoryToBuffer(this, block, int32_t(n), 0, size, offset, m_Format == eBuffer_Format_Grow || m_Size == 0,
                       m_Format == eBuffer_Format_Wrap, false);
    MemoryManager::Free(block);
    return 1;
}

void IBuffer::MD5(RValue* result, int32_t offset, int32_t size)
{
    // A buffer of size 0 leaves result as it was, whereas SHA1 and CRC32 go on and give the value
    // for no bytes.
    if (!result || m_Size == 0) return;
    MD5_CTX context;
    MD5Init(&context);
    SizeRange(m_pData, m_Size, m_Format == eBuffer_Format_Wrap, offset, size,
              [&](const uint8_t* bytes, uint32_t n) { MD5Update(&context, bytes, n); });
    MD5Final(&context);
    SetHex(result, context.digest, 16);
}

void IBuffer::SHA1(RValue* result, int32_t offset, int32_t size)
{
    if (!result) return;
    SHA1Context context;
    SHA1Reset(&context);
    SizeRange(m_pData, m_Size, m_Format == eBuffer_Format_Wrap, offset, size,
              [&](const uint8_t* bytes, uint32_t n) { SHA1Input(&context, bytes, n); });
    SHA1Result(&context);
    uint8_t digest[20];
    // The five words are written out most significant byte first: 0x01020304 becomes 01 02 03 04.
    for (int w = 0; w < 5; ++w)
        for (int b = 0; b < 4; ++b) digest[4 * w + b] = uint8_t(context.Message_Digest[w] >> (24 - 8 * b));
    SetHex(result, digest, 20);
}

void IBuffer::CRC32(RValue* result, int32_t offset, int32_t size)
{
    if (!result) return;
    uint32_t crc = 0xFFFFFFFFu;
    SizeRange(m_pData, m_Size, m_Format == eBuffer_Format_Wrap, offset, size,
              [&](const uint8_t* bytes, uint32_t n) { crc = CalcCRC_Continue(crc, bytes, int32_t(n)); });
    RELEASE_RValue(result);
    SetReal(result, crc);
}
