// The measuring, searching and cutting string functions over ASCII and
// multi-byte text: 1-based character positions, the start rules of the
// _ext searches, out-of-range indices, and texts with invalid bytes.
#include <memory>
#include <string>
#include <vector>

#include "core/RefString.h"
#include "string_test_support.h"

namespace {

using namespace string_test;
using StringFunctions = StringCalls;

// From the third character on, byte positions run one ahead of character positions: the first 'l'
// is character 3 but byte 4. That is how the cases below tell character counting from byte
// counting.
const std::string kHello = "h\xC3\xA9llo";  // 'héllo': 5 characters, 6 bytes

TEST_F(StringFunctions, CharactersAndCodes)
{
    EXPECT_EQ(Text("chr", {Num(0x20AC)}), "\xE2\x82\xAC");
    // The fraction is cut, not rounded, so 65.9 is still 65.
    EXPECT_EQ(Text("chr", {Num(65.9)}), "A");
    // Code 0 is the byte that ends a string, so the text is empty.
    EXPECT_EQ(Text("chr", {Num(0)}), "");
    // A negative code is not refused. The four-byte form holds 21 bits, and -1 sets them all:
    // three in F7 and six in each BF.
    EXPECT_EQ(Text("chr", {Num(-1)}), "\xF7\xBF\xBF\xBF");
    // Only the low byte counts: 256 leaves 0 and so empty text, and 256 + 65 leaves 65, 'A'.
    EXPECT_EQ(Text("ansi_char", {Num(256)}), "");
    EXPECT_EQ(Text("ansi_char", {Num(256 + 65)}), "A");
    // The result is the raw byte C8, not the two-byte UTF-8 form of U+00C8 that chr builds.
    EXPECT_EQ(Text("ansi_char", {Num(200)}), "\xC8");
    EXPECT_EQ(Number("ord", {Str(kHello)}), 'h');
    // The whole first character is decoded, not just its first byte, and the "!" after it is
    // ignored.
    EXPECT_EQ(Number("ord", {Str("\xE2\x82\xAC!")}), 0x20AC);
    EXPECT_EQ(Number("ord", {Str("")}), 0);
    EXPECT_EQ(Number("ord", {Num(7)}), '7');  // numbers are read as their text
}

TEST_F(StringFunctions, Lengths)
{
    EXPECT_EQ(Number("string_length", {Str(kHello)}), 5);
    EXPECT_EQ(Number("string_byte_length", {Str(kHello)}), 6);
    EXPECT_EQ(Number("string_length", {Str("")}), 0);
    EXPECT_EQ(Number("string_length", {Num(-12.5)}), 6);  // "-12.50"
    // Continuation bytes never count, wherever they stand.
    EXPECT_EQ(Number("string_length", {Str("\x80\x80" "a\xBF")}), 1);
}

TEST_F(StringFunctions, SearchingForwardAndBackward)
{
    // Rows for functions without "_ext" still fill in start, but it is not passed to the call.
    struct Case {
        const char* function;
        std::string sub, text;
        double start;  // for the _ext forms
        double expected;
    };
    // Forward searches find the first match at or after start: in "banana" the 'a's stand at 2, 4
    // and 6, so start 3 gives 4. Backward searches find the last match at or before start, so 5
    // also gives 4. Positions are 1-based and 0 means not found. A start of 0 searches forward
    // from the beginning but finds nothing backwards, and a negative start finds nothing either
    // way.
    const std::vector<Case> cases = {
        {"string_pos", "", "abc", 0, 1},
        {"string_pos", "x", "", 0, 0},
        {"string_pos", "", "", 0, 1},
        {"string_pos", "lo", kHello, 0, 4},
        {"string_pos", "\xC3\xA9", kHello, 0, 2},
        {"string_pos", "\xA9", kHello, 0, 0},  // a match must begin a character
        {"string_pos", "abcd", "abc", 0, 0},
        {"string_pos_ext", "a", "banana", 3, 4},
        {"string_pos_ext", "a", "banana", 0, 2},
        {"string_pos_ext", "a", "banana", -1, 0},
        {"string_pos_ext", "a", "banana", 7, 0},
        {"string_pos_ext", "l", kHello, 4, 4},
        {"string_pos_ext", "", "abc", 10, 4},  // an empty substring: the start, clamped
        {"string_pos_ext", "", "abc", 0, 1},
        {"string_last_pos", "a", "banana", 0, 6},
        {"string_last_pos", "l", kHello, 0, 4},
        {"string_last_pos", "", "abc", 0, 3},
        {"string_last_pos", "", "", 0, 0},
        {"string_last_pos", "bananas", "banana", 0, 0},
        {"string_last_pos_ext", "a", "banana", 5, 4},
        {"string_last_pos_ext", "a", "banana", 0, 0},
        {"string_last_pos_ext", "b", "banana", 1, 1},
        {"string_last_pos_ext", "n", "banana", 100, 5},
        {"string_last_pos_ext", "a", "banana", -2, 0},
        {"string_last_pos_ext", "\xC3\xA9", kHello, 3, 2},
        {"string_last_pos_ext", "", "abc", 100, 4},
        {"string_count", "aa", "aaaa", 0, 3},  // occurrences overlap
        {"string_count", "", kHello, 0, 5},
        {"string_count", "l", kHello, 0, 2},
        {"string_count", "\xA9", kHello, 0, 0},
        {"string_count", "x", "", 0, 0},
    };
    for (const Case& c : cases) {
        // The start argument follows from the function's name, so a new row needs no extra flag.
        const bool ext = std::string(c.function).find("_ext") != std::string::npos;
        std::vector<RValue> args = {Str(c.sub), Str(c.text)};
        if (ext) args.push_back(Num(c.start));
        // All rows share this line, so the message spells out the call to show which one failed.
        EXPECT_EQ(Number(c.function, args), c.expected) << c.function << "('" << c.sub << "', '" << c.text << "', " << c.start << ")";
    }
}

TEST_F(StringFunctions, CuttingByCharacterPosition)
{
    struct Case {
        const char* function;
        std::string text;
        double index, count;
        std::string expected;
    };
    // Index 0 acts as 1 and a count past the end is clipped. string_delete also takes a negative
    // index from the end and a negative count backwards, including the indexed character: index 3
    // with count -2 removes "c" and "b" from "abcdef". Index -2 with count -10 starts at "e" and
    // stops at the beginning, which leaves "f".
    const std::vector<Case> cases = {
        {"string_copy", "hello", 0, 2, "he"},
        {"string_copy", "hello", 4, 10, "lo"},
        {"string_copy", "hello", 7, 1, ""},
        {"string_copy", "hello", 6, 1, ""},
        {"string_copy", "hello", 2, 0, ""},
        {"string_copy", "hello", 2, -3, ""},
        {"string_copy", kHello, 2, 2, "\xC3\xA9l"},
        {"string_char_at", "abc", 0, 0, "a"},
        {"string_char_at", "abc", 4, 0, ""},
        {"string_char_at", "abc", 99, 0, ""},
        {"string_char_at", kHello, 2, 0, "\xC3\xA9"},
        {"string_char_at", kHello, 3, 0, "l"},
        {"string_char_at", "", 1, 0, ""},
        {"string_delete", "abcdef", 3, -2, "adef"},
        {"string_delete", "abcdef", -1, 1, "abcde"},
        {"string_delete", "abcdef", -2, -10, "f"},
        {"string_delete", "abcdef", 2, 100, "a"},
        {"string_delete", "abc", 0, 1, "bc"},
        {"string_delete", "abc", 2, 0, "abc"},
        {"string_delete", kHello, 2, 1, "hllo"},
        {"string_delete", kHello, -4, -1, "hllo"},
    };
    for (const Case& c : cases) {
        std::vector<RValue> args = {Str(c.text), Num(c.index)};
        // string_char_at takes just the text and the index, so the count in its rows is unused.
        if (std::string(c.function) != "string_char_at") args.push_back(Num(c.count));
        EXPECT_EQ(Text(c.function, args), c.expected) << c.function << "('" << c.text << "', " << c.index << ", " << c.count << ")";
    }
    // The insert position is limited to the text: 10 appends and -3 puts the new text in front.
    EXPECT_EQ(Text("string_insert", {Str("X"), Str("abc"), Num(10)}), "abcX");
    EXPECT_EQ(Text("string_insert", {Str("X"), Str("abc"), Num(-3)}), "Xabc");
    // Position 3 is a character position. The new text goes in after both bytes of é, at byte
    // offset 3.
    EXPECT_EQ(Text("string_insert", {Str("\xE2\x82\xAC"), Str(kHello), Num(3)}), "h\xC3\xA9\xE2\x82\xACllo");
    // Covers the whole table too: none of its out-of-range copies, clipped deletes or limited
    // inserts prints a warning.
    EXPECT_TRUE(TakeLines().empty());
}

TEST_F(StringFunctions, CodesAndBytesAtPositions)
{
    // A position below 1 reads the first character. Past the end there are two answers: 0 on the
    // terminating zero, one after the last character, and -1 further on. In an empty text position
    // 1 is already the zero.
    EXPECT_EQ(Number("string_ord_at", {Str("abc"), Num(4)}), 0);   // the terminating zero
    EXPECT_EQ(Number("string_ord_at", {Str("abc"), Num(5)}), -1);  // beyond it
    EXPECT_EQ(Number("string_ord_at", {Str("abc"), Num(-7)}), 'a');
    EXPECT_EQ(Number("string_ord_at", {Str(kHello), Num(2)}), 0xE9);
    EXPECT_EQ(Number("string_ord_at", {Str(""), Num(1)}), 0);
    // Byte 2 is the first byte of é, while string_ord_at above gives the whole character, 0xE9,
    // for the same position.
    EXPECT_EQ(Number("string_byte_at", {Str(kHello), Num(2)}), 0xC3);
    EXPECT_EQ(Number("string_byte_at", {Str(kHello), Num(0)}), 'h');
    // Positions outside the text move to the nearest byte, so 99 reads the last 'o' and not the
    // terminating zero.
    EXPECT_EQ(Number("string_byte_at", {Str(kHello), Num(99)}), 'o');
    EXPECT_EQ(Number("string_byte_at", {Str(""), Num(1)}), 0);
    EXPECT_EQ(Text("string_set_byte_at", {Str("abc"), Num(1), Num(65)}), "Abc");
    // Only the low byte of the value is stored, so 0x100 + 'z' writes 'z'.
    EXPECT_EQ(Text("string_set_byte_at", {Str("abc"), Num(3), Num(0x100 + 'z')}), "abz");
    // A zero byte ends the text where it is written, so "b" and everything after it are gone.
    EXPECT_EQ(Text("string_set_byte_at", {Str("abc"), Num(2), Num(0)}), "a");
}

TEST_F(StringFunctions, RepeatReplaceAndAffixes)
{
    EXPECT_EQ(Text("string_repeat", {Str("ab"), Num(3)}), "ababab");
    EXPECT_EQ(Text("string_repeat", {Str(kHello), Num(2)}), kHello + kHello);
    EXPECT_EQ(Text("string_repeat", {Str("ab"), Num(0)}), "");
    EXPECT_EQ(Text("string_repeat", {Str("ab"), Num(-4)}), "");
    // string_replace changes the first match only.
    EXPECT_EQ(Text("string_replace", {Str("aaaa"), Str("aa"), Str("b")}), "baa");
    // Matches do not overlap here: after one the search goes on behind it, so "aaaa" holds two.
    // string_count finds three in the same text.
    EXPECT_EQ(Text("string_replace_all", {Str("aaaa"), Str("aa"), Str("b")}), "bb");
    // An empty search text matches nowhere and leaves the text unchanged.
    EXPECT_EQ(Text("string_replace_all", {Str("abc"), Str(""), Str("x")}), "abc");
    EXPECT_EQ(Text("string_replace_all", {Str(kHello), Str("l"), Str("\xE2\x82\xAC")}),
              "h\xC3\xA9\xE2\x82\xAC\xE2\x82\xAC" "o");
    // A9 is the second byte of é, so it is not a match and the character stays whole.
    EXPECT_EQ(Text("string_replace_all", {Str(kHello), Str("\xA9"), Str("x")}), kHello);
    // Growing past the first 256 bytes of the output.
    std::string doubled;
    for (int i = 0; i < 300; ++i) doubled += "<>";
    // 300 replacements of one byte by two give 600 bytes.
    EXPECT_EQ(Text("string_replace_all", {Str(std::string(300, 'a')), Str("a"), Str("<>")}), doubled);
    // The prefix ends in the middle of é and still matches, so the comparison goes by bytes,
    // unlike the searches above.
    RValue yes = Call("string_starts_with", {Str(kHello), Str("h\xC3")});
    EXPECT_EQ(yes.Kind(), VALUE_BOOL);
    // A bool keeps its value in val as 1.0 or 0.0, which is why the loop below can test val != 0.
    EXPECT_EQ(yes.val, 1.0);
    struct Affix {
        const char* function;
        std::string text, affix;
        bool expected;
    };
    for (const Affix& a : std::vector<Affix>{{"string_starts_with", "abc", "", true},
                                             {"string_starts_with", "abc", "abcd", false},
                                             {"string_starts_with", "abc", "b", false},
                                             {"string_ends_with", kHello, "lo", true},
                                             {"string_ends_with", "abc", "", true},
                                             {"string_ends_with", "bc", "abc", false},
                                             {"string_ends_with", "abc", "ab", false}}) {
        // An empty affix matches any text, and an affix longer than the text never does.
        RValue r = Call(a.function, {Str(a.text), Str(a.affix)});
        EXPECT_EQ(r.val != 0, a.expected) << a.function << " " << a.text << " " << a.affix;
    }
}

TEST_F(StringFunctions, ErrorsAndWarnings)
{
    // Index 4 is one past the last character of "abc". string_delete warns and returns the text
    // unchanged, where string_insert would move the position to the end.
    EXPECT_EQ(Text("string_delete", {Str("abc"), Num(4), Num(1)}), "abc");
    EXPECT_EQ(TakeLines(), std::vector<std::string>{
                               "Warning! - <unknown>(0) : string_delete :: index is not within the string bounds.\n\n"});
    EXPECT_EQ(Text("string_delete", {Str("abc"), Num(-4), Num(1)}), "abc");
    EXPECT_EQ(Text("string_delete", {Str(""), Num(1), Num(1)}), "");
    // TakeLines hands over the lines collected so far and clears them, so this counts just the two
    // calls since the last check: index -4 in three characters, and index 1 in an empty text.
    EXPECT_EQ(TakeLines().size(), 2u);

    // Writing does not move the position as string_byte_at does when reading: both 4 and 0 are
    // errors for a three-byte text.
    RValue r = Call("string_set_byte_at", {Str("abc"), Num(4), Num(65)});
    EXPECT_EQ(r.Kind(), VALUE_UNDEFINED);
    r = Call("string_set_byte_at", {Str("abc"), Num(0), Num(65)});
    EXPECT_EQ(TakeErrors(), (std::vector<std::string>{"string_set_byte_at : index beyond end of string",
                                                      "string_set_byte_at : index beyond end of string"}));

    // Values without a text form are the reader's error; missing arguments
    // are never read.
    RValue null = Undefined();
    // Changing only the kind of an undefined value is enough to make a null.
    null.kind = VALUE_NULL;
    Call("string_length", {null});
    r = Call("string_copy", {Str("abc"), Num(1)});
    EXPECT_EQ(r.Kind(), VALUE_UNDEFINED);
    // This type message counts arguments from 1, while the string_ext and string_split_ext
    // messages count from 0.
    EXPECT_EQ(TakeErrors(), (std::vector<std::string>{
                                "string_length argument 1 incorrect type (null) expecting a String (QXGS)",
                                "string_copy :: takes 3 arguments"}));
}

// Texts that end inside a character, or hold bytes no character begins
// with, are stepped over by the first-byte rule and never read past their
// end (the text lives in a heap block of exactly its size).
TEST_F(StringFunctions, InvalidBytesStayInsideTheText)
{
    // Owns the bytes for as long as the test runs, so value() can build a new string value from
    // the same block for each call.
    struct Held {
        std::unique_ptr<char[]> bytes;
        RValue value() const
        {
            RValue v;
            v.pRefString = RefString_CreateConst(bytes.get());
            v.flags = 0;
            v.kind = VALUE_STRING;
            return v;
        }
    };
    auto hold = [](const std::string& s) {
        // The one extra byte is for the terminating zero. With no spare room behind it, a read
        // past the end leaves the allocation, where a memory checker can notice it; the buffer of
        // a std::string may be larger than its text and hide this.
        Held h{std::make_unique<char[]>(s.size() + 1)};
        memcpy(h.bytes.get(), s.c_str(), s.size() + 1);
        return h;
    };
    const Held cut = hold("a\xE2\x82");        // ends inside a 3-byte character
    // The literal is broken after \xBF because "bc" are hex digits and would be taken into the
    // escape.
    const Held lone = hold("\xBF" "bc\xF0");   // 0xBF leads 3 bytes; 0xF0 is cut short
    EXPECT_EQ(Number("string_length", {cut.value()}), 2);
    EXPECT_EQ(Text("string_char_at", {cut.value(), Num(2)}), "\xE2\x82");
    EXPECT_EQ(Text("string_char_at", {cut.value(), Num(3)}), "");
    // E2 gives the bits 2 << 12 and 82 gives 2 << 6. The missing third byte adds nothing, so the
    // code is 0x2080.
    EXPECT_EQ(Number("string_ord_at", {cut.value(), Num(2)}), 2 << 12 | 2 << 6);
    // The cut character takes position 2, so 3 is the terminating zero and 4 lies beyond it, as in
    // a well-formed text.
    EXPECT_EQ(Number("string_ord_at", {cut.value(), Num(3)}), 0);
    EXPECT_EQ(Number("string_ord_at", {cut.value(), Num(4)}), -1);
    EXPECT_EQ(Text("string_copy", {cut.value(), Num(2), Num(5)}), "\xE2\x82");
    EXPECT_EQ(Text("string_delete", {cut.value(), Num(2), Num(1)}), "a");
    // Position 3 is the end, so the new text goes behind the cut character and does not split its
    // two bytes.
    EXPECT_EQ(Text("string_insert", {Str("X"), cut.value(), Num(3)}), "a\xE2\x82X");
    // 82 belongs to the character that E2 began, so it is no match.
    EXPECT_EQ(Number("string_pos", {Str("\x82"), cut.value()}), 0);
    EXPECT_EQ(Number("string_last_pos_ext", {Str("a"), cut.value(), Num(9)}), 1);
    EXPECT_EQ(Number("string_count", {Str(""), lone.value()}), 2);  // "\xBF" "bc" is one character
    // The first character takes in BF, "b" and "c", so the second is F0 alone, although that byte
    // announces more bytes than are left.
    EXPECT_EQ(Text("string_char_at", {lone.value(), Num(2)}), "\xF0");
    EXPECT_EQ(Number("string_pos", {Str("\xF0"), lone.value()}), 2);
    // Backwards, characters begin wherever a byte is not a continuation byte.
    EXPECT_EQ(Number("string_last_pos", {Str("c"), lone.value()}), 2);
    EXPECT_EQ(Text("string_replace_all", {lone.value(), Str("\xF0"), Str("!")}), "\xBF" "bc!");
    // The bytes of the cut character are copied unchanged while the "a" before it is still mapped.
    EXPECT_EQ(Text("string_upper", {cut.value()}), "A\xE2\x82");
    // U+00BF is no letter, so its character goes, and the "b" and "c" inside it go too. U+00F0 is
    // a letter, so the F0 stays.
    EXPECT_EQ(Text("string_letters", {lone.value()}), "\xF0");  // judged by U+00BF and U+00F0
    // The text has four bytes, so position 9 moves back to the last one.
    EXPECT_EQ(Number("string_byte_at", {lone.value(), Num(9)}), 0xF0);
}

} // namespace
