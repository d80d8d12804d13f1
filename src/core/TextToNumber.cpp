#include "core/TextToNumber.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale.h>

#include "core/HexDigit.h"
#include "core/RValue.h"

namespace {

// A point is the decimal separator whatever locale the game sets.
locale_t NumericCLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

// The code point at p and its byte length by the lead byte; continuation
// bytes are not validated, but a NUL among them ends the text early.
uint32_t CodePointAt(const unsigned char* p, int* length)
{
    const unsigned char lead = p[0];
    int n = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 1;
    uint32_t cp = n == 1 ? lead : n == 2 ? (lead & 0x1Fu) : n == 3 ? (lead & 0x0Fu) : (lead & 0x07u);
    for (int i = 1; i < n; ++i) {
        if (p[i] == 0) {
            n = i;
            break;
        }
        cp = (cp << 6) | (p[i] & 0x3Fu);
    }
    *length = n;
    return cp;
}

// White space as the conversion skips it: the ASCII controls 9-13, space,
// no-break space, and the Unicode separators and format characters.
bool IsJsSpace(uint32_t cp)
{
    if ((cp >= 9 && cp <= 13) || cp == 32 || cp == 160) return true;
    if (cp < 161) return false;
    switch (cp) {
    case 0x00AD: case 0x0600: case 0x0601: case 0x0602: case 0x0603: case 0x0604: case 0x0605: case 0x061C:
    case 0x06DD: case 0x070F: case 0x1680: case 0x180E: case 0x2028: case 0x2029: case 0x202F: case 0x205F:
    case 0x3000: case 0xFEFF:
        return true;
    default:
        break;
    }
    return (cp >= 0x2000 && cp <= 0x200F) || (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x2064) ||
           (cp >= 0x2066 && cp <= 0x206F) || (cp >= 0xD800 && cp <= 0xF8FF) || (cp >= 0xFFF9 && cp <= 0xFFFB) ||
           cp == 0x110BD || (cp >= 0x1D173 && cp <= 0x1D17A) || cp == 0xE0001 || (cp >= 0xE0020 && cp <= 0xE007F) ||
           (cp >= 0xF0000 && cp <= 0xFFFFD) || (cp >= 0x100000 && cp <= 0x10FFFD);
}

const char* SkipSpace(const char* text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        int length = 1;
        if (!IsJsSpace(CodePointAt(p, &length))) break;
        p += length;
    }
    return reinterpret_cast<const char*>(p);
}

// The NaN that a text which is not a number converts to.
double TextNaN()
{
    const uint64_t bits = 0x7FFFFFFFFFFFFFFFull;
    double d;
    memcpy(&d, &bits, sizeof d);
    return d;
}

} // namespace

void JS_TextToNumber(RValue* result, const char* text, bool int64Allowed)
{
    SetReal(result, 0.0);
    if (!text) return;
    const char* p = SkipSpace(text);
    if (*p == '\0') return;

    double value = TextNaN();
    const char* end = p;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        if (HexDigit(p[2]) < 0) {
            SetReal(result, value);
            return;
        }
        uint64_t h = 0;
        for (end = p + 2; HexDigit(*end) >= 0; ++end) h = (h << 4) | uint64_t(HexDigit(*end));
        if (*SkipSpace(end) != '\0') {
            SetReal(result, TextNaN());
            return;
        }
        const auto signedValue = static_cast<int64_t>(h);
        if (!int64Allowed && signedValue == static_cast<int32_t>(signedValue))
            SetReal(result, double(signedValue));
        else
            SetInt64(result, signedValue);
        return;
    }
    if ((p[0] == '+' || p[0] == '-') && strncmp(p + 1, "Infinity", 8) == 0) {
        value = p[0] == '-' ? -HUGE_VAL : HUGE_VAL;
        end = p + 9;
    } else if (strncmp(p, "Infinity", 8) == 0) {
        value = HUGE_VAL;
        end = p + 8;
    } else if (p[0] == '+' || p[0] == '-' || p[0] == '.' || (p[0] >= '0' && p[0] <= '9')) {
        char* stop = nullptr;
        value = strtod_l(p, &stop, NumericCLocale());
        end = stop;
    }
    // Nothing read, or anything after the number: not a number.
    if (end == p || *SkipSpace(end) != '\0') value = TextNaN();
    SetReal(result, value);
}
