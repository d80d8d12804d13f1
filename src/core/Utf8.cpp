/*
 * Decodes, encodes, counts and searches zero-terminated UTF-8 without checking that it is valid.
 * Decoding goes through utf8_extract_char, which the backward search and the white space test
 * build on, while counting looks only at the bit pattern of each byte and decodes nothing.
 */
#include "core/Utf8.h"

#include <cstring>

uint32_t utf8_extract_char(const char** cursor)
{
    const auto* p = reinterpret_cast<const uint8_t*>(*cursor);
    const uint32_t b0 = p[0];
    if (b0 < 0x80) {
        if (b0) ++*cursor;
        return b0;
    }
    const int n = utf8_char_bytes(static_cast<uint8_t>(b0));
    // Bytes after a terminating zero inside the character are never read.
    uint32_t b[4] = {b0, 0, 0, 0};
    // Missing bytes stay 0 in b, so the cursor moves by the bytes present while the shifts below
    // still follow n.
    int have = 1;
    while (have < n && p[have] != 0) {
        b[have] = p[have];
        ++have;
    }
    *cursor += have;
    // The lead byte is at least 0x80 here, so n is 2, 3 or 4. E2 82 AC gives 0x2000 | 0x80 | 0x2C
    // = 0x20AC.
    switch (n) {
    case 2: return (b[0] & 0x1F) << 6 | (b[1] & 0x3F);
    case 3: return (b[0] & 0x0F) << 12 | (b[1] & 0x3F) << 6 | (b[2] & 0x3F);
    default: return (b[0] & 0x07) << 18 | (b[1] & 0x3F) << 12 | (b[2] & 0x3F) << 6 | (b[3] & 0x3F);
    }
}

void utf8_add_char(char** cursor, uint32_t code)
{
    auto* out = reinterpret_cast<uint8_t*>(*cursor);
    if (code < 0x80) {
        out[0] = static_cast<uint8_t>(code);
        *cursor += 1;
    } else if (code < 0x800) {
        // 0xE9 becomes C3 A9: the upper bits 3 go into the lead byte, the low six bits 0x29 into
        // the next.
        out[0] = static_cast<uint8_t>(0xC0 | code >> 6);
        out[1] = static_cast<uint8_t>(0x80 | (code & 0x3F));
        *cursor += 2;
    } else if (code < 0x10000) {
        out[0] = static_cast<uint8_t>(0xE0 | code >> 12);
        out[1] = static_cast<uint8_t>(0x80 | (code >> 6 & 0x3F));
        out[2] = static_cast<uint8_t>(0x80 | (code & 0x3F));
        *cursor += 3;
    } else {
        out[0] = static_cast<uint8_t>(0xF0 | (code >> 18 & 0x07));
        out[1] = static_cast<uint8_t>(0x80 | (code >> 12 & 0x3F));
        out[2] = static_cast<uint8_t>(0x80 | (code >> 6 & 0x3F));
        out[3] = static_cast<uint8_t>(0x80 | (code & 0x3F));
        *cursor += 4;
    }
}

int32_t utf8_count_chars(const char* text, size_t length)
{
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    // Continuation bytes have bit 7 set and bit 6 clear; shifting the word
    // left by one puts each byte's bit 6 under its bit 7.
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    size_t continuation = 0;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t w;
        // memcpy lets the word be read from an unaligned address.
        memcpy(&w, p + i, 8);
        // The bit that the shift carries into a neighbouring byte lands in its bit 0, which kHigh
        // masks out, so each continuation byte leaves exactly one bit to count.
        continuation += static_cast<size_t>(__builtin_popcountll(w & ~(w << 1) & kHigh));
    }
    for (; i < length; ++i) continuation += utf8_is_continuation(p[i]);
    return static_cast<int32_t>(length - continuation);
}

int32_t utf8_strlen(const char* text) { return text ? utf8_count_chars(text, strlen(text)) : 0; }

const char* utf8_strrchr(const char* text, uint32_t a, uint32_t b)
{
    if (!text) return nullptr;
    const char* p = text + strlen(text);
    for (;;) {
        // Decoding moves this copy, so p still marks the start of the character to return.
        const char* at = p;
        const uint32_t code = utf8_extract_char(&at);
        if (code == a || code == b) return p;
        // Tested after the comparison, so the first character is searched too.
        if (p == text) return nullptr;
        do --p;
        while (p > text && utf8_is_continuation(static_cast<uint8_t>(*p)));
    }
}

bool utf8_is_space(const char* p)
{
    const uint32_t c = utf8_extract_char(&p);
    if (c < 0x80) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    switch (c) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x180E:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x2060:
    case 0x3000:
    case 0xFEFF: return true;
    default: return c >= 0x2000 && c <= 0x200D;
    }
}

const char* utf8_skip(const char* p, int64_t count, int64_t* stepped)
{
    int64_t done = 0;
    while (done < count) {
        const uint8_t b = static_cast<uint8_t>(*p);
        if (b == 0) break;
        p = b < 0x80 ? p + 1 : utf8_next(p);
        ++done;
    }
    // Less than count means the text ended first; a negative count steps over nothing.
    if (stepped) *stepped = done;
    return p;
}
