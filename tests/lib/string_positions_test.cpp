// Character positions in long strings, where lookups are remembered between
// calls: every access order (forwards, backwards, scattered, several
// strings in turn) must give what a plain walk from the start gives, also
// for invalid bytes and for a new string made where a freed one was.
#include <algorithm>
#include <string>
#include <vector>

#include "string_test_support.h"

namespace {

using namespace string_test;
using LongStrings = StringCalls;

// The character starts of a text by the first-byte rule, stopping at the
// end: an independent walk to check against.
std::vector<size_t> CharStarts(const std::string& text)
{
    std::vector<size_t> starts;
    size_t i = 0;
    while (i < text.size()) {
        starts.push_back(i);
        const unsigned char b = text[i];
        const size_t n = b < 0x80 ? 1 : (b & 0xF8) == 0xF0 ? 4 : (b & 0x20) ? 3 : 2;
        i = std::min(i + n, text.size());
    }
    return starts;
}

std::string CharAt(const std::string& text, const std::vector<size_t>& starts, int index)
{
    const size_t k = index < 2 ? 0 : size_t(index - 1);
    if (k >= starts.size()) return "";
    const size_t end = k + 1 < starts.size() ? starts[k + 1] : text.size();
    return text.substr(starts[k], end - starts[k]);
}

std::vector<std::string> Samples()
{
    std::string ascii, mixed, prefixed, invalid;
    for (int i = 0; i < 3000; ++i) ascii += char('a' + i % 26);
    for (int i = 0; i < 1000; ++i) mixed += i % 3 == 0 ? "\xC3\xA9" : i % 3 == 1 ? "x" : "\xF0\x9F\x98\x80";
    prefixed = std::string(700, 'p') + mixed;
    for (int i = 0; i < 900; ++i) invalid += i % 4 == 0 ? "\xBF" : i % 4 == 1 ? "ab" : i % 4 == 2 ? "\x80" : "\xF8q";
    invalid += "\xF0\x9F";  // ends inside a character
    return {ascii, mixed, prefixed, invalid};
}

TEST_F(LongStrings, EveryAccessOrderMatchesAPlainWalk)
{
    const std::vector<std::string> samples = Samples();
    for (const std::string& text : samples) {
        const std::vector<size_t> starts = CharStarts(text);
        const int n = int(starts.size());
        RValue held = Str(text);
        const auto charAt = [&](int index) {
            RValue copy = held;
            ADDREF_RValue(&copy, &held);
            return Text("string_char_at", {copy, Num(index)});
        };
        for (int i = 1; i <= n + 1; i += 7) ASSERT_EQ(charAt(i), CharAt(text, starts, i)) << "forwards " << i;
        for (int i = n + 2; i >= 0; i -= 5) ASSERT_EQ(charAt(i), CharAt(text, starts, i)) << "backwards " << i;
        for (int j = 0; j < 400; ++j) {
            const int i = int((uint32_t(j) * 2654435761u) % uint32_t(n + 3));
            ASSERT_EQ(charAt(i), CharAt(text, starts, i)) << "scattered " << i;
        }
        RELEASE_RValue(&held);
    }
}

TEST_F(LongStrings, SeveralStringsInTurn)
{
    // More strings than are remembered, visited round-robin, with positions
    // reached by different functions.
    const std::vector<std::string> samples = Samples();
    std::vector<std::string> texts = samples;
    texts.push_back(samples[1] + "tail");
    texts.push_back("z" + samples[3]);
    std::vector<RValue> held;
    for (const std::string& t : texts) held.push_back(Str(t));
    const auto arg = [&](size_t s) {
        RValue copy = held[s];
        ADDREF_RValue(&copy, &held[s]);
        return copy;
    };
    for (int i = 1; i < 1200; i += 13)
        for (size_t s = 0; s < texts.size(); ++s) {
            const std::vector<size_t> starts = CharStarts(texts[s]);
            const std::string expected = CharAt(texts[s], starts, i);
            ASSERT_EQ(Text("string_char_at", {arg(s), Num(i)}), expected) << s << " " << i;
            const std::string copied = Text("string_copy", {arg(s), Num(i), Num(3)});
            ASSERT_EQ(copied.substr(0, expected.size()), expected) << s << " " << i;
            const double ord = Number("string_ord_at", {arg(s), Num(i)});
            ASSERT_EQ(ord == -1, size_t(i) > starts.size() + 1) << s << " " << i;
        }
    for (size_t s = 0; s < texts.size(); ++s) {
        size_t expectedLength = 0;
        for (unsigned char c : texts[s]) expectedLength += (c & 0xC0) != 0x80;
        EXPECT_EQ(Number("string_length", {arg(s)}), double(expectedLength)) << s;
        EXPECT_EQ(Number("string_byte_length", {arg(s)}), double(texts[s].size())) << s;
        EXPECT_EQ(Number("string_byte_at", {arg(s), Num(1e6)}), double((unsigned char)texts[s].back())) << s;
    }
    for (RValue& v : held) RELEASE_RValue(&v);
}

TEST_F(LongStrings, ANewStringWhereAFreedOneWasIsNotMistakenForIt)
{
    // string_ord_at makes no strings, so the next string's text and record
    // are likely to be made where the last ones were freed.
    for (int round = 0; round < 6; ++round) {
        // Same byte length every round, different character layout.
        std::string text;
        for (int i = 0; i < 600; ++i) text += (i + round) % 3 ? "ab" : "\xC3\xA9";
        const std::vector<size_t> starts = CharStarts(text);
        for (int index : {500, 300, 599}) {
            const char* p = text.c_str() + starts[size_t(index - 1)];
            const double expected = (unsigned char)*p < 0x80 ? *p : ((p[0] & 0x1F) << 6 | (p[1] & 0x3F));
            ASSERT_EQ(Number("string_ord_at", {Str(text), Num(index)}), expected) << "round " << round << " index " << index;
        }
    }
}

TEST_F(LongStrings, SearchesStartFromRememberedPositions)
{
    std::string text;
    for (int i = 0; i < 500; ++i) text += i % 50 == 49 ? "\xE2\x82\xAC" : "\xC3\xA9";
    RValue held = Str(text);
    const auto arg = [&] {
        RValue copy = held;
        ADDREF_RValue(&copy, &held);
        return copy;
    };
    // Every euro sign, found one after the other.
    std::vector<double> found;
    for (double at = 1; (at = Number("string_pos_ext", {Str("\xE2\x82\xAC"), arg(), Num(at)})) > 0; ++at)
        found.push_back(at);
    std::vector<double> expected;
    for (int i = 50; i <= 500; i += 50) expected.push_back(i);
    EXPECT_EQ(found, expected);
    EXPECT_EQ(Number("string_last_pos_ext", {Str("\xE2\x82\xAC"), arg(), Num(449)}), 400);
    EXPECT_EQ(Number("string_last_pos_ext", {Str("\xC3\xA9"), arg(), Num(450)}), 449);
    EXPECT_EQ(Text("string_delete", {arg(), Num(3), Num(497)}), "\xC3\xA9\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(Text("string_insert", {Str("|"), arg(), Num(500)}), text.substr(0, text.size() - 3) + "|\xE2\x82\xAC");
    RELEASE_RValue(&held);
}

} // namespace
