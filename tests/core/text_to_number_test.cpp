// The text step of the script number conversion: white space around the
// number, hexadecimal (int64 when it does not fit or when asked), Infinity,
// and NaN for anything left over.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/RValue.h"
#include "core/TextToNumber.h"

namespace {

std::string Convert(const char* text, bool int64Allowed)
{
    RValue v;
    JS_TextToNumber(&v, text, int64Allowed);
    if (v.Kind() == VALUE_INT64) return "int64 " + std::to_string(v.v64);
    if (std::isnan(v.val)) {
        uint64_t bits;
        memcpy(&bits, &v.val, 8);
        return bits == 0x7FFFFFFFFFFFFFFFull ? "NaN" : "other NaN";
    }
    if (std::isinf(v.val)) return v.val > 0 ? "Infinity" : "-Infinity";
    char text2[64];
    snprintf(text2, sizeof text2, "%.17g", v.val);
    return text2;
}

TEST(TextToNumber, Table)
{
    struct Case {
        const char* text;
        bool int64Allowed;
        const char* result;
    } cases[] = {
        {" \t12 \n", false, "12"},
        {"12abc", false, "NaN"},
        {"", false, "0"},
        {"   ", false, "0"},
        {nullptr, false, "0"},
        {"\xC2\xA0" "5\xE2\x80\xA8", false, "5"},  // no-break space before, line separator after
        {"0x1F", false, "31"},
        {"0x1F", true, "int64 31"},
        {"0xFFFFFFFFF", false, "int64 68719476735"},
        {"0x", false, "NaN"},
        {"0x1g", false, "NaN"},
        {"-Infinity", false, "-Infinity"},
        {"+Infinity", false, "Infinity"},
        {"Infinity ", false, "Infinity"},
        {"-2.5e3", false, "-2500"},
        {".5", false, "0.5"},
        {"abc", false, "NaN"},
        {"1 2", false, "NaN"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Convert(c.text, c.int64Allowed), c.result) << (c.text ? c.text : "(null)") << " " << c.int64Allowed;
}

} // namespace
