/*
 * Checks the text-to-number and text-to-bool parsers and the converters that return a value and
 * set a failure flag. Table rows go through one helper that feeds the same text to the int32,
 * int64 and double parsers, so their differences show side by side. Strictness is a global flag
 * the parsers read, which one test turns off and the fixture turns back on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "core/NumberParse.h"
#include "core/ScriptErrorLog.h"

namespace {

// Restores strict parsing whatever a test does to it.
class NumberParse : public ::testing::Test {
protected:
    // The strict tests never set the flag themselves, so a lax value left behind would change
    // their results.
    void TearDown() override { g_StrictNumberParsing = true; }
};

// nullopt: the parser fails.
struct ParseCase {
    const char* text;
    std::optional<int32_t> int32;
    std::optional<int64_t> int64;
    std::optional<double> real;
};

// Converts to each of the three optional types, so one name serves every column.
constexpr std::nullopt_t kFails = std::nullopt;

void ExpectParses(const ParseCase& c)
{
    int32_t i32 = 0;
    int64_t i64 = 0;
    double d = 0;
    bool ok32 = tryParseInt32(c.text, i32);
    bool ok64 = tryParseInt64(c.text, i64);
    bool okD = tryParseDouble(c.text, d);
    SCOPED_TRACE(std::string("text '") + (c.text ? c.text : "(null)") + "'");
    EXPECT_EQ(ok32, c.int32.has_value());
    // A failed parse may leave a partial value in i32, and an empty optional must not be
    // dereferenced, so values are compared only when both sides succeed.
    if (ok32 && c.int32) {
        EXPECT_EQ(i32, *c.int32);
    }
    EXPECT_EQ(ok64, c.int64.has_value());
    if (ok64 && c.int64) {
        EXPECT_EQ(i64, *c.int64);
    }
    EXPECT_EQ(okD, c.real.has_value());
    if (okD && c.real) {
        EXPECT_EQ(d, *c.real);
    }
}

TEST_F(NumberParse, StrictTable)
{
    const double inf = std::numeric_limits<double>::infinity();
    // 4294967297 is 2^32 + 1, so int32 keeps the low 32 bits, 1. Sixteen F digits set all 64 bits,
    // which reads as -1, for the double too. Underscores pass in decimal integers but not in
    // decimal doubles.
    const ParseCase cases[] = {
        {"12", 12, 12, 12.0},
        {" 12", 12, 12, 12.0},
        {"12 ", kFails, kFails, kFails},
        {"-5", -5, -5, -5.0},
        {"1e3", kFails, kFails, 1000.0},
        {"12.5", kFails, kFails, 12.5},
        {"0x1F", 31, 31, 31.0},
        {"0X1F", kFails, kFails, 31.0},
        {"0x", kFails, kFails, kFails},
        {"0b10_01", 9, 9, 9.0},
        {"0xFF_ff", kFails, kFails, kFails},
        {"0xff_FF", 65535, 65535, 65535.0},
        {"0xFF_00", 65280, 65280, 65280.0},
        {"_1", 1, 1, kFails},
        {"1_", 1, 1, kFails},
        {"1_000", 1000, 1000, kFails},
        {"1__000_000", 1000000, 1000000, kFails},
        {"1_x", kFails, kFails, kFails},
        {"4294967297", 1, 4294967297LL, 4294967297.0},
        {"0xFFFFFFFFFFFFFFFF", -1, -1, -1.0},
        {"ref 42", kFails, kFails, 42.0},
        {"ref x", kFails, kFails, kFails},
        {"ref ", kFails, kFails, kFails},
        {"inf", kFails, kFails, inf},
        {"-Infinity", kFails, kFails, -inf},
        {"", kFails, kFails, kFails},
        {nullptr, kFails, kFails, kFails},
        {"abc", kFails, kFails, kFails},
    };
    for (const ParseCase& c : cases) ExpectParses(c);

    // NaN is unequal to itself, so a table row compared with EXPECT_EQ could never pass.
    double d = 0;
    EXPECT_TRUE(tryParseDouble("nan", d));
    EXPECT_TRUE(std::isnan(d));
}

TEST_F(NumberParse, LaxParsingIgnoresWhatFollowsExceptForInt32)
{
    g_StrictNumberParsing = false;
    // The double parser stops at the underscore of "1_000" and gives 1.0, while the integer
    // parsers skip it and give 1000.
    const ParseCase cases[] = {
        {"12 ", kFails, 12, 12.0},
        {"12abc", kFails, 12, 12.0},
        {"1_000", 1000, 1000, 1.0},
        {"0xFF_ff", kFails, 255, 255.0},
        {"ref 7 apples", kFails, kFails, 7.0},
        // Nothing read is still a failure, also after "ref ".
        {"ref x", kFails, kFails, kFails},
        {"x12", kFails, kFails, kFails},
    };
    for (const ParseCase& c : cases) ExpectParses(c);
}

TEST_F(NumberParse, FailedParseStillStoresWhatWasRead)
{
    // Starting from zero makes any stored value visible: "0xFF_ff" fails but leaves 255, the part
    // before the underscore.
    int32_t i32 = 0;
    int64_t i64 = 0;
    double d = 0;
    EXPECT_FALSE(tryParseInt32("12 ", i32));
    EXPECT_FALSE(tryParseInt64("0xFF_ff", i64));
    EXPECT_FALSE(tryParseDouble("2.5x", d));
    EXPECT_EQ(i32, 12);
    EXPECT_EQ(i64, 255);
    EXPECT_EQ(d, 2.5);
}

TEST_F(NumberParse, BoolTable)
{
    struct BoolCase {
        const char* text;
        std::optional<bool> value;
    };
    // A number is true only above one half, so 0.5 is false and 0.6 true.
    const BoolCase cases[] = {
        {"TRUE", true}, {"false", false}, {"FaLsE", false}, {"0.6", true},
        {"0.5", false}, {"1", true},      {"yes", std::nullopt}, {"", std::nullopt},
        {"true ", std::nullopt},
    };
    for (const BoolCase& c : cases) {
        // On failure value_or(true) expects this starting value, so a parser that cleared it would
        // be caught.
        bool out = true;
        bool ok = tryParseBool(c.text, out);
        EXPECT_EQ(ok, c.value.has_value()) << c.text;
        EXPECT_EQ(out, c.value.value_or(true)) << c.text << " (untouched on failure)";
    }
}

TEST_F(NumberParse, ConvertersReportOnlyWhenAsked)
{
    ScriptErrorLog log;
    bool failed = false;
    EXPECT_EQ(ConvertStringToDouble("abc", false, failed), 0.0);
    EXPECT_TRUE(failed);
    EXPECT_TRUE(log.Errors().empty());

    EXPECT_EQ(ConvertStringToDouble("abc", true, failed), 0.0);
    // The result is the 1 read before the point, although the conversion counts as failed.
    EXPECT_EQ(ConvertStringToInt64("1.5", true, failed), 1);
    EXPECT_TRUE(failed);
    EXPECT_FALSE(ConvertStringToBool("maybe", true, failed));
    EXPECT_TRUE(failed);
    // Take also empties the log, which the last check of this test relies on.
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"unable to convert string \"abc\" to float",
                                                      "unable to convert string \"1.5\" to int64",
                                                      "unable to convert string \"maybe\" to bool"}));

    // The flag is still true from the failures above, so this shows that success clears it.
    EXPECT_EQ(ConvertStringToDouble("2.5", true, failed), 2.5);
    EXPECT_FALSE(failed);
    EXPECT_TRUE(ConvertStringToBool("True", true, failed));
    EXPECT_FALSE(failed);
    EXPECT_TRUE(log.Errors().empty());
}

}
