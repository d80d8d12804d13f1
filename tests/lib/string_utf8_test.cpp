// The UTF-8 helpers: the first-byte length rule, decoding and encoding
// (also of invalid bytes), counting, searching backwards, white space, and
// never reading past the terminating zero of a text cut inside a character.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/Utf8.h"

namespace {

// A heap copy of exactly the bytes and the terminating zero, so that the
// address sanitizer sees any read past it.
std::unique_ptr<char[]> Exact(const std::string& bytes)
{
    auto copy = std::make_unique<char[]>(bytes.size() + 1);
    memcpy(copy.get(), bytes.c_str(), bytes.size() + 1);
    return copy;
}

std::string Encode(uint32_t code)
{
    char bytes[4];
    char* end = bytes;
    utf8_add_char(&end, code);
    return std::string(bytes, size_t(end - bytes));
}

TEST(Utf8, TheFirstByteAloneDecidesTheLength)
{
    for (int b = 0; b < 256; ++b) {
        int expected = b < 0x80 ? 1 : (b >= 0xF0 && b <= 0xF7) ? 4 : (b & 0x20) ? 3 : 2;
        EXPECT_EQ(utf8_char_bytes(uint8_t(b)), expected) << b;
    }
    // Following bytes are not checked: 'a' is taken into the character.
    auto text = Exact("\xC3" "ab");
    const char* p = text.get();
    EXPECT_EQ(utf8_extract_char(&p), uint32_t((0xC3 & 0x1F) << 6 | ('a' & 0x3F)));
    EXPECT_STREQ(p, "b");
}

TEST(Utf8, DecodesValidAndInvalidCharacters)
{
    struct Case {
        std::string bytes;
        uint32_t code;
        size_t consumed;
    };
    const std::vector<Case> cases = {
        {"A", 0x41, 1},
        {"\xC3\xA9", 0xE9, 2},
        {"\xE2\x82\xAC", 0x20AC, 3},
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"\x80\x41", (0x80 & 0x1F) << 6 | 0x01, 2},              // a lone continuation byte leads 2 bytes
        {"\xA0\x41\x42", 0x0 << 12 | 0x01 << 6 | 0x02, 3},       // 0xA0-0xBF lead 3 bytes
        {"\xF8\x80\x80", (0xF8 & 0x0F) << 12, 3},                // so do 0xF8-0xFF
        {"\xF7\xBF\xBF\xBF", 0x1FFFFF, 4},                       // beyond U+10FFFF, decoded all the same
        {"\xC0\x80", 0, 2},                                      // an overlong zero
    };
    for (const Case& c : cases) {
        auto text = Exact(c.bytes + "z");
        const char* p = text.get();
        EXPECT_EQ(utf8_extract_char(&p), c.code) << c.bytes;
        EXPECT_EQ(size_t(p - text.get()), c.consumed) << c.bytes;
    }
}

TEST(Utf8, ACharacterCutShortByTheEndStopsOnTheTerminator)
{
    for (const std::string bytes : {"\xC3", "\xE2\x82", "\xF0\x9F\x98", "\xF0", "\xBF"}) {
        auto text = Exact(bytes);
        const char* p = text.get();
        utf8_extract_char(&p);
        EXPECT_EQ(p, text.get() + bytes.size()) << bytes.size();
        EXPECT_EQ(utf8_extract_char(&p), 0u);
        EXPECT_EQ(p, text.get() + bytes.size());
        EXPECT_EQ(utf8_next(text.get()), text.get() + bytes.size());
        int64_t stepped = -1;
        EXPECT_EQ(utf8_skip(text.get(), 10, &stepped), text.get() + bytes.size());
        EXPECT_EQ(stepped, 1);
        EXPECT_FALSE(utf8_is_space(text.get()));
        EXPECT_EQ(utf8_strrchr(text.get(), 0, 0), text.get() + bytes.size());
    }
    // Missing bytes decode as zeros.
    auto text = Exact("\xE2\x82");
    const char* p = text.get();
    EXPECT_EQ(utf8_extract_char(&p), uint32_t(2 << 12 | 2 << 6));
}

