// Case mapping and character-class filters of strings. ASCII characters use
// the C classification; others use the platform's Unicode classification
// of the character type the runner selects at start-up ("C.UTF-8"), held in
// a locale object of its own so that the global locale does not matter.
#include "lib/StringHandlers.h"

#include <clocale>
#include <cstring>
#include <cwctype>
#include <locale.h>

#include "core/RValue.h"
#include "core/Utf8.h"
#include "lib/StringPositions.h"
#include "lib/StringResults.h"
#include "vm/ArgumentReaders.h"

namespace {

locale_t CharacterTypes()
{
    static const locale_t types = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    return types;
}

bool IsUpper(uint32_t c) { return CharacterTypes() ? iswupper_l(wint_t(c), CharacterTypes()) : iswupper(wint_t(c)); }
bool IsLower(uint32_t c) { return CharacterTypes() ? iswlower_l(wint_t(c), CharacterTypes()) : iswlower(wint_t(c)); }
bool IsAlpha(uint32_t c) { return CharacterTypes() ? iswalpha_l(wint_t(c), CharacterTypes()) : iswalpha(wint_t(c)); }
bool IsAlnum(uint32_t c) { return CharacterTypes() ? iswalnum_l(wint_t(c), CharacterTypes()) : iswalnum(wint_t(c)); }

uint32_t ToLower(uint32_t c)
{
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 0x20 : c;
    if (!IsUpper(c)) return c;
    return uint32_t(CharacterTypes() ? towlower_l(wint_t(c), CharacterTypes()) : towlower(wint_t(c)));
}

uint32_t ToUpper(uint32_t c)
{
    if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 0x20 : c;
    if (!IsLower(c)) return c;
    return uint32_t(CharacterTypes() ? towupper_l(wint_t(c), CharacterTypes()) : towupper(wint_t(c)));
}

void MapCase(RValue& result, RValue* args, uint32_t (*map)(uint32_t))
{
    const StringArg text = ReadStringArg(args, 0);
    const size_t length = StringByteLength(text);
    // A changed character of n >= 2 bytes takes at most 2n bytes, so two
    // more bytes per non-ASCII byte are always room enough.
    size_t high = 0;
    for (size_t i = 0; i < length; ++i) high += static_cast<uint8_t>(text.text[i]) >> 7;
    const size_t capacity = length + 2 * high + 1;
    char* out = AllocText(capacity);
    char* o = out;
    for (const char* p = text.text; *p;) {
        const uint8_t b = static_cast<uint8_t>(*p);
        if (b < 0x80) {
            *o++ = static_cast<char>(map(b));
            ++p;
            continue;
        }
        const char* start = p;
        const uint32_t c = utf8_extract_char(&p);
        const size_t n = size_t(p - start);
        const uint32_t mapped = n == size_t(utf8_char_bytes(b)) ? map(c) : c;
        // Unchanged characters keep their bytes, so invalid sequences (an
        // overlong zero among them) pass through as they came.
        if (mapped == c) {
            memcpy(o, start, n);
            o += n;
        } else {
            utf8_add_char(&o, mapped);
        }
    }
    AdoptStringResult(result, out, size_t(o - out), capacity);
}

enum class Keep { Letters, Digits, LettersDigits };

bool KeepAscii(uint8_t b, Keep keep)
{
    const bool letter = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
    const bool digit = b >= '0' && b <= '9';
    switch (keep) {
    case Keep::Letters: return letter;
    case Keep::Digits: return digit;
    default: return letter || digit;
    }
}

// A character of several bytes is judged by its first byte taken as a code
// point (U+0080-U+00FF).
bool KeepWide(uint8_t first, Keep keep)
{
    switch (keep) {
    case Keep::Letters: return IsAlpha(first);
    case Keep::Digits: return false;
    default: return IsAlnum(first);
    }
}

void Filter(RValue& result, RValue* args, Keep keep)
{
    const StringArg text = ReadStringArg(args, 0);
    const size_t length = StringByteLength(text);
    char* out = AllocText(length + 1);
    char* o = out;
    for (const char* p = text.text; *p;) {
        const uint8_t b = static_cast<uint8_t>(*p);
        const char* next = utf8_next(p);
        if (b < 0x80 ? KeepAscii(b, keep) : KeepWide(b, keep)) {
            memcpy(o, p, size_t(next - p));
            o += next - p;
        }
        p = next;
    }
    AdoptStringResult(result, out, size_t(o - out), length + 1);
}

} // namespace

void F_StringLower(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (StringArgsPresent(argc, 1)) MapCase(result, args, ToLower);
}

void F_StringUpper(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (StringArgsPresent(argc, 1)) MapCase(result, args, ToUpper);
}

void F_StringLetters(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (StringArgsPresent(argc, 1)) Filter(result, args, Keep::Letters);
}

void F_StringDigits(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (StringArgsPresent(argc, 1)) Filter(result, args, Keep::Digits);
}

void F_StringLettersDigits(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (StringArgsPresent(argc, 1)) Filter(result, args, Keep::LettersDigits);
}
