/*
 * Keeps a byte buffer with one position shared by reads and writes: a write overwrites what lies
 * at the position and grows the buffer through Reserve when it runs past the end. Typed writes go
 * through Write, fixed-width reads through ReadExact, which takes a whole item or nothing.
 * CopyFrom either appends another stream's bytes or turns this stream into a view of them; a view
 * must not be used once its source is resized or destroyed. ReadCompressedStream hands such a view
 * to ZDecompressStream, so the packed bytes are not copied first.
 */
#include "core/Stream.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "core/Console.h"
#include "core/HexDigit.h"
#include "core/MemoryManager.h"

// The initial bytes count as content at once: GetSize answers initialSize while the position is 0.
// If the allocation fails the stream stays empty with a null buffer.
CStream::CStream(int initialSize)
{
    if (initialSize > 0) {
        m_buffer = static_cast<uint8_t*>(MemoryManager::Alloc(uint64_t(initialSize), __FILE__, __LINE__, true));
        if (m_buffer) m_size = initialSize;
    }
}

CStream::~CStream()
{
    if (!m_borrowed) MemoryManager::Free(m_buffer);
}

int64_t CStream::Seek(int offset, short origin)
{
    int64_t base;
    switch (origin) {
    case 0: base = 0; break;
    case 1: base = m_position; break;
    case 2: base = m_size; break;
    default: return m_position;
    }
    // The sum is 64-bit, so it cannot overflow before the clamp. From position 4, offset -10 with
    // origin 1 gives -6 and lands on 0.
    m_position = std::clamp<int64_t>(base + offset, 0, kMaxSize);
    return m_position;
}

// Makes room for count bytes at the position: the buffer doubles, or grows to
// just fit when doubling is not enough; new bytes are zero. A borrowed view is
// never resized, and a failed resize keeps the old buffer.
bool CStream::Reserve(int64_t count)
{
    if (m_size - m_position >= count) return true;
    int64_t needed = m_position + count;
    if (m_borrowed || needed > kMaxSize) return false;
    // With size 100 and position 90, 30 more bytes need 120 and the buffer doubles to 200; 300
    // more need 390 and it grows to exactly that.
    int64_t grown = std::min(std::max(2 * m_size, needed), kMaxSize);
    void* fresh = MemoryManager::ReAlloc(m_buffer, uint64_t(grown), __FILE__, __LINE__, true);
    if (!fresh) return false;
    m_buffer = static_cast<uint8_t*>(fresh);
    // There is no separate capacity: the slack counts as content, so GetSize and reads include the
    // zeros after the last write.
    m_size = grown;
    return true;
}

int CStream::Write(const void* bytes, int count)
{
    if (!bytes || count < 1 || !Reserve(count)) return 0;
    memcpy(m_buffer + m_position, bytes, size_t(count));
    m_position += count;
    return count;
}

int CStream::ReadBuffer(void* destination, int count)
{
    if (!destination || count < 1 || m_position >= m_size) return 0;
    int64_t n = std::min<int64_t>(count, m_size - m_position);
    memcpy(destination, m_buffer + m_position, size_t(n));
    m_position += n;
    return int(n);
}

void CStream::WriteInteger(int32_t value) { Write(&value, 4); }
void CStream::WriteInteger64(int64_t value) { Write(&value, 8); }
void CStream::WriteReal(double value) { Write(&value, 8); }

void CStream::WriteString(const char* text)
{
    // Null is stored like an empty text, as a lone zero length word, and ReadString gives null
    // back for both. No terminator is stored.
    size_t length = text ? strlen(text) : 0;
    if (length > size_t(INT32_MAX)) return; // not expressible in the length word
    WriteInteger(int32_t(length));
    if (length > 0) Write(text, int(length));
}

bool CStream::ReadExact(void* destination, int width)
{
    if (m_size - m_position < width) return false;
    memcpy(destination, m_buffer + m_position, size_t(width));
    m_position += width;
    return true;
}

int32_t CStream::ReadInteger()
{
    int32_t v = 0;
    return ReadExact(&v, 4) ? v : 0;
}

int64_t CStream::ReadInteger64()
{
    int64_t v = 0;
    return ReadExact(&v, 8) ? v : 0;
}

double CStream::ReadReal()
{
    double v = 0;
    return ReadExact(&v, 8) ? v : 0;
}

void CStream::ReadString(char** out)
{
    if (m_position >= m_size) {
        *out = static_cast<char*>(MemoryManager::Alloc(1, __FILE__, __LINE__, true));
        return;
    }
    // A length word cut by the end takes what is left, as a shorter word.
    uint32_t length = 0;
    ReadBuffer(&length, 4);
    if (length == 0) {
        *out = nullptr;
        return;
    }
    // Only the bytes present are held: a claimed length past the end gives
    // the same text without allocating for bytes that do not exist.
    int64_t present = std::min<int64_t>(length, m_size - m_position);
    // The extra byte is the terminator. Nothing here writes it, so the block has to come zeroed.
    char* text = static_cast<char*>(MemoryManager::Alloc(uint64_t(present) + 1, __FILE__, __LINE__, true));
    if (text && present > 0) {
        memcpy(text, m_buffer + m_position, size_t(present));
        m_position += present;
    }
    *out = text;
}

