// A growable text that several writers append to (value texts, struct and
// method texts). The text is zero-terminated and comes from QXAlloc; it
// grows by half again of its capacity, so appends are amortised.
#pragma once

#include <cstdint>

struct RValue;

struct StringBuffer {
    char* text = nullptr;   // null until something is written
    int32_t capacity = 0;   // bytes allocated
    int32_t length = 0;     // bytes of text, without the terminator
};

// Makes room for `extra` more bytes of text and its terminator: the new
// capacity is 3/2 of the old one (of extra + 1 when empty), or 3/2 of what
// the text then needs when that is still too small.
void StringBuffer_Reserve(StringBuffer* buffer, int32_t extra);
// Appends the text form of the value; answers the buffer.
StringBuffer* StringBuffer_AppendRValue(StringBuffer* buffer, const RValue* value);
// Frees the text and clears all three fields.
void FreeTextBuffer(StringBuffer* buffer);
