// Buffers against Python's own libraries: the bytes of every element type
// at several alignments against struct (and those bytes read back), zlib
// streams made by each side inflated by the other, and MD5 and SHA-1 of
// buffers and texts of many lengths against hashlib.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../lib/PythonOracle.h"
#include "core/MemoryManager.h"
#include "data/BufferTable.h"
#include "lib/EncodingFunctions.h"
#include "support/BuiltinCaller.h"
#include "vm/FunctionRegistrars.h"

namespace {

using testsupport::Int64;
using testsupport::Num;
using testsupport::Str;

// Two lower-case digits per byte, high half first, the same form Python's bytes.hex() prints, so
// the strings can be compared directly.
std::string Hex(const std::vector<uint8_t>& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

std::vector<uint8_t> FromHex(const std::string& text)
{
    std::vector<uint8_t> bytes;
    // Takes two digits at a time and ignores an odd one at the end. std::stoi throws if a pair
    // doesn't start with a hex digit.
    for (size_t i = 0; i + 1 < text.size(); i += 2) bytes.push_back(uint8_t(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Runs the buffer and text functions on one side and a Python program on the other, then compares
// the printed lines. The whole fixture is skipped where Python is missing.
class BufferPython : public ::testing::Test, protected testsupport::BuiltinCaller {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp at once. The test body is then left out, but TearDown
        // still runs, without the functions having been registered.
        if (!mathtest::PythonAvailable()) GTEST_SKIP() << "python3 is not available";
        InitBufferFunctions();
        // Needed for the md5_string and sha1_string functions in the digest test.
        AddEncodingFunctions();
    }
    void TearDown() override
    {
        FreeAllBuffers();
        // The table is freed after its buffers and then forgotten, so the next test allocates a
        // new one.
        MemoryManager::Free(g_Buffers);
        g_Buffers = nullptr;
        g_BufferCapacity = 0;
        FINALIZE_Code_Function();
    }

    RValue Create(int size, int format, int alignment)
    {
        RValue r = Call("buffer_create", {Num(size), Num(format), Num(alignment)});
        EXPECT_EQ(r.Kind(), VALUE_REF);
        return r;
    }
    // The used bytes of a buffer.
    std::vector<uint8_t> Used(const RValue& buffer)
    {
        IBuffer* b = GetIBuffer(int32_t(buffer.v64));
        // Only the used bytes, because a grow buffer may be larger than what was written to it.
        return b ? std::vector<uint8_t>(b->Data(), b->Data() + b->UsedSize()) : std::vector<uint8_t>{};
    }
    // A fixed buffer holding exactly the bytes.
    RValue Holding(const std::vector<uint8_t>& bytes, int alignment = 1)
    {
        RValue buffer = Create(int(bytes.size()), 0, alignment);
        IBuffer* b = GetIBuffer(int32_t(buffer.v64));
        // Copying straight into the memory leaves the cursor at 0, ready for reading from the
        // first byte. It also bypasses the count of used bytes, which therefore has to be set on
        // the next line.
        std::copy(bytes.begin(), bytes.end(), b->Data());
        b->SetUsedSize(uint32_t(bytes.size()));
        return buffer;
    }
    std::string Text(RValue r)
    {
        // A value that isn't text turns into a note of its kind, so a failed comparison shows what
        // came back. The text is copied before the value is released, and the caller must not use
        // its own copy afterwards.
        std::string text = r.Kind() == VALUE_STRING && r.pRefString && r.pRefString->m_thing ? r.pRefString->m_thing
                                                                                              : "<kind " + std::to_string(r.Kind()) + ">";
        RELEASE_RValue(&r);
        return text;
    }
};

// One element: its type, the value written, and the same value for Python's
// struct (format letter and literal; s for the two text types).
struct Element {
    int type;
    // Used by the number types. A non-null text takes precedence over it, and type 12 takes whole
    // instead.
    double number;
    const char* text;
    int64_t whole;
    // The letters z and t are not passed to struct: the pack function in the generated program
    // handles them, z adding a zero byte and t adding nothing.
    const char* format;
    const char* python;
};

// Small elements stand before larger ones, so the alignment matters. With alignment 4 the first
// byte sits at 0, the double at 4 to 11, the next byte at 12 and the 16-bit value at 16.
const Element kElements[] = {
    {1, 200, nullptr, 0, "B", "200"},
    {9, 0.1, nullptr, 0, "d", "0.1"},
    {2, -100, nullptr, 0, "b", "-100"},
    {3, 60000, nullptr, 0, "H", "60000"},
    {8, 0.1, nullptr, 0, "f", "0.1"},
    {4, -30000, nullptr, 0, "h", "-30000"},
    {11, 0, "hello", 0, "z", "b'hello'"},
    {5, 4000000000.0, nullptr, 0, "I", "4000000000"},
    {7, 0.3, nullptr, 0, "e", "0.3"},
    {6, -2000000000, nullptr, 0, "i", "-2000000000"},
    {12, 0, nullptr, (int64_t(1) << 40) + 5, "Q", "2**40 + 5"},
    {10, 1, nullptr, 0, "?", "True"},
    {7, -65504, nullptr, 0, "e", "-65504.0"},
    {12, 0, nullptr, int64_t(0x7123456789ABCDEFLL), "Q", "0x7123456789ABCDEF"},
    // Last: text without a terminator reads up to the end of the buffer.
    {13, 0, "odd", 0, "t", "b'odd'"},
};

RValue ValueOf(const Element& e)
{
    if (e.text) return Str(e.text);
    // Passed as a 64-bit integer because a double holds only 53 significant bits and would round
    // 0x7123456789ABCDEF.
    if (e.type == 12) return Int64(e.whole);
    return Num(e.number);
}

TEST_F(BufferPython, EveryTypeAtEachAlignmentLaysOutAsStructPacksItAndReadsBack)
{
    // The same list is written out in the Python program below. Both must keep the same order,
    // since line a of the output is taken for alignments[a].
    const int alignments[] = {1, 2, 4, 8, 256};
    // Python packs the elements in order, each (the texts too) after zero
    // padding up to a multiple of the alignment.
    std::string program = "import struct\nelements = [\n";
    for (const Element& e : kElements)
        program += "    ('" + std::string(e.format) + "', " + e.python + "),\n";
    // The '<' makes struct pack little-endian and without padding of its own, so all padding comes
    // from the loop that follows.
    program += R"(]
def pack(fmt, value):
    if fmt == 'z':
        return value + b'\0'
    if fmt == 't':
        return value
    return struct.pack('<' + fmt, value)
for alignment in )";
    program += "(1, 2, 4, 8, 256):\n";
    // Python's % takes the sign of the divisor, so -len(out) % alignment is the number of zeros
    // missing: 9 bytes at alignment 4 give 3, and 12 give 0.
    program += R"(    out = b''
    for fmt, value in elements:
        out += b'\0' * (-len(out) % alignment)
        out += pack(fmt, value)
    print(out.hex())
)";
    std::vector<std::string> lines;
    ASSERT_TRUE(mathtest::RunPython(program, &lines));
    ASSERT_EQ(lines.size(), std::size(alignments));

    for (size_t a = 0; a < std::size(alignments); ++a) {
        SCOPED_TRACE("alignment " + std::to_string(alignments[a]));
        // Written: a grow buffer from one byte.
        RValue grow = Create(1, 1, alignments[a]);
        // The cursor carries on from one write to the next, and a result of 0 means the element
        // was written.
        for (const Element& e : kElements) {
            RValue r = Call("buffer_write", {grow, Num(e.type), ValueOf(e)});
            EXPECT_EQ(r.val, 0.0) << "type " << e.type;
        }
        EXPECT_EQ(Hex(Used(grow)), lines[a]);

        // Read: Python's bytes in a fixed buffer of the same alignment.
        RValue fixed = Holding(FromHex(lines[a]), alignments[a]);
        // Reads in the order of writing, as each element's position depends on the ones before it
        // and their padding.
        for (const Element& e : kElements) {
            RValue r = Call("buffer_read", {fixed, Num(e.type)});
            if (e.text) {
                EXPECT_EQ(Text(r), e.text);
            } else if (e.type == 12) {
                EXPECT_EQ(r.Kind(), VALUE_INT64);
                // Compared as integers, so all 64 bits count.
                EXPECT_EQ(r.v64, e.whole);
            } else if (e.type == 8) {
                // 0.1 loses digits when stored as a 32-bit float, so the expected value is rounded
                // the same way before the comparison.
                EXPECT_EQ(r.val, double(float(e.number)));
            } else if (e.type == 7) {
                // The nearest half-precision value: 0.3 is 0x34CD.
                EXPECT_EQ(REAL_RValue_Ex(&r), e.number == 0.3 ? 0.30004882812500 : e.number);
            } else {
                EXPECT_EQ(REAL_RValue_Ex(&r), e.number) << "type " << e.type;
            }
        }
        // The text's read steps over the terminator it lacks.
        RValue tell = Call("buffer_tell", {fixed});
        // Two hex digits make one byte, so half the line's length is the buffer's size, and the
        // cursor ends one past it.
        EXPECT_EQ(size_t(tell.val), lines[a].size() / 2 + 1);
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(BufferPython, ZlibStreamsCrossBothWays)
{
    // Incompressible-looking bytes for the runtime to compress, and a long
    // repetition that inflates to far more than the growth step.
    std::vector<uint8_t> data;
    // A fixed seed gives the same bytes on each run, and the unsigned arithmetic wraps at 32 bits
    // by definition. Every third byte is a letter from 'a' to 'g', the others are the top byte of
    // the state.
    uint32_t state = 12345;
    for (int i = 0; i < 20000; ++i) {
        state = state * 1103515245u + 12345u;
        data.push_back(i % 3 ? uint8_t(state >> 24) : uint8_t('a' + i % 7));
    }
    RValue source = Holding(data);
    RValue compressed = Call("buffer_compress", {source, Num(0), Num(-1)});
    ASSERT_EQ(compressed.Kind(), VALUE_REF);
    // The used size marks the end of the stream, so no spare bytes are handed to Python.
    const std::vector<uint8_t> stream = Used(compressed);
    ASSERT_FALSE(stream.empty());

    // Python first inflates the runtime's stream, then compresses the same data at level 9 and a
    // repeated text at level 1 for the runtime to inflate.
    const std::string program = "import zlib\n"
                                "data = bytes.fromhex('" + Hex(data) + "')\n"
                                "stream = bytes.fromhex('" + Hex(stream) + "')\n"
                                "print('inflated' if zlib.decompress(stream) == data else 'differs')\n"
                                "print(zlib.compress(data, 9).hex())\n"
                                "print(zlib.compress(b'solvane ' * 40000, 1).hex())\n";
    std::vector<std::string> lines;
    ASSERT_TRUE(mathtest::RunPython(program, &lines));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "inflated");

    RValue fromPython = Holding(FromHex(lines[1]));
    RValue inflated = Call("buffer_decompress", {fromPython});
    ASSERT_EQ(inflated.Kind(), VALUE_REF);
    EXPECT_EQ(Used(inflated), data);

    RValue repeated = Holding(FromHex(lines[2]));
    RValue long_ = Call("buffer_decompress", {repeated});
    ASSERT_EQ(long_.Kind(), VALUE_REF);
    const std::vector<uint8_t> out = Used(long_);
    std::string expected;
    // 40000 times 8 characters make 320000 bytes, which must all come back from a much shorter
    // stream.
    for (int i = 0; i < 40000; ++i) expected += "solvane ";
    EXPECT_EQ(std::string(out.begin(), out.end()), expected);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(BufferPython, DigestsOfManyLengthsMatchHashlib)
{
    // Lengths around the 64-byte block and its padding boundary.
    const int lengths[] = {1, 3, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1000};
    // Must stay the same formula as data(n) in the program. The cast to uint8_t does what & 255
    // does there.
    auto byteAt = [](int i) { return uint8_t((i * 131 + 7) ^ (i >> 3)); };
    std::string program = "import hashlib\n"
                          "def data(n):\n"
                          "    return bytes(((i * 131 + 7) ^ (i >> 3)) & 255 for i in range(n))\n"
                          "for n in (";
    for (int n : lengths) program += std::to_string(n) + ", ";
    program += "):\n"
               "    print(hashlib.md5(data(n)).hexdigest(), hashlib.sha1(data(n)).hexdigest())\n"
               "texts = ['', 'a', 'h\\u00e9llo \\u20ac', 'x' * 64, '\\u00fc' * 40]\n"
               "for t in texts:\n"
               "    print(hashlib.md5(t.encode()).hexdigest(), hashlib.sha1(t.encode()).hexdigest(),\n"
               "          hashlib.md5(t.encode('utf-16-le')).hexdigest(), hashlib.sha1(t.encode('utf-16-le')).hexdigest())\n";
    std::vector<std::string> lines;
    ASSERT_TRUE(mathtest::RunPython(program, &lines));
    // One line per length, then one for each of the five texts.
    ASSERT_EQ(lines.size(), std::size(lengths) + 5);

    for (size_t k = 0; k < std::size(lengths); ++k) {
        std::vector<uint8_t> bytes;
        for (int i = 0; i < lengths[k]; ++i) bytes.push_back(byteAt(i));
        RValue buffer = Holding(bytes);
        const std::string md5 = Text(Call("buffer_md5", {buffer, Num(0), Num(-1)}));
        const std::string sha1 = Text(Call("buffer_sha1", {buffer, Num(0), Num(-1)}));
        EXPECT_EQ(md5 + " " + sha1, lines[k]) << lengths[k] << " bytes";
    }

    std::string u40;
    // These two bytes are one character in UTF-8. Forty of them take 80 bytes in UTF-8 and in
    // UTF-16 alike, more than one block.
    for (int i = 0; i < 40; ++i) u40 += "\xC3\xBC";
    // The same texts in the same order as in the Python program, here as UTF-8 bytes.
    const std::string all[] = {"", "a", "h\xC3\xA9llo \xE2\x82\xAC", std::string(64, 'x'), u40};
    for (size_t k = 0; k < std::size(all); ++k) {
        // Joined in the order Python prints: both digests of the UTF-8 bytes, then both of the
        // text as little-endian UTF-16.
        const std::string got = Text(Call("md5_string_utf8", {Str(all[k])})) + " " +
                                Text(Call("sha1_string_utf8", {Str(all[k])})) + " " +
                                Text(Call("md5_string_unicode", {Str(all[k])})) + " " +
                                Text(Call("sha1_string_unicode", {Str(all[k])}));
        // The lines for the texts follow those for the lengths, hence the offset.
        EXPECT_EQ(got, lines[std::size(lengths) + k]) << "text " << k;
    }
    EXPECT_TRUE(Errors().empty());
}

} // namespace
