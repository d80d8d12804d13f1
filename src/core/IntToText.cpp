#include "core/IntToText.h"

namespace {

// Digits centred on '0' so a signed remainder indexes it directly; this is
// what lets the most negative int be written without negating it.
constexpr char kDigits[] = "zyxwvutsrqponmlkjihgfedcba9876543210123456789abcdefghijklmnopqrstuvwxyz";
constexpr int kZero = 35;
static_assert(sizeof kDigits == 72 && kDigits[kZero] == '0');

} // namespace

char* _itoa(int value, char* buffer, int base)
{
    if (buffer == nullptr) return buffer;
    if (base < 2 || base > 36) {
        buffer[0] = '\0';
        return buffer;
    }
    char* p = buffer;
    int v = value;
    do {
        *p++ = kDigits[kZero + v % base];
        v /= base;
    } while (v != 0);
    if (value < 0) *p++ = '-';
    *p = '\0';
    for (char* lo = buffer; lo < --p; ++lo) {
        char t = *lo;
        *lo = *p;
        *p = t;
    }
    return buffer;
}
