// UTF-8 text as the runtime keeps it: zero-terminated bytes that are never
// validated. The first byte of a character alone decides its length, and
// the bytes after it are taken as they come, so any byte string can be
// stepped over and decoded. No helper reads or steps past the terminating
// zero, even when a character's first byte announces more bytes than
// remain. The helpers keep no state and may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes of the character that begins with byte b: 1 for 0x00-0x7F, 4 for
// 0xF0-0xF7, 3 for the other bytes with bit 0x20 set (0xA0-0xBF, 0xE0-0xEF,
// 0xF8-0xFF), 2 for the rest (0x80-0x9F, 0xC0-0xDF).
inline int utf8_char_bytes(uint8_t b)
{
    if (b < 0x80) return 1;
    if ((b & 0xF8) == 0xF0) return 4;
    return (b & 0x20) ? 3 : 2;
}

// A byte of the form 10xxxxxx.
inline bool utf8_is_continuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// The start of the next character: past the bytes that p's first byte
// announces, stopping at the terminating zero (where p itself stays).
inline const char* utf8_next(const char* p)
{
    const uint8_t b = static_cast<uint8_t>(*p);
    if (b < 0x80) return b ? p + 1 : p;
    const int n = utf8_char_bytes(b);
    for (int i = 1; i < n; ++i)
        if (p[i] == 0) return p + i;
    return p + n;
}
inline char* utf8_next(char* p) { return const_cast<char*>(utf8_next(static_cast<const char*>(p))); }

// The code point of the character at *cursor, moving the cursor past it.
// A character cut short by the terminating zero is decoded from the bytes
// it has (the missing ones count as 0) and the cursor stops on the zero; at
// the terminating zero the answer is 0 and the cursor stays.
uint32_t utf8_extract_char(const char** cursor);
inline uint32_t utf8_extract_char(char** cursor) { return utf8_extract_char(const_cast<const char**>(cursor)); }

// Writes the 1 to 4 bytes that encode code at *cursor (the caller provides
// the room) and moves the cursor past them. Bits above bit 20 are dropped
// from four-byte forms; surrogates are encoded like any other value.
void utf8_add_char(char** cursor, uint32_t code);
// Bytes that utf8_add_char writes for code.
inline int utf8_encoded_bytes(uint32_t code) { return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4; }

// The number of bytes that are not continuation bytes: the length in
// characters of valid text. Null counts as empty.
int32_t utf8_strlen(const char* text);
// The same over the first length bytes of text (which must be readable).
int32_t utf8_count_chars(const char* text, size_t length);

// The first byte of the last character whose code point is a or b, or null.
// The search walks back from the terminating zero a whole character at a
// time, so looking for 0 finds the terminating zero.
const char* utf8_strrchr(const char* text, uint32_t a, uint32_t b);

// Whether the character at p is white space: U+0009-U+000D, U+0020, U+0085,
// U+00A0, U+1680, U+180E, U+2000-U+200D, U+2028, U+2029, U+202F, U+205F,
// U+2060, U+3000 or U+FEFF. The terminating zero is not.
bool utf8_is_space(const char* p);

// Steps over up to count characters from p, stopping at the terminating
// zero; *stepped (when given) receives how many were stepped over.
const char* utf8_skip(const char* p, int64_t count, int64_t* stepped = nullptr);
