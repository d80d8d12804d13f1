#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/MemoryManager.h"
#include "core/Stream.h"

namespace {

// Text results are memory-manager blocks; "<null>" marks a null result.
std::string Take(char* text)
{
    if (!text) return "<null>";
    std::string s(text);
    MemoryManager::Free(text);
    return s;
}

std::string Hex(const CStream& s)
{
    char* text = nullptr;
    s.ConvertToString(&text);
    return Take(text);
}

std::string ReadText(CStream& s)
{
    char* text = nullptr;
    s.ReadString(&text);
    return Take(text);
}

struct RoundTrip {
    const char* name;
    std::function<void(CStream&)> write;
    const char* hex;
    std::function<void(CStream&)> readBack; // asserts what comes back
};

TEST(Stream, WritesAndReadsEachKind)
{
    const RoundTrip cases[] = {
        {"integer", [](CStream& s) { s.WriteInteger(603); }, "5B020000",
         [](CStream& s) { EXPECT_EQ(s.ReadInteger(), 603); }},
        {"negative integer", [](CStream& s) { s.WriteInteger(-2); }, "FEFFFFFF",
         [](CStream& s) { EXPECT_EQ(s.ReadInteger(), -2); }},
        {"integer64", [](CStream& s) { s.WriteInteger64(INT64_MIN + 5); }, "0500000000000080",
         [](CStream& s) { EXPECT_EQ(s.ReadInteger64(), INT64_MIN + 5); }},
        {"real", [](CStream& s) { s.WriteReal(-1.5); }, "000000000000F8BF",
         [](CStream& s) { EXPECT_EQ(s.ReadReal(), -1.5); }},
        {"string", [](CStream& s) { s.WriteString("hi"); }, "020000006869",
         [](CStream& s) { EXPECT_EQ(ReadText(s), "hi"); }},
        {"empty string", [](CStream& s) { s.WriteString(""); }, "00000000",
         [](CStream& s) { EXPECT_EQ(ReadText(s), "<null>"); }},
        {"null string", [](CStream& s) { s.WriteString(nullptr); }, "00000000",
         [](CStream& s) { EXPECT_EQ(ReadText(s), "<null>"); }},
        {"mixed", [](CStream& s) { s.WriteInteger(1); s.WriteString("ab"); s.WriteReal(2.0); },
         "010000000200000061620000000000000040",
         [](CStream& s) {
             EXPECT_EQ(s.ReadInteger(), 1);
             EXPECT_EQ(ReadText(s), "ab");
             EXPECT_EQ(s.ReadReal(), 2.0);
         }},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.name);
        CStream s(0);
        c.write(s);
        EXPECT_EQ(Hex(s), c.hex);
        int64_t end = s.GetPosition();
        s.Seek(0, 0);
        c.readBack(s);
        EXPECT_EQ(s.GetPosition(), end);

        // The text form carries the same bytes back.
        CStream copy(0);
        copy.ConvertFromString(c.hex);
        EXPECT_EQ(copy.GetSize(), end);
        c.readBack(copy);
    }
}

TEST(Stream, GrowsByDoublingWithZeroedTail)
{
    CStream s(0);
    std::vector<int> sizes;
    for (int i = 0; i < 3; ++i) {
        s.WriteInteger(i + 1);
        sizes.push_back(s.GetSize());
    }
    EXPECT_EQ(sizes, (std::vector<int>{4, 8, 16}));
    EXPECT_EQ(s.GetPosition(), 12);
    EXPECT_EQ(Hex(s).size(), 24u);
    s.Seek(12, 0);
    EXPECT_EQ(s.ReadInteger(), 0); // grown bytes are zero

    // Writing after a seek past the end zero-fills the gap.
    CStream gap(0);
    gap.Seek(3, 0);
    gap.WriteInteger(-1);
    EXPECT_EQ(Hex(gap), "000000FFFFFFFF");
}

TEST(Stream, ReadsAtOrPastTheEndGiveNothingAndStay)
{
    // Five bytes: one whole integer, then one stray byte.
    CStream s(0);
    s.ConvertFromString("0700000009");
    EXPECT_EQ(s.ReadInteger(), 7);
    EXPECT_EQ(s.ReadInteger(), 0); // 1 byte left of 4: not half-read
    EXPECT_EQ(s.ReadInteger64(), 0);
    EXPECT_EQ(s.ReadReal(), 0.0);
    EXPECT_EQ(s.GetPosition(), 4);
    uint8_t bytes[8] = {};
    EXPECT_EQ(s.ReadBuffer(bytes, 8), 1);
    EXPECT_EQ(bytes[0], 9);
    EXPECT_EQ(s.ReadBuffer(bytes, 8), 0);
    EXPECT_EQ(s.ReadInteger(), 0);
    EXPECT_EQ(s.GetPosition(), 5);
    EXPECT_EQ(ReadText(s), ""); // nothing left: an empty string

    // A position sought far past the end reads nothing and converts only
    // the bytes that exist.
    s.Seek(1000, 0);
    EXPECT_EQ(s.ReadInteger(), 0);
    EXPECT_EQ(s.ReadBuffer(bytes, 8), 0);
    EXPECT_EQ(Hex(s), "0700000009");
}

TEST(Stream, StringsCutByTheEnd)
{
    struct Case {
        const char* hex;
        const char* text;
    };
    const Case cases[] = {
        {"05000000616263", "abc"},          // claims 5, 3 present
        {"FFFFFFFF6162", "ab"},             // a length with the top bit set
        {"FFFFFF7F", ""},                   // claims 2 GB, none present
        {"0100", ""},                       // the length word itself cut: reads as 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        CStream s(0);
        s.ConvertFromString(c.hex);
        EXPECT_EQ(ReadText(s), c.text);
        EXPECT_EQ(s.GetPosition(), s.GetSize());
    }
}

