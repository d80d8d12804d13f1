/*
 * Takes the shortest digits from std::to_chars, reduces them to bare digits and a point position,
 * and lays the text out anew from those two. NaN, infinities and zero return early, so the digit
 * code sees only finite nonzero values.
 */
#include "core/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

size_t Put(char (&out)[kNumberTextSize], const char* text)
{
    size_t len = strlen(text);
    memcpy(out, text, len + 1);
    return len;
}

}

size_t NumberToText(double value, char (&out)[kNumberTextSize])
{
    if (std::isnan(value)) return Put(out, "NaN");
    if (std::isinf(value)) return Put(out, value < 0 ? "-Infinity" : "Infinity");
    if (value == 0) return Put(out, "0");

    // Shortest round-trip digits in the form d[.ddd]e(+|-)xx.
    char sci[kNumberTextSize];
    auto result = std::to_chars(sci, sci + sizeof sci, std::fabs(value), std::chars_format::scientific);
    *result.ptr = '\0';
    // A double needs at most 17 shortest digits.
    char digits[20];
    int count = 0;
    const char* p = sci;
    for (; *p != 'e'; ++p)
        if (*p != '.') digits[count++] = *p;
    // 123.5 arrives as 1.235e+02, giving digits 1235 and point 3.
    int point = atoi(p + 1) + 1;

    char* o = out;
    if (value < 0) *o++ = '-';
    // 1e6 has count 1 and point 7, above 6, so it takes the exponent form; 100000 has point 6 and
    // stays plain.
    if (point <= -4 || point > count + 5) {
        *o++ = digits[0];
        if (count > 1) {
            *o++ = '.';
            memcpy(o, digits + 1, count - 1);
            o += count - 1;
        }
        int exponent = point - 1;
        *o++ = 'e';
        *o++ = exponent < 0 ? '-' : '+';
        if (exponent < 0) exponent = -exponent;
        if (exponent >= 100) *o++ = char('0' + exponent / 100);
        *o++ = char('0' + exponent / 10 % 10);
        *o++ = char('0' + exponent % 10);
    } else if (point <= 0) {
        *o++ = '0';
        *o++ = '.';
        for (int i = point; i < 0; ++i) *o++ = '0';
        memcpy(o, digits, count);
        o += count;
    } else {
        for (int i = 0; i < count; ++i) {
            // A whole number never reaches i == point, so no trailing point appears.
            if (i == point) *o++ = '.';
            *o++ = digits[i];
        }
        for (int i = count; i < point; ++i) *o++ = '0';
    }
    *o = '\0';
    return static_cast<size_t>(o - out);
}
