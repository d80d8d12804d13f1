#include "core/NumberParse.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <strings.h>

#include "core/Error.h"
#include "core/IntToText.h"
#include "core/Saturate.h"

bool g_StrictNumberParsing = true;

namespace {

// strtod must read a point as the decimal separator whatever locale the
// game sets.
locale_t NumericCLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

int DigitValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

// A group may start with a decimal digit or, in hexadecimal, an upper-case
// letter only; inside the group both cases count.
bool CanBeginGroup(char c, int base)
{
    if (base == 16) return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    return DigitValue(c) < base;
}

// Applies the underscore digit groups that follow a number ending at end;
// step(k, group) folds in each group of k characters. Answers where reading
// stopped.
template <typename Step>
const char* ReadDigitGroups(const char* end, int base, Step step)
{
    while (*end == '_') {
        const char* p = end;
        while (*p == '_') ++p;
        if (*p == '\0' || !CanBeginGroup(*p, base)) return p;
        uint64_t group = 0;
        const char* q = p;
        while (DigitValue(*q) < base) {
            group = group * static_cast<uint64_t>(base) + static_cast<uint64_t>(DigitValue(*q));
            ++q;
        }
        step(static_cast<int>(q - p), group);
        end = q;
    }
    return end;
}

struct IntegerForm {
    int base;
    const char* start;
};

// "0x" and "0b" are recognised only as the first two characters, lower case.
IntegerForm FormOf(const char* text)
{
    if (text[0] == '0' && text[1] == 'x') return {16, text + 2};
    if (text[0] == '0' && text[1] == 'b') return {2, text + 2};
    return {10, text};
}

// The first run as an unsigned 64-bit number (a leading minus gives its two's
// complement), then the digit groups, all wrapping.
const char* ReadInteger64(IntegerForm form, uint64_t& value)
{
    char* end = nullptr;
    value = strtoull(form.start, &end, form.base);
    return ReadDigitGroups(end, form.base, [&](int k, uint64_t group) {
        auto scale = static_cast<uint64_t>(TruncSaturated64(std::pow(double(form.base), k)));
        value = value * scale + group;
    });
}

bool Accept(const char* end, const char* start, bool wholeText)
{
    if (end == start) return false;
    return !wholeText || *end == '\0';
}

}

bool tryParseInt32(const char* text, int32_t& out)
{
    if (!text) text = "";
    IntegerForm form = FormOf(text);
    char* runEnd = nullptr;
    auto value = static_cast<uint32_t>(strtol(form.start, &runEnd, form.base));
    const char* end = ReadDigitGroups(runEnd, form.base, [&](int k, uint64_t group) {
        double scaled = std::pow(double(form.base), k) * double(static_cast<int32_t>(value));
        value = static_cast<uint32_t>(TruncSaturated32(scaled)) + static_cast<uint32_t>(group);
    });
    out = static_cast<int32_t>(value);
    return Accept(end, form.start, true);
}

bool tryParseInt64(const char* text, int64_t& out)
{
    if (!text) text = "";
    IntegerForm form = FormOf(text);
    uint64_t value = 0;
    const char* end = ReadInteger64(form, value);
    out = static_cast<int64_t>(value);
    return Accept(end, form.start, g_StrictNumberParsing);
}

bool tryParseDouble(const char* text, double& out)
{
    if (!text) text = "";
    IntegerForm form = FormOf(text);
    if (form.base != 10) {
        uint64_t value = 0;
        const char* end = ReadInteger64(form, value);
        out = static_cast<double>(static_cast<int64_t>(value));
        return Accept(end, form.start, g_StrictNumberParsing);
    }
    char* end = nullptr;
    double value = strtod_l(text, &end, NumericCLocale());
    // The text form of a reference ("ref 42") reads back as its index.
    if (end == text && strncmp(text, "ref ", 4) == 0) {
        char* refEnd = nullptr;
        value = strtod_l(text + 4, &refEnd, NumericCLocale());
        end = refEnd == text + 4 ? const_cast<char*>(text) : refEnd;
    }
    out = value;
    return Accept(end, text, g_StrictNumberParsing);
}

bool tryParseBool(const char* text, bool& out)
{
    if (!text) text = "";
    double number = 0;
    if (tryParseDouble(text, number)) {
        out = number > 0.5;
        return true;
    }
    if (strcasecmp(text, "true") == 0) {
        out = true;
        return true;
    }
    if (strcasecmp(text, "false") == 0) {
        out = false;
        return true;
    }
    return false;
}

double ConvertStringToDouble(const char* text, bool report, bool& failed)
{
    failed = false;
    double value = 0;
    if (!tryParseDouble(text, value)) {
        failed = true;
        if (report) QXError("unable to convert string \"%s\" to float", text ? text : "");
    }
    return value;
}

int64_t ConvertStringToInt64(const char* text, bool report, bool& failed)
{
    failed = false;
    int64_t value = 0;
    if (!tryParseInt64(text, value)) {
        failed = true;
        if (report) QXError("unable to convert string \"%s\" to int64", text ? text : "");
    }
    return value;
}

bool ConvertStringToBool(const char* text, bool report, bool& failed)
{
    failed = false;
    bool value = false;
    if (tryParseBool(text, value)) return value;
    failed = true;
    if (report) QXError("unable to convert string \"%s\" to bool", text ? text : "");
    return false;
}

char* qxitoa(int32_t value, char* buffer, int radix) { return _itoa(value, buffer, radix); }
