// Case mapping and the character-class filters, checked against Python's
// Unicode tables where the two definitions agree: one-to-one case mappings
// (Python's full mappings that give several characters are left out), and
// the letter class of a multi-byte character's first byte.
#include <sstream>
#include <string>
#include <vector>

#include "core/Utf8.h"
#include "string_test_support.h"

namespace {

using namespace string_test;
using StringCase = StringCalls;

std::string Encode(uint32_t code)
{
    char bytes[4];
    char* end = bytes;
    utf8_add_char(&end, code);
    return std::string(bytes, size_t(end - bytes));
}

// Python's answers, from one run for the whole program: per code point its
// one-character upper and lower case (-1 for none), then per byte 1-255 its
// classes as a code point (letter, letter or decimal digit, ASCII digit).
struct PythonTables {
    std::string caseMaps, firstByteClasses;
};
const PythonTables& Reference()
{
    static const PythonTables tables = [] {
        PythonTables t;
        std::string out;
        if (!RunPython("import sys\n"
                       "w = sys.stdout.write\n"
                       "for c in range(1, 0x20000):\n"
                       "    if 0xD800 <= c < 0xE000: continue\n"
                       "    u, l = chr(c).upper(), chr(c).lower()\n"
                       "    w('%d %d\\n' % (ord(u) if len(u) == 1 else -1, ord(l) if len(l) == 1 else -1))\n"
                       "w('--\\n')\n"
                       "for b in range(1, 256):\n"
                       "    c = chr(b)\n"
                       "    w('%d %d %d\\n' % (c.isalpha(), c.isalpha() or c.isdecimal(), b < 128 and c.isdecimal()))\n",
                       &out))
            return t;
        const size_t split = out.find("--\n");
        if (split == std::string::npos) return t;
        t.caseMaps = out.substr(0, split);
        t.firstByteClasses = out.substr(split + 3);
        return t;
    }();
    return tables;
}

std::vector<uint32_t> Decode(const std::string& text)
{
    std::vector<uint32_t> codes;
    for (const char* p = text.c_str(); *p;) codes.push_back(utf8_extract_char(&p));
    return codes;
}

TEST_F(StringCase, MapsCaseCharacterByCharacter)
{
    EXPECT_EQ(Text("string_upper", {Str("h\xC3\xA9llo, World 1!")}), "H\xC3\x89LLO, WORLD 1!");
    EXPECT_EQ(Text("string_lower", {Str("H\xC3\x89LLO, World 1!")}), "h\xC3\xA9llo, world 1!");
    EXPECT_EQ(Text("string_lower", {Str("\xCE\xA3\xCE\x91\xCE\xA3")}), "\xCF\x83\xCE\xB1\xCF\x83");  // no final sigma
    EXPECT_EQ(Text("string_upper", {Str("\xC3\x9F")}), "\xC3\x9F");   // no mapping to several characters
    EXPECT_EQ(Text("string_upper", {Str("\xC4\xB1x")}), "IX");        // U+0131: two bytes become one
    EXPECT_EQ(Text("string_upper", {Str("\xC9\x90\xC9\x90")}), "\xE2\xB1\xAF\xE2\xB1\xAF");  // U+0250: two become three
    EXPECT_EQ(Text("string_lower", {Num(12)}), "12");
    // An overlong form keeps its bytes unless its character changes.
    EXPECT_EQ(Text("string_upper", {Str("a\xC0\x80z")}), "A\xC0\x80Z");
    EXPECT_EQ(Text("string_lower", {Str("\xC1\x81")}), "a");  // an overlong 'A'
}

TEST_F(StringCase, CaseMappingMatchesPythonsOneToOneMappings)
{
    std::string text;
    std::vector<uint32_t> codes;
    for (uint32_t c = 1; c < 0x20000; ++c) {
        if (c >= 0xD800 && c < 0xE000) continue;
        codes.push_back(c);
        text += Encode(c);
    }
    const std::string& reference = Reference().caseMaps;
    if (reference.empty()) GTEST_SKIP() << "python3 is not available";
    const std::vector<uint32_t> upper = Decode(Text("string_upper", {Str(text)}));
    const std::vector<uint32_t> lower = Decode(Text("string_lower", {Str(text)}));
    ASSERT_EQ(upper.size(), codes.size());
    ASSERT_EQ(lower.size(), codes.size());
    std::istringstream in(reference);
    int mismatches = 0;
    for (size_t i = 0; i < codes.size(); ++i) {
        long long u = 0, l = 0;
        ASSERT_TRUE(in >> u >> l) << "python gave too few lines";
        if (u >= 0 && uint32_t(u) != upper[i] && ++mismatches <= 10)
            ADD_FAILURE() << std::hex << "upper of U+" << codes[i] << ": U+" << upper[i] << ", python U+" << u;
        if (l >= 0 && uint32_t(l) != lower[i] && ++mismatches <= 10)
            ADD_FAILURE() << std::hex << "lower of U+" << codes[i] << ": U+" << lower[i] << ", python U+" << l;
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(StringCase, ClassFiltersKeepWholeCharacters)
{
    EXPECT_EQ(Text("string_digits", {Str("a1b\xC2\xB2" "3")}), "13");
    EXPECT_EQ(Text("string_letters", {Str("a1b\xC3\xA9-Z")}), "ab\xC3\xA9Z");
    // A multi-byte character is judged by its first byte: U+00B2 starts
    // with 0xC2, and U+00C2 is a letter.
    EXPECT_EQ(Text("string_lettersdigits", {Str("a1b\xC2\xB2" "3_")}), "a1b\xC2\xB2" "3");
    // Hebrew alef (0xD7 0x90) drops with U+00D7; U+00D7 itself (0xC3 0x97) stays.
    EXPECT_EQ(Text("string_letters", {Str("\xD7\x90\xC3\x97\xE2\x82\xAC")}), "\xC3\x97\xE2\x82\xAC");
    EXPECT_EQ(Text("string_digits", {Num(-2.5)}), "250");
}

TEST_F(StringCase, FirstByteClassesMatchPython)
{
    // One character for each first byte: ASCII alone, others followed by
    // the continuation bytes their first byte announces.
    std::string text;
    std::vector<std::string> chars;
    for (int b = 1; b < 256; ++b) {
        std::string c(1, char(b));
        for (int i = 1; i < utf8_char_bytes(uint8_t(b)); ++i) c += '\x80';
        chars.push_back(c);
        text += c;
    }
    const std::string& reference = Reference().firstByteClasses;
    if (reference.empty()) GTEST_SKIP() << "python3 is not available";
    std::string letters, lettersDigits, digits;
    std::istringstream in(reference);
    for (const std::string& c : chars) {
        int letter = 0, letterDigit = 0, digit = 0;
        ASSERT_TRUE(in >> letter >> letterDigit >> digit);
        if (letter) letters += c;
        if (letterDigit) lettersDigits += c;
        if (digit) digits += c;
    }
    EXPECT_EQ(Text("string_letters", {Str(text)}), letters);
    EXPECT_EQ(Text("string_lettersdigits", {Str(text)}), lettersDigits);
    EXPECT_EQ(Text("string_digits", {Str(text)}), digits);
}

} // namespace
