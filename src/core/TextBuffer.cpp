/*
 * Appends value texts to a growing buffer. Each value is first written into a scratch block, then
 * copied over in one piece once Grow has made room, so a failure leaves the buffer's text as it
 * was.
 */
#include "core/TextBuffer.h"

#include <cstring>

#include "core/ScriptAlloc.h"
#include "core/ValueText.h"

namespace {

constexpr int32_t kValueTextStart = 256;

// Room for m more bytes after the text; false when the text would pass the
// 32-bit size (nothing changes then).
bool Grow(StringBuffer* b, int64_t m)
{
    // Callers count the terminator in m, and one further byte is kept spare. Reserving 10 on an
    // empty buffer asks for m = 11 and allocates 16.
    if (int64_t(b->capacity) - b->length - 1 >= m) return true;
    int64_t capacity = b->capacity == 0 ? m * 3 / 2 : int64_t(b->capacity) * 3 / 2;
    if (capacity - b->length - 1 < m) capacity = (m + b->length) * 3 / 2;
    if (capacity > INT32_MAX) return false;
    auto* text = static_cast<char*>(QXAlloc(int32_t(capacity)));
    if (!text) return false;
    if (b->text) {
        // The whole old block is copied, which brings the terminator along.
        memcpy(text, b->text, size_t(b->capacity));
        QXFree(b->text);
    } else {
        text[0] = '\0';
    }
    b->text = text;
    b->capacity = int32_t(capacity);
    return true;
}

} // namespace

void StringBuffer_Reserve(StringBuffer* buffer, int32_t extra) { Grow(buffer, int64_t(extra) + 1); }

StringBuffer* StringBuffer_AppendRValue(StringBuffer* buffer, const RValue* value)
{
    int capacity = kValueTextStart;
    char* start = static_cast<char*>(QXAlloc(capacity));
    if (!start) return buffer;
    start[0] = '\0';
    char* cursor = start;
    STRING_RValue(&cursor, &start, &capacity, value);
    // The call gets the addresses of all three, so the length is taken from start as it stands
    // afterwards, not from the first block.
    const size_t length = size_t(cursor - start);
    if (Grow(buffer, int64_t(length) + 1)) {
        // The extra byte copies the terminator; length leaves it out, so the next append
        // overwrites it.
        memcpy(buffer->text + buffer->length, start, length + 1);
        buffer->length += int32_t(length);
    }
    QXFree(start);
    return buffer;
}

void FreeTextBuffer(StringBuffer* buffer)
{
    QXFree(buffer->text);
    buffer->text = nullptr;
    buffer->capacity = 0;
    buffer->length = 0;
}
