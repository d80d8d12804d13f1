// Base64: padding by input length, decoding that stops at the first
// character outside the alphabet, and the decoded length of a text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Base64.h"

namespace {

std::string Encode(const std::string& bytes)
{
    std::vector<char> out(Base64EncodedCapacity(bytes.size()));
    const size_t n = Base64Encode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out.data());
    EXPECT_EQ(out[n], '\0');
    return std::string(out.data(), n);
}

std::string Decode(const std::string& text)
{
    std::vector<uint8_t> out(text.size() * 3 / 4 + 1);
    return std::string(out.begin(), out.begin() + ptrdiff_t(Base64Decode(text.c_str(), out.data())));
}

TEST(Base64, EncodesDecodesAndMeasures)
{
    const struct {
        std::string bytes, text;
    } pairs[] = {{"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"}, {std::string("\0\xff\x10", 3), "AP8Q"}};
    for (const auto& p : pairs) {
        EXPECT_EQ(Encode(p.bytes), p.text);
        EXPECT_EQ(Decode(p.text), p.bytes) << p.text;
        EXPECT_EQ(Base64DecodedLength(p.text.c_str()), p.bytes.size()) << p.text;
    }
    // Decoding ends at the first character outside the alphabet.
    EXPECT_EQ(Decode("YWJj!YWJj"), "abc");
    EXPECT_EQ(Decode("YWI"), "ab");
    EXPECT_EQ(Decode("YWJjY"), "abc");
    const struct {
        const char* text;
        size_t length;
    } lengths[] = {{"QUI=", 2}, {"QUJDRA==", 4}, {"QUJDRA", 4}, {"Q", 0}, {"QUJD", 3}};
    for (const auto& l : lengths) EXPECT_EQ(Base64DecodedLength(l.text), l.length) << l.text;
}

} // namespace
