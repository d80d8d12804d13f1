/*
 * Holds a whole file in memory, so that reading, writing and seeking are plain buffer work and
 * storage is touched only when a named stream is opened or closed. Opening takes over the block
 * that LoadSave read, fwrite and fputs go through WriteBytes, and fclose saves the used bytes
 * under the stored name. A write that fails sets the lost flag, which makes fclose answer false.
 * Writes do not look at the writable flag: on a read-only stream they change the buffer but are
 * dropped at close.
 */
#include "core/FileStream.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "core/LoadSave.h"
#include "core/MemoryManager.h"

namespace filestream {

// A growable byte buffer. Its size is exactly the bytes the stream holds;
// the block behind it grows by doubling and always keeps a NUL at data[size]
// so that number parsing cannot run past the end.
struct StreamBuffer {
    char* data;
    uint32_t capacity;
    uint32_t size;
    uint32_t used;     // high-water mark of written bytes, never above size
    int64_t position;  // 0 .. kLargest; may stand past the end
};

}  // namespace filestream

namespace {

using filestream::StreamBuffer;
// Limits positions and sizes so that a size plus its closing NUL still fits the 32-bit fields.
constexpr int64_t kLargest = 0x7FFFFFFF;

// The byte count includes the closing NUL. An empty buffer asked for 10 bytes gets 64; one of 64
// asked for 65 gets 128. Callers keep the request at or below kLargest + 1, since growth is capped
// there. On failure the old block and its contents stay as they were.
bool Reserve(StreamBuffer& b, uint64_t bytes)
{
    if (bytes <= b.capacity) return true;
    uint64_t grown = b.capacity * 2ull;
    if (grown < bytes) grown = bytes;
    if (grown < 64) grown = 64;
    if (grown > static_cast<uint64_t>(kLargest) + 1) grown = static_cast<uint64_t>(kLargest) + 1;
    auto* block = static_cast<char*>(MemoryManager::Alloc(grown, __FILE__, __LINE__, false));
    if (!block) return false;
    // The extra byte carries the NUL at data[size] along.
    if (b.data) memcpy(block, b.data, b.size + 1ull);
    MemoryManager::Free(b.data);
    b.data = block;
    b.capacity = static_cast<uint32_t>(grown);
    return true;
}

void RaiseUsed(StreamBuffer& b)
{
    // The mark only rises and is capped at size: with size 10 and position 15 it becomes 10,
    // because nothing is stored beyond the size.
    int64_t used = b.position > b.used ? b.position : b.used;
    b.used = static_cast<uint32_t>(used < b.size ? used : b.size);
}

size_t WriteBytes(StreamBuffer& b, const char* source, size_t n)
{
    if (n == 0) {
        RaiseUsed(b);
        return 0;
    }
    // A write is taken whole or refused whole. The position never exceeds kLargest, so the
    // subtraction cannot go negative. Writing 2 bytes at position 8 of a 5-byte stream zeroes
    // bytes 5 to 7 and makes the size 10.
    if (n > static_cast<size_t>(kLargest - b.position)) return 0;
    int64_t end = b.position + static_cast<int64_t>(n);
    if (end > b.size) {
        if (!Reserve(b, static_cast<uint64_t>(end) + 1)) return 0;
        // A position past the end leaves a gap of zero bytes.
        if (b.position > b.size) memset(b.data + b.size, 0, static_cast<size_t>(b.position - b.size));
        b.size = static_cast<uint32_t>(end);
        b.data[b.size] = '\0';
    }
    memcpy(b.data + b.position, source, n);
    b.position = end;
    RaiseUsed(b);
    return n;
}

char* CopyText(const char* text)
{
    size_t n = strlen(text) + 1;
    auto* copy = static_cast<char*>(MemoryManager::Alloc(n, __FILE__, __LINE__, false));
    if (copy) memcpy(copy, text, n);
    return copy;
}

}  // namespace

