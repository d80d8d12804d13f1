/*
 * Keeps two zero-terminated arrays of code points. Key events and the on-screen keyboard change
 * the working array and its length, and IO_String_Publish copies it whole over the array that
 * IO_String_Get reads, so an edit stays invisible to readers until then. A set or a reset writes
 * both arrays at once. Text arrives and leaves as UTF-8, decoded and encoded one character at a
 * time.
 */
#include "platform/InputString.h"

#include <cstring>

uint32_t IO_InputString[IO_STRING_MAX + 1];
uint32_t IO_WorkingString[IO_STRING_MAX + 1];
int32_t IO_String_Curr;

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

// Every character as four UTF-8 bytes, plus the terminator.
char s_Utf8[IO_STRING_MAX * 4 + 1];

// Decodes one character at text (not at its terminator); a malformed
// sequence reads as one replacement character over its first byte. Stops at
// a zero byte, so it never reads past the text's end.
uint32_t DecodeOne(const unsigned char*& text)
{
    const unsigned char lead = *text++;
    if (lead < 0x80) return lead;
    int extra;
    uint32_t cp;
    uint32_t min;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        cp = lead & 0x1F;
        // The smallest value that needs this many bytes. Anything below it is an overlong form: C0
        // 80 decodes to 0, which would otherwise end the string early.
        min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        cp = lead & 0x0F;
        min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        cp = lead & 0x07;
        min = 0x10000;
    } else {
        return kReplacement;
    }
    const unsigned char* p = text;
    for (int i = 0; i < extra; ++i, ++p) {
        // text still stands just after the lead byte, so the byte that broke the sequence is read
        // again as a lead: C3 41 gives the replacement character, then "A".
        if ((*p & 0xC0) != 0x80) return kReplacement;
        cp = (cp << 6) | (*p & 0x3F);
    }
    // A complete sequence is consumed whole even when the range check rejects it: ED A0 80 decodes
    // to 0xD800, a surrogate, and gives one replacement character.
    text = p;
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
    return cp;
}

// Writes one to four bytes and returns the position after them. The size of s_Utf8 relies on that
// upper bound.
char* EncodeOne(uint32_t cp, char* out)
{
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (cp >> 18));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

} // namespace

const char* IO_String_Get()
{
    char* out = s_Utf8;
    for (int i = 0; i < IO_STRING_MAX && IO_InputString[i] != 0; ++i) out = EncodeOne(IO_InputString[i], out);
    *out = '\0';
    return s_Utf8;
}

void IO_String_Set(const char* utf8)
{
    int count = 0;
    if (utf8) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
        while (*p && count < IO_STRING_MAX) IO_InputString[count++] = DecodeOne(p);
    }
    IO_InputString[count] = 0;
    IO_String_Curr = count;
    std::memcpy(IO_WorkingString, IO_InputString, sizeof IO_WorkingString);
}

void RegisterRunnerKeyboardStringChange(const uint32_t* codePoints, int count)
{
    std::memset(IO_WorkingString, 0, sizeof IO_WorkingString);
    // An emptied text has no last character, so IO_LastChar and the two key values keep what they
    // held.
    if (count <= 0 || !codePoints) {
        IO_String_Curr = 0;
        return;
    }
    // The text view has no length limit; the newest characters are kept.
    const int kept = count < IO_STRING_MAX ? count : IO_STRING_MAX;
    // With 1030 code points, kept is 1024 and the copy starts at index 6.
    std::memcpy(IO_WorkingString, codePoints + (count - kept), sizeof(uint32_t) * kept);
    IO_WorkingString[kept] = 0;
    const uint32_t last = codePoints[count - 1];
    IO_LastChar = last;
    IO_LastKey = static_cast<int32_t>(last);
    IO_CurrentKey = static_cast<int32_t>(last);
    IO_String_Curr = kept;
}

void IO_String_Edit(int key, uint32_t character)
{
    if (character == 8 || key == 8) {
        if (IO_String_Curr > 0) --IO_String_Curr;
    } else if (character >= 32) {
        // A full string keeps typing visible by dropping its oldest character.
        if (IO_String_Curr >= IO_STRING_MAX) {
            // The ranges overlap, hence memmove. Of 1024 characters 1023 move down one place, and
            // the new one lands at index 1023, leaving index 1024 for the terminator.
            std::memmove(IO_WorkingString, IO_WorkingString + 1, sizeof(uint32_t) * (IO_STRING_MAX - 1));
            IO_String_Curr = IO_STRING_MAX - 1;
        }
        IO_WorkingString[IO_String_Curr++] = character;
    }
    IO_WorkingString[IO_String_Curr] = 0;
    IO_LastChar = character;
}

void IO_String_Publish() { std::memcpy(IO_InputString, IO_WorkingString, sizeof IO_InputString); }

void IO_String_Reset()
{
    IO_InputString[0] = 0;
    IO_String_Curr = 0;
    std::memcpy(IO_WorkingString, IO_InputString, sizeof IO_WorkingString);
}