int64_t CStream::CopyFrom(CStream* source, int64_t count, bool borrow)
{
    // Copying from itself is refused because Write may move the very buffer the bytes are read
    // from.
    if (!source || source == this || count < 0) return 0;
    if (count == 0) {
        int64_t whole = source->m_size;
        source->m_position = 0;
        int64_t taken = CopyFrom(source, whole, false);
        source->m_position = source->m_size;
        return taken;
    }
    int64_t available = std::max<int64_t>(0, source->m_size - source->m_position);
    int64_t n = std::min(count, available);
    if (borrow) {
        // Only a buffer of its own is freed; an already borrowed one belongs to another stream.
        if (!m_borrowed) MemoryManager::Free(m_buffer);
        m_borrowed = true;
        m_buffer = n > 0 ? source->m_buffer + source->m_position : nullptr;
        m_size = n;
        m_position = n;
        source->m_position += n;
        return n;
    }
    // The source advances only after the write succeeded, so a failed append moves neither
    // position.
    if (n < 1 || Write(source->m_buffer + source->m_position, int(n)) == 0) return 0;
    source->m_position += n;
    return n;
}

CStream* CStream::ReadCompressedStream()
{
    int32_t length = ReadInteger();
    CStream view(0);
    if (length > 0) view.CopyFrom(this, length, true);
    // Borrowing left the view at its end; inflating has to start at its first byte. This stream
    // has already moved past the packed bytes, whether or not they inflate.
    view.m_position = 0;
    DebugConsoleOutput("ZDecompressStream %d\n", length);
    CStream* inflated = new CStream(0);
    if (length <= 0 || ZDecompressStream(&view, inflated) != 0) {
        delete inflated;
        return nullptr;
    }
    DebugConsoleOutput("Done ZDecompressStream\n");
    inflated->m_position = 0;
    // The caller owns the new stream and deletes it.
    return inflated;
}

void CStream::ConvertToString(char** out) const
{
    // A position sought past the end counts only the bytes that exist.
    int64_t count = std::min(m_position, m_size);
    if (count <= 0) {
        *out = nullptr;
        return;
    }
    static const char digits[] = "0123456789ABCDEF";
    // Two digits per byte, high half first, plus a terminator: bytes 0x4A 0xF0 become "4AF0".
    char* text = static_cast<char*>(MemoryManager::Alloc(uint64_t(2 * count + 1), __FILE__, __LINE__, true));
    if (text) {
        for (int64_t i = 0; i < count; ++i) {
            text[2 * i] = digits[m_buffer[i] >> 4];
            text[2 * i + 1] = digits[m_buffer[i] & 15];
        }
    }
    *out = text;
}

void CStream::ConvertFromString(const char* text)
{
    if (!text || !*text) return;
    // Counting stops at the first character that is no digit, and a lone last digit is dropped:
    // "4A6" gives the single byte 0x4A. The second character is looked at only if the first is a
    // digit, so nothing past the terminator is read.
    int64_t pairs = 0;
    while (pairs < kMaxSize && HexDigit(text[2 * pairs]) >= 0 && HexDigit(text[2 * pairs + 1]) >= 0) ++pairs;
    // A borrowed view gets a buffer of its own rather than resizing another
    // stream's bytes.
    uint8_t* bytes = m_borrowed ? nullptr : m_buffer;
    void* fresh = MemoryManager::ReAlloc(bytes, uint64_t(pairs), __FILE__, __LINE__, true);
    if (pairs > 0 && !fresh) return;
    m_borrowed = false;
    m_buffer = static_cast<uint8_t*>(fresh);
    m_size = pairs;
    m_position = 0;
    for (int64_t i = 0; i < pairs; ++i)
        m_buffer[i] = uint8_t(HexDigit(text[2 * i]) << 4 | HexDigit(text[2 * i + 1]));
}

void* MyZAlloc(void*, unsigned count, unsigned size)
{
    // Widened before multiplying, so the product cannot wrap at 32 bits.
    return MemoryManager::Alloc(uint64_t(count) * size, __FILE__, __LINE__, true);
}

void MyZFree(void*, void* address)
{
    MemoryManager::Free(address);
}

int ZDecompressStream(CStream* input, CStream* output)
{
    constexpr int kChunk = 16384;
    // inflateInit reads the input and opaque fields, so they must be zeroed first.
    z_stream z{};
    z.zalloc = MyZAlloc;
    z.zfree = MyZFree;
    int status = inflateInit(&z);
    if (status != Z_OK) return status;
    unsigned char in[kChunk];
    unsigned char out[kChunk];
    do {
        int got = input->ReadBuffer(in, kChunk);
        // Input that runs out before the end marker is cut data; an empty input ends here too.
        if (got == 0) {
            inflateEnd(&z);
            return Z_DATA_ERROR;
        }
        z.next_in = in;
        z.avail_in = unsigned(got);
        do {
            z.next_out = out;
            z.avail_out = kChunk;
            status = inflate(&z, Z_NO_FLUSH);
            // No preset dictionary can be supplied, so a request for one counts as bad data.
            if (status == Z_NEED_DICT) status = Z_DATA_ERROR;
            if (status == Z_DATA_ERROR || status == Z_MEM_ERROR) {
                inflateEnd(&z);
                return status;
            }
            int produced = kChunk - int(z.avail_out);
            // On failure, chunks written earlier stay in the output; the caller has to discard
            // them.
            if (produced > 0 && output->Write(out, produced) != produced) {
                inflateEnd(&z);
                return -1;
            }
        } while (z.avail_out == 0);
    } while (status != Z_STREAM_END);
    inflateEnd(&z);
    return 0;
}