TEST(Stream, SeeksStayInRange)
{
    struct Case {
        int offset;
        short origin;
        int64_t position;
    };
    const Case cases[] = {
        {3, 0, 3},   {-4, 2, 4},  {2, 1, 7},  {-100, 0, 0}, {-100, 1, 0},
        {-100, 2, 0}, {5, 9, 5},  {20, 2, 28}, {INT32_MAX, 2, CStream::kMaxSize},
    };
    CStream s(8);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << " from " << c.origin);
        s.Seek(5, 0);
        EXPECT_EQ(s.Seek(c.offset, c.origin), c.position);
        EXPECT_EQ(s.GetSize(), 8);
    }
}

TEST(Stream, RefusedWritesKeepTheBytes)
{
    CStream s(0);
    s.WriteInteger(42);
    EXPECT_EQ(s.Write(nullptr, 4), 0);
    EXPECT_EQ(s.Write("ab", 0), 0);
    EXPECT_EQ(s.Write("ab", -7), 0);
    // A write that would take the stream past its largest size is dropped
    // without losing what is there.
    s.Seek(int(CStream::kMaxSize - 2), 0);
    EXPECT_EQ(s.Write("abcd", 4), 0);
    s.WriteInteger64(1);
    EXPECT_EQ(s.GetSize(), 4);
    s.Seek(0, 0);
    EXPECT_EQ(s.ReadInteger(), 42);
    EXPECT_EQ(s.Write("abcd", 4), 4); // within range it still writes
}

TEST(Stream, TextFormStopsAtTheFirstBadPair)
{
    struct Case {
        const char* text;
        const char* hex;
    };
    const Case cases[] = {
        {"0aFfzz12", "0AFF"}, {"ABC", "AB"}, {"zz", "<null>"}, {"a", "<null>"}, {"0G11", "<null>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CStream s(0);
        s.WriteInteger(-1);
        s.ConvertFromString(c.text);
        EXPECT_EQ(s.GetPosition(), 0);
        s.Seek(0, 2);
        EXPECT_EQ(Hex(s), c.hex);
    }
    CStream kept(0);
    kept.WriteInteger(1);
    kept.ConvertFromString("");
    EXPECT_EQ(Hex(kept), "01000000");
}

TEST(Stream, CopyFromTakesNoMoreThanTheSourceHas)
{
    CStream source(0);
    source.ConvertFromString("0102030405");
    source.Seek(1, 0);

    CStream copy(0);
    EXPECT_EQ(copy.CopyFrom(&source, 2, false), 2);
    EXPECT_EQ(copy.CopyFrom(&source, 100, false), 2); // only what is left
    EXPECT_EQ(copy.CopyFrom(&source, -3, false), 0);
    EXPECT_EQ(Hex(copy), "02030405");

    CStream whole(0);
    EXPECT_EQ(whole.CopyFrom(&source, 0, false), 5);
    EXPECT_EQ(source.GetPosition(), 5);
    EXPECT_EQ(Hex(whole), "0102030405");

    // A view claims no more bytes than the source holds, and never grows.
    source.Seek(3, 0);
    CStream view(4); // its own buffer goes when it becomes a view
    EXPECT_EQ(view.CopyFrom(&source, 1000, true), 2);
    EXPECT_TRUE(view.IsBorrowed());
    EXPECT_EQ(view.GetSize(), 2);
    EXPECT_EQ(source.GetPosition(), 5);
    EXPECT_EQ(Hex(view), "0405");
    EXPECT_EQ(view.Write("x", 1), 0);
    view.Seek(0, 0);
    uint8_t bytes[8] = {};
    EXPECT_EQ(view.ReadBuffer(bytes, 8), 2);
    // Text read into a view gives it a buffer of its own.
    view.ConvertFromString("AA");
    EXPECT_FALSE(view.IsBorrowed());
    source.Seek(5, 0);
    EXPECT_EQ(Hex(source), "0102030405");
}

std::string Deflate(const std::string& text)
{
    uLongf size = compressBound(uLong(text.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()), uLong(text.size()));
    out.resize(size);
    return out;
}

TEST(Stream, CompressedBlocks)
{
    std::string text(100000, 'a'); // several output windows
    for (size_t i = 0; i < text.size(); i += 7) text[i] = char('b' + i % 20);
    const std::string packed = Deflate(text);

    struct Case {
        const char* name;
        int32_t length; // the length word written before the bytes
        size_t bytes;   // how many packed bytes follow it
        bool inflates;
    };
    const Case cases[] = {
        {"whole", int32_t(packed.size()), packed.size(), true},
        {"cut short", int32_t(packed.size() / 2), packed.size() / 2, false},
        {"length past the end", int32_t(packed.size() + 1000), packed.size() / 2, false},
        {"zero length", 0, packed.size(), false},
        {"negative length", -5, packed.size(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CStream s(0);
        s.WriteInteger(c.length);
        s.Write(packed.data(), int(c.bytes));
        s.WriteInteger(77);
        s.Seek(0, 0);
        std::unique_ptr<CStream> out(s.ReadCompressedStream());
        ASSERT_EQ(out != nullptr, c.inflates);
        if (!out) continue;
        EXPECT_EQ(out->GetPosition(), 0);
        std::string got(text.size(), '\0');
        EXPECT_EQ(out->ReadBuffer(got.data(), int(got.size())), int(text.size()));
        EXPECT_EQ(got, text);
        EXPECT_EQ(s.ReadInteger(), 77); // the block is passed over
    }
}

} // namespace