// Owns both the buffer block and the name copy; fclose releases them with the handle.
struct _QXFILE {
    filestream::StreamBuffer buffer;
    bool textMode;
    char* pName;  // present only for writable handles
    bool writable;
    bool lost;  // a write did not reach the buffer: saving it would leave the file short
};

namespace LoadSave {

_QXFILE* fopen_bytes(const char* bytes, size_t length)
{
    // A null pointer is accepted only with length 0, which gives an empty stream.
    if ((!bytes && length) || length > static_cast<size_t>(kLargest)) return nullptr;
    // The code below relies on a zeroed block: Reserve reads data and capacity, and the unset name
    // and writable flag keep fclose from saving.
    auto* file = static_cast<_QXFILE*>(MemoryManager::Alloc(sizeof(_QXFILE), __FILE__, __LINE__, true));
    if (!file) return nullptr;
    StreamBuffer& b = file->buffer;
    if (!Reserve(b, length + 1ull)) {
        MemoryManager::Free(file);
        return nullptr;
    }
    if (length) memcpy(b.data, bytes, length);
    b.data[length] = '\0';
    b.size = b.used = static_cast<uint32_t>(length);
    return file;
}

_QXFILE* fopen(const char* name, const char* mode)
{
    if (!name || !mode) return nullptr;
    bool text = strchr(mode, 't');
    bool append = strchr(mode, 'a');
    // "w" without "a" or "r" skips the read and starts empty, even as "w+". "r+" keeps the
    // existing bytes and starts at the front; if no file is found it still opens, as an empty
    // stream.
    bool writable = append || strchr(mode, 'w') || strchr(mode, '+');
    bool reading = append || strchr(mode, 'r');
    if (!reading && !writable) return nullptr;
    // A stream that could never be saved is refused now, not at its close.
    if (writable && !CanWriteSaveFile(name)) return nullptr;

    auto* file = static_cast<_QXFILE*>(MemoryManager::Alloc(sizeof(_QXFILE), __FILE__, __LINE__, true));
    if (!file) return nullptr;
    file->textMode = text;
    StreamBuffer& b = file->buffer;

    if (reading) {
        uint32_t length = 0;
        // The bundle is tried before the save area here, the reverse of BufferFile_Read.
        char* data = ReadBundleFile(name, &length);
        if (!data) data = ReadSaveFile(name, &length);
        if (data) {
            // The read block (length + 1 bytes, NUL last) becomes the buffer.
            b.data = data;
            b.capacity = length + 1;
            b.size = b.used = length;
            // Only the position moves past the mark; the three bytes stay in the buffer and are
            // saved again on close. Appending then overrides this with the end position.
            if (text && length >= 3 && memcmp(data, "\xEF\xBB\xBF", 3) == 0) b.position = 3;
            if (!writable) return file;
            if (append) b.position = b.size;
        } else if (!writable) {
            MemoryManager::Free(file);
            return nullptr;
        }
    }

    file->pName = CopyText(name);
    if (!file->pName) {
        MemoryManager::Free(b.data);
        MemoryManager::Free(file);
        return nullptr;
    }
    file->writable = true;
    RaiseUsed(b);
    return file;
}

bool fclose(_QXFILE* file)
{
    if (!file) return false;
    bool saved = false;
    if (file->writable && file->pName)
        saved = WriteFile(file->pName, file->buffer.data, file->buffer.used) && !file->lost;
    MemoryManager::Free(file->pName);
    MemoryManager::Free(file->buffer.data);
    MemoryManager::Free(file);
    return saved;
}

int64_t ftell(_QXFILE* file) { return file ? file->buffer.position : -1; }

int64_t fseek(_QXFILE* file, int64_t offset, int whence)
{
    if (!file) return -1;
    StreamBuffer& b = file->buffer;
    switch (whence) {
        case 0:
            b.position = offset < 0 ? 0 : (offset > kLargest ? kLargest : offset);
            break;
        case 1: {
            // The offset is clipped before the addition so that the 64-bit sum cannot overflow.
            int64_t at = b.position + (offset > kLargest ? kLargest : (offset < -kLargest ? -kLargest : offset));
            b.position = at < 0 ? 0 : (at > kLargest ? kLargest : at);
            break;
        }
        case 2: {
            // With 100 bytes, offset 10 gives position 90, offset 150 gives 0, and a negative
            // offset counts as 0 and gives 100.
            int64_t back = offset < 0 ? 0 : offset;
            b.position = back > b.size ? 0 : b.size - back;
            break;
        }
        default:
            break;
    }
    return b.position;
}

bool qxfeof(_QXFILE* file) { return !file || file->buffer.position >= file->buffer.size; }

bool qxfeoln(_QXFILE* file)
{
    // The end test comes first because the position may stand past the stored bytes.
    if (qxfeof(file)) return true;
    char c = file->buffer.data[file->buffer.position];
    return c == '\r' || c == '\n';
}

int fgetc(_QXFILE* file)
{
    if (!file) return -1;
    StreamBuffer& b = file->buffer;
    // A stored byte 0xFF also comes back as -1, so only qxfeof, asked before the read, tells it
    // from the end.
    if (b.position < b.size) return static_cast<signed char>(b.data[b.position++]);
    if (b.position < kLargest) ++b.position;
    return -1;
}

int freadreal(_QXFILE* file, double* value)
{
    if (value) *value = 0.0;
    if (!file) return 0;
    StreamBuffer& b = file->buffer;
    while (b.position < b.size && isspace(static_cast<unsigned char>(b.data[b.position]))) ++b.position;
    if (b.position >= b.size) return 0;
    const char* start = b.data + b.position;
    char* end = nullptr;
    double number = strtod(start, &end);  // stops at the NUL kept at data[size]
    // White space passed over is not counted: for " 12.5abc" the result is 4 while the position
    // moves from 0 to 5.
    int used = static_cast<int>(end - start);
    b.position += used;
    if (value) *value = number;
    return used;
}

size_t fread(void* dest, size_t size, size_t count, _QXFILE* file)
{
    if (!dest || !file) return 0;
    StreamBuffer& b = file->buffer;
    size_t n;
    // An overflowing product becomes the largest size and is then cut to what is left. The result
    // counts bytes, not items: 3 items of 4 bytes with 10 bytes left give 10.
    if (__builtin_mul_overflow(size, count, &n)) n = SIZE_MAX;
    if (n == 0 || b.position >= b.size) return 0;
    size_t left = static_cast<size_t>(b.size - b.position);
    if (n > left) n = left;
    memcpy(dest, b.data + b.position, n);
    b.position += static_cast<int64_t>(n);
    return n;
}

size_t fwrite(const void* source, size_t size, size_t count, _QXFILE* file)
{
    if (!source || !file) return 0;
    size_t n;
    if (__builtin_mul_overflow(size, count, &n)) {
        file->lost = true;
        return 0;
    }
    size_t wrote = WriteBytes(file->buffer, static_cast<const char*>(source), n);
    if (wrote != n) file->lost = true;
    return wrote;
}

int fputs(_QXFILE* file, const char* text)
{
    if (!file || !text) return 0;
    size_t written = 0;
    const char* run = text;
    for (const char* p = text; *p; ++p) {
        // A run gathers text until a bare line feed. "a\nb" is stored as "a", "\r\n" and "b", 4
        // bytes, while "a\r\nb" goes through as one run. The p > text test keeps p[-1] inside the
        // text.
        if (*p != '\n' || (p > text && p[-1] == '\r')) continue;
        size_t n = static_cast<size_t>(p - run);
        if ((n && WriteBytes(file->buffer, run, n) != n) || WriteBytes(file->buffer, "\r\n", 2) != 2) {
            file->lost = true;
            return static_cast<int>(written);
        }
        written += n + 2;
        run = p + 1;
    }
    size_t n = strlen(run);
    if (n && WriteBytes(file->buffer, run, n) != n) {
        file->lost = true;
        return static_cast<int>(written);
    }
    return static_cast<int>(written + n);
}

}  // namespace LoadSave
