/*
 * Turns doubles into text with NumberToText and compares the result with a fixed table, then feeds
 * random bit patterns through the same Text helper and parses them back with strtod. Since each
 * conversion goes through Text, the returned length is checked against the terminator every time.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "core/NumberText.h"

namespace {

std::string Text(double value)
{
    char out[kNumberTextSize];
    size_t len = NumberToText(value, out);
    EXPECT_EQ(len, strlen(out));
    return out;
}

struct LayoutCase {
    double value;
    const char* text;
};

TEST(NumberText, LayoutTable)
{
    const double inf = std::numeric_limits<double>::infinity();
    const LayoutCase cases[] = {
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {1e21, "1e+21"},
        {1e-7, "1e-07"},
        {5e-324, "5e-324"},
        {-0.0, "0"},
        {0.0, "0"},
        {123456789012345680000.0, "123456789012345680000"},
        {std::nan(""), "NaN"},
        {inf, "Infinity"},
        {-inf, "-Infinity"},
        // Around the switches between the layouts.
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {1.5e-5, "1.5e-05"},
        {100000.0, "100000"},
        {1e6, "1e+06"},
        {1234567.0, "1234567"},
        {-2.5, "-2.5"},
        {123.5, "123.5"},
        {-1e-7, "-1e-07"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {-2.2250738585072014e-308, "-2.2250738585072014e-308"},
    };
    for (const LayoutCase& c : cases) EXPECT_EQ(Text(c.value), c.text) << "value " << c.value;
}

// Every finite text must read back as exactly the same double.
TEST(NumberText, ReadsBackExactlyForRandomBitPatterns)
{
    // The fixed seed gives the same sequence of bit patterns on every run, so a failing value
    // comes up again.
    std::mt19937_64 random(12345);
    int checked = 0;
    while (checked < 20000) {
        uint64_t bits = random();
        double value;
        memcpy(&value, &bits, sizeof value);
        // NaN never compares equal to itself, so it could not pass the check below. Skipped
        // patterns do not raise the count, so 20000 values really are converted.
        if (!std::isfinite(value) || value == 0) continue;
        std::string text = Text(value);
        EXPECT_EQ(strtod(text.c_str(), nullptr), value) << text;
        ++checked;
    }
}

}