TEST(Utf8, EncodesByTheFormRanges)
{
    EXPECT_EQ(Encode(0x41), "A");
    EXPECT_EQ(Encode(0x7F), "\x7F");
    EXPECT_EQ(Encode(0x80), "\xC2\x80");
    EXPECT_EQ(Encode(0x7FF), "\xDF\xBF");
    EXPECT_EQ(Encode(0x800), "\xE0\xA0\x80");
    EXPECT_EQ(Encode(0x20AC), "\xE2\x82\xAC");
    EXPECT_EQ(Encode(0xD800), "\xED\xA0\x80");          // surrogates like any value
    EXPECT_EQ(Encode(0xFFFF), "\xEF\xBF\xBF");
    EXPECT_EQ(Encode(0x10000), "\xF0\x90\x80\x80");
    EXPECT_EQ(Encode(0x10FFFF), "\xF4\x8F\xBF\xBF");
    EXPECT_EQ(Encode(0x200000), "\xF0\x80\x80\x80");    // bits above bit 20 dropped
    EXPECT_EQ(Encode(uint32_t(-1)), "\xF7\xBF\xBF\xBF"); // negatives take four bytes
    EXPECT_EQ(Encode(0), std::string(1, '\0'));

    // Every value of 21 bits or fewer decodes back to itself.
    for (uint32_t code = 1; code < 0x200000; ++code) {
        const std::string bytes = Encode(code);
        ASSERT_EQ(int(bytes.size()), utf8_encoded_bytes(code));
        const char* p = bytes.c_str();
        ASSERT_EQ(utf8_extract_char(&p), code);
        ASSERT_EQ(p, bytes.c_str() + bytes.size());
    }
}

TEST(Utf8, LengthCountsBytesThatAreNotContinuations)
{
    EXPECT_EQ(utf8_strlen(nullptr), 0);
    EXPECT_EQ(utf8_strlen(""), 0);
    EXPECT_EQ(utf8_strlen("h\xC3\xA9llo"), 5);
    EXPECT_EQ(utf8_strlen("\x80\x80\x80"), 0);
    // Lengths around the 8-byte words, starting at every alignment.
    const std::string unit = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xBF";
    for (size_t skip = 0; skip < 8; ++skip)
        for (size_t n = 0; n + skip <= 40; ++n) {
            std::string bytes;
            while (bytes.size() < n + skip) bytes += unit;
            bytes = bytes.substr(skip, n);
            size_t expected = 0;
            for (unsigned char c : bytes) expected += (c & 0xC0) != 0x80;
            auto text = Exact(bytes);
            ASSERT_EQ(utf8_strlen(text.get()), int32_t(expected)) << skip << " " << n;
        }
}

TEST(Utf8, FindsTheLastCharacterWithEitherCode)
{
    const char* text = "h\xC3\xA9ll\xC3\xA9!";
    EXPECT_EQ(utf8_strrchr(text, 'l', 'l'), text + 4);
    EXPECT_EQ(utf8_strrchr(text, 0xE9, 'x'), text + 5);
    EXPECT_EQ(utf8_strrchr(text, 'x', 'h'), text);
    EXPECT_EQ(utf8_strrchr(text, 'x', 'y'), nullptr);
    EXPECT_EQ(utf8_strrchr(text, 0, 'h'), text + strlen(text));
    // A text that begins with continuation bytes is searched to its start.
    const char* odd = "\x80\x80" "a";
    EXPECT_EQ(utf8_strrchr(odd, 'a', 'a'), odd + 2);
    EXPECT_EQ(utf8_strrchr(odd, 'b', 'b'), nullptr);
}

TEST(Utf8, WhiteSpaceIsTheListedCodePoints)
{
    const std::vector<uint32_t> spaces = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x180E, 0x2000,
                                          0x2005, 0x200D, 0x2028, 0x2029, 0x202F, 0x205F, 0x2060, 0x3000, 0xFEFF};
    const std::vector<uint32_t> others = {0x08, 0x0E, 0x1C, 0x1F, 0x21, 0x84, 0x86, 0x9F, 0xA1, 0x167F, 0x180D,
                                          0x1FFF, 0x200E, 0x2027, 0x202A, 0x202E, 0x2030, 0x205E, 0x2061, 0x3001,
                                          0xFEFE};
    for (uint32_t c : spaces) EXPECT_TRUE(utf8_is_space(Encode(c).c_str())) << std::hex << c;
    for (uint32_t c : others) EXPECT_FALSE(utf8_is_space(Encode(c).c_str())) << std::hex << c;
    EXPECT_FALSE(utf8_is_space(""));
}

TEST(Utf8, SkipStopsAtTheEnd)
{
    const char* text = "a\xC3\xA9" "b";
    int64_t stepped = -1;
    EXPECT_EQ(utf8_skip(text, 2, &stepped), text + 3);
    EXPECT_EQ(stepped, 2);
    EXPECT_EQ(utf8_skip(text, 99, &stepped), text + 4);
    EXPECT_EQ(stepped, 3);
    EXPECT_EQ(utf8_skip(text, -5, &stepped), text);
    EXPECT_EQ(stepped, 0);
}

} // namespace
