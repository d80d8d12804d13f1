// The buffer object: typed writes and reads at every edge of the four
// formats, the 16-bit float conversion, seeks, resizes, range copies and
// fills, and the whole-buffer digests, encodings and compression.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/Console.h"
#include "core/HalfFloat.h"
#include "core/MemoryManager.h"
#include "core/RefString.h"
#include "data/Buffer.h"
#include "data/BufferTable.h"
#include "support/BuiltinCaller.h"

namespace {

using testsupport::Num;
using testsupport::Str;

// Sends a plain number through the typed write and hands back the buffer's own code: 0 when it was
// written, a negative code when it was refused. A number owns no text, so nothing is released
// here.
int Write(IBuffer& b, int type, double value)
{
    RValue v = Num(value);
    return b.Write(type, &v);
}

// Copies the whole size, not just the used part, so bytes that were never written show up in the
// comparisons as well.
std::vector<uint8_t> Bytes(const IBuffer& b) { return {b.Data(), b.Data() + b.Size()}; }

// The value a read gives, as "code kind value".
std::string ReadText(IBuffer& b, int type)
{
    RValue r = testsupport::Undef();
    const int code = b.Read(type, &r);
    std::string text = std::to_string(code) + " ";
    switch (r.Kind()) {
    case VALUE_REAL: text += "real " + std::to_string(r.val); break;
    case VALUE_INT32: text += "int32 " + std::to_string(r.v32); break;
    case VALUE_INT64: text += "int64 " + std::to_string(r.v64); break;
    case VALUE_STRING: text += std::string("string ") + r.pRefString->m_thing; break;
    default: text += "kind " + std::to_string(r.Kind()); break;
    }
    // The value is released only after its characters were copied into text, because the read may
    // have put a reference-counted string in it.
    RELEASE_RValue(&r);
    return text;
}

// Consumes the value: the text is copied out, then the value is released, so a caller can reuse
// the variable but must not expect the text in it any more. A wrong kind comes back as a marker,
// which fails the comparison instead of reading a string that is not there.
std::string Text(RValue& r)
{
    std::string text = r.Kind() == VALUE_STRING ? r.pRefString->m_thing : "<kind " + std::to_string(r.Kind()) + ">";
    RELEASE_RValue(&r);
    return text;
}

TEST(BufferObject, AlignmentIsRoundedFromItsLowNineBits)
{
    // Only the value modulo 512 counts, rounded up to a power of two, and 0 becomes 1. So 512 and
    // 1024 both leave 0 and give 1, while 600 leaves 88 and gives 128.
    const int32_t cases[][2] = {{0, 1}, {1, 1}, {3, 4}, {5, 8}, {17, 32}, {300, 512}, {512, 1}, {1024, 1}, {600, 128}};
    for (const auto& c : cases) EXPECT_EQ(Buffer_Standard(4, eBuffer_Format_Fixed, c[0]).Alignment(), uint32_t(c[1])) << c[0];
}

TEST(BufferObject, EveryTypeRoundTripsAndReadsBackAsItsKind)
{
    struct Case {
        int type;
        double value;
        const char* read;
    };
    // Out-of-range numbers wrap to the width: 300 in a U8 is 300 - 256 = 44, and -1 in a U16 is
    // 65535. U32 reads as int64 because its upper half does not fit an int32. Bool 0.7 gives 1, so
    // it is not cut to an integer first.
    const Case cases[] = {
        {eBuffer_U8, 300, "0 int32 44"},         {eBuffer_S8, -2, "0 int32 -2"},
        {eBuffer_U16, -1, "0 int32 65535"},          {eBuffer_U16, 65535, "0 int32 65535"},
        {eBuffer_S16, -1, "0 int32 -1"},         {eBuffer_U32, 4294967295.0, "0 int64 4294967295"},
        {eBuffer_S32, -5, "0 int32 -5"},         {eBuffer_F16, 1.5, "0 real 1.500000"},
        {eBuffer_F32, 0.25, "0 real 0.250000"},  {eBuffer_F64, -1e300, "0 real -"},
        {eBuffer_Bool, 0.7, "0 int32 1"},        {eBuffer_U64, 1099511627776.0, "0 int64 1099511627776"},
    };
    for (const Case& c : cases) {
        Buffer_Standard b(0, eBuffer_Format_Grow, 1);
        ASSERT_EQ(Write(b, c.type, c.value), 0) << c.type;
        EXPECT_EQ(b.Position(), uint32_t(IBuffer::SizeOf(c.type))) << c.type;
        b.Seek(eBuffer_Start, 0);
        // Just the listed prefix is compared. That lets the F64 case check the sign alone, since
        // -1e300 prints as some three hundred digits.
        EXPECT_EQ(ReadText(b, c.type).substr(0, strlen(c.read)), c.read) << c.type;
    }
    Buffer_Standard b(2, eBuffer_Format_Fixed, 1);
    Write(b, eBuffer_S16, -1);
    EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{0xFF, 0xFF}));

    Buffer_Standard t(0, eBuffer_Format_Grow, 1);
    RValue s = Str("ab");
    EXPECT_EQ(t.Write(eBuffer_String, &s), 0);
    EXPECT_EQ(t.Write(eBuffer_Text, &s), 0);
    RELEASE_RValue(&s);
    // The string write stores "ab" and a closing zero, three bytes; the text write stores the two
    // characters alone, so 3 + 2 = 5. Reading back, the string ends at 3 and the text at 5, and
    // the extra byte gives 6.
    EXPECT_EQ(t.UsedSize(), 5u);
    t.Seek(eBuffer_Start, 0);
    EXPECT_EQ(ReadText(t, eBuffer_String), "0 string ab");
    EXPECT_EQ(ReadText(t, eBuffer_Text), "0 string ab");
    EXPECT_EQ(t.Position(), 6u) << "a text read skips one byte past the text";
}

TEST(BufferObject, TextsReadBackAsRecordsHoldingTheirCharactersInOneBlock)
{
    Buffer_Standard b(0, eBuffer_Format_Grow, 8);
    for (const char* text : {"first", "", "third"}) {
        RValue v = Str(text);
        ASSERT_EQ(b.Write(eBuffer_String, &v), 0) << text;
        RELEASE_RValue(&v);
    }
    b.Seek(eBuffer_Start, 0);
    // One result value reused for every read, as a script's would be; the
    // copies taken of it live on past the reads that replace it.
    RValue r = testsupport::Undef();
    std::vector<RValue> copies;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(b.Read(eBuffer_String, &r), 0) << i;
        ASSERT_EQ(r.Kind(), uint32_t(VALUE_STRING)) << i;
        EXPECT_TRUE(RefString_TextInBlock(r.pRefString)) << i;
        copies.push_back(testsupport::Undef());
        // The slot is made a valid undefined value before the assignment, so the copy takes its
        // own hold on the string while r goes on to the next read.
        ASSIGN_RValue(&copies.back(), &r);
    }
    RValue peeked = testsupport::Undef();
    // With alignment 8, "first" and its zero fill bytes 0 to 5 and the empty string starts at 8.
    // Packed without gaps, byte 8 would lie inside "third" and the peek would give "hird".
    b.Peek(8, eBuffer_Text, &peeked);
    EXPECT_EQ(Text(peeked), "");
    // The reading value goes first, so the copies must hold up without it when they are checked
    // below.
    RELEASE_RValue(&r);
    const char* expected[] = {"first", "", "third"};
    for (int i = 0; i < 3; ++i) {
        // The length has to be compared before Text, which releases the copy.
        EXPECT_EQ(RefString_Length(copies[size_t(i)].pRefString), strlen(expected[i])) << i;
        EXPECT_EQ(Text(copies[size_t(i)]), expected[i]) << i;
    }
}

TEST(BufferObject, HalfFloatsRoundAsTheRuntimeDoes)
{
    struct Case {
        float value;
        uint16_t bits;
    };
    // 65504 is the largest finite half. The next step would be 65536, so the midpoint 65520
    // already becomes infinity while 65519 still rounds down. Values below half the smallest
    // subnormal become zero but keep their sign, hence 0x8000 for -1e-8. The tie 1 + 2^-11 would
    // be 0x3C00 if ties went to even.
    const Case cases[] = {
        {65504.0f, 0x7BFF}, {65519.0f, 0x7BFF},  {65520.0f, 0x7C00}, {100000.0f, 0x7C00}, {1e-8f, 0},
        {-1e-8f, 0x8000},   {NAN, 0x7E00},       {1.0f, 0x3C00},     {-2.0f, 0xC000},     {6.1035156e-05f, 0x0400},
        {1.0009766f, 0x3C01}, {1.00048828125f, 0x3C01} /* a tie rounds away from zero */, {5.9604645e-08f, 0x0001},
    };
    for (const Case& c : cases) EXPECT_EQ(FloatToHalf(c.value), c.bits) << c.value;
    // These sit at the borders between encodings: smallest and largest subnormal, smallest normal,
    // largest finite, a negative, and a fraction with a mixed mantissa. Widening loses nothing, so
    // narrowing must return the same bits.
    const uint16_t widen[] = {0x0001, 0x03FF, 0x0400, 0x7BFF, 0xC000, 0x3555};
    for (uint16_t h : widen) EXPECT_EQ(FloatToHalf(HalfToFloat(h)), h) << h;
    // An exponent of all ones means infinity when the mantissa is zero and NaN when any mantissa
    // bit is set.
    EXPECT_TRUE(std::isinf(HalfToFloat(0x7C00)));
    EXPECT_TRUE(std::isnan(HalfToFloat(0x7E01)));
}

TEST(BufferObject, WritesAtTheEdges)
{
    {
        Buffer_Standard b(4, eBuffer_Format_Fixed, 4);
        b.Seek(eBuffer_Start, 1);
        // Cursor 1 is first aligned up to 4, which is the end of the buffer, so no room is left
        // for even one byte.
        EXPECT_EQ(Write(b, eBuffer_U8, 1), -2);
        EXPECT_EQ(b.Position(), 4u) << "the alignment moved the cursor before the refusal";
        EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{0, 0, 0, 0}));
    }
    for (int type : {eBuffer_U16, eBuffer_U8}) {
        Buffer_Standard b(0, eBuffer_Format_Grow, 1);
        Write(b, type, 1);
        // An empty grow buffer gets four bytes at its first typed write, even when the element
        // needs only one or two.
        EXPECT_EQ(b.Size(), 4u) << type;
    }
    {
        Buffer_Standard b(5, eBuffer_Format_Grow, 1);
        b.Seek(eBuffer_Start, 5);
        EXPECT_EQ(Write(b, eBuffer_U64, 1), 0);
        // Eight bytes from offset 5 need 13. Doubling 5 once gives 10, which is still too small,
        // so the size ends at 20.
        EXPECT_EQ(b.Size(), 20u);
    }
    {
        // The second u32 runs round; the third aligns on the stream's phase.
        Buffer_Standard b(6, eBuffer_Format_Wrap, 4);
        Write(b, eBuffer_U32, 0x11111111);
        // Starts at byte 4, puts two bytes there and the other two at 0 and 1. One lap is 6 bytes
        // and 6 modulo the alignment of 4 is 2, which is the phase checked below.
        Write(b, eBuffer_U32, 0x22222222);
        EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{0x22, 0x22, 0x11, 0x11, 0x22, 0x22}));
        EXPECT_EQ(b.Position(), 2u);
        EXPECT_EQ(b.WrapPhase(), 2u);
        // Cursor 2 plus phase 2 is already a multiple of 4, so no padding is added and the value
        // fills bytes 2 to 5. Aligning the cursor alone would move it to 4 and overwrite bytes 0
        // and 1.
        Write(b, eBuffer_U32, 0x33333333);
        EXPECT_EQ(b.Position(), 0u) << "stream position 8 is byte 2; four bytes later it runs round to 0";
        EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{0x22, 0x22, 0x33, 0x33, 0x33, 0x33}));
    }
    {
        Buffer_Standard b(8, eBuffer_Format_Wrap, 1);
        for (int i = 0; i < 8; ++i) Write(b, eBuffer_U8, i);
        EXPECT_EQ(b.UsedSize(), 8u);
        Buffer_Standard c(8, eBuffer_Format_Wrap, 1);
        c.Seek(eBuffer_Start, 6);
        // Covers bytes 6, 7, 0 and 1, so the cursor ends at 2 and the used size is counted from
        // the start of the buffer up to there.
        Write(c, eBuffer_U32, 1);
        EXPECT_EQ(c.UsedSize(), 2u) << "bytes before the run round do not count";
    }
}

TEST(BufferObject, ReadsAtTheEdges)
{
    Buffer_Standard fixed(1, eBuffer_Format_Fixed, 1);
    fixed.Seek(eBuffer_Start, 1);
    // A fixed buffer with no room for the element answers -1 and also sets the result to -3, so
    // the caller gets a value either way.
    EXPECT_EQ(ReadText(fixed, eBuffer_U8), "-1 real -3.000000");
    Buffer_Standard shortRead(3, eBuffer_Format_Fixed, 1);
    EXPECT_EQ(ReadText(shortRead, eBuffer_U32), "-1 real -3.000000");
    // A read that does not fit leaves the cursor alone, so a smaller type can still be read from
    // the same place.
    EXPECT_EQ(shortRead.Position(), 0u);
    // Type 14 also answers -1, but the value is 0 instead of -3, which tells it apart from a lack
    // of room.
    EXPECT_EQ(ReadText(shortRead, 14), "-1 real 0.000000");

    // The fast format has codes of its own: -2 for a read at the end, where the standard buffer
    // gives -1, and -4 for a write of anything but a U8 as tried here.
    Buffer_Fast fast(1, eBuffer_Format_Fast, 1);
    fast.Seek(eBuffer_Start, 1);
    EXPECT_EQ(ReadText(fast, eBuffer_U8), "-2 real 0.000000");
    fast.Seek(eBuffer_Start, 0);
    EXPECT_EQ(Write(fast, eBuffer_U16, 1), -4);
    EXPECT_EQ(Write(fast, eBuffer_U8, 9), 0);
    fast.Seek(eBuffer_Start, 0);
    EXPECT_EQ(ReadText(fast, eBuffer_U8), "0 real 9.000000") << "fast reads give numbers";

    Buffer_Standard wrap(4, eBuffer_Format_Wrap, 1);
    Write(wrap, eBuffer_U32, 0x04030201);
    wrap.Seek(eBuffer_Start, 2);
    // The bytes lie as 01 02 03 04. Starting at 2 the read takes 03 04 01 02, lowest byte first,
    // and the cursor goes once round back to 2.
    EXPECT_EQ(ReadText(wrap, eBuffer_U32), "0 int64 " + std::to_string(0x02010403));
    EXPECT_EQ(wrap.Position(), 2u);
}

TEST(BufferObject, PeekAndPokeLeaveTheCursor)
{
    Buffer_Standard fixed(6, eBuffer_Format_Fixed, 4);
    RValue v = Num(0x0A0B0C0D);
    // Offset 2 is used as given although the buffer's alignment is 4: pokes and peeks do not
    // align. The used size still grows to the end of the poked value, 2 + 4 = 6.
    fixed.Poke(2, eBuffer_U32, &v);
    EXPECT_EQ(fixed.UsedSize(), 6u);
    fixed.Poke(3, eBuffer_U32, &v);  // does not fit: nothing
    EXPECT_EQ(Bytes(fixed), (std::vector<uint8_t>{0, 0, 0x0D, 0x0C, 0x0B, 0x0A}));
    RValue r = testsupport::Undef();
    fixed.Peek(3, eBuffer_U32, &r);
    // Bytes 3 to 6 would run one past the end, so the peek leaves the result untouched, still
    // undefined.
    EXPECT_EQ(r.Kind(), VALUE_UNDEFINED);
    fixed.Peek(2, eBuffer_U32, &r);
    EXPECT_EQ(r.v64, 0x0A0B0C0D);
    EXPECT_EQ(fixed.Position(), 0u);

    Buffer_Standard wrap(6, eBuffer_Format_Wrap, 1);
    wrap.Poke(4, eBuffer_U32, &v);
    // The two low bytes go to 4 and 5, the two high bytes run round to 0 and 1.
    EXPECT_EQ(Bytes(wrap), (std::vector<uint8_t>{0x0B, 0x0A, 0, 0, 0x0D, 0x0C}));
    wrap.Peek(10, eBuffer_U32, &r);
    EXPECT_EQ(r.v64, 0x0A0B0C0D) << "offset 10 is byte 4 of six";
}

TEST(BufferObject, SeeksAndResizes)
{
    Buffer_Standard wrap(10, eBuffer_Format_Wrap, 1);
    wrap.Seek(eBuffer_Start, 1);
    EXPECT_EQ(wrap.Seek(eBuffer_Relative, -3), 8);
    // From 8 the target is 1000000013, and modulo 10 that is 3. The answer has to come out right
    // without the position being stepped one lap at a time.
    EXPECT_EQ(wrap.Seek(eBuffer_Relative, 1000000005), 3) << "many passes at once";
    Buffer_Standard fixed(10, eBuffer_Format_Fixed, 1);
    // Offsets from the end count backwards: 3 gives 10 - 3 = 7, and 20 would give -10, which is
    // clamped to 0.
    EXPECT_EQ(fixed.Seek(eBuffer_End, 20), 0);
    EXPECT_EQ(fixed.Seek(eBuffer_End, 3), 7);
    EXPECT_EQ(fixed.Seek(eBuffer_Relative, -50), 0);
    EXPECT_EQ(fixed.Seek(eBuffer_Start, 30), 30) << "no upper clamp";
    // The cursor may stand beyond a fixed buffer; the refusal comes at the write.
    EXPECT_EQ(Write(fixed, eBuffer_U8, 1), -2);

    Buffer_Standard b(10, eBuffer_Format_Wrap, 4);
    for (int i = 0; i < 3; ++i) Write(b, eBuffer_U32, 7);  // runs round: phase 2
    b.Seek(eBuffer_Start, 9);
    // Cursor 9 does not exist in four bytes, so the resize sets it back to 0, drops the phase with
    // it, and cuts the used size to the new size.
    b.Resize(4);
    EXPECT_EQ(b.Size(), 4u);
    EXPECT_EQ(b.Position(), 0u);
    EXPECT_EQ(b.WrapPhase(), 0u);
    EXPECT_EQ(b.UsedSize(), 4u);
    RValue seven = Num(7);
    // The third u32 ran round and left zeros in bytes 0 and 1, so a 7 is placed here to show that
    // growing keeps old content.
    b.Poke(0, eBuffer_U8, &seven);
    b.Resize(6);
    EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{7, 0, 0, 0, 0, 0}));
}

// A block whose bytes arrived somewhere inside it becomes a fixed buffer of
// just those bytes; reads, seeks and a resize see them and nothing around
// them, and the block goes with the buffer (the sanitizer build sees a leak
// or a wrong free). Bytes said to lie outside the block are refused and the
// block is freed all the same.
TEST(BufferObject, AnAdoptedBlockShowsOnlyItsBytesAndGoesWithTheBuffer)
{
    struct Case {
        uint32_t blockSize, offset;
        int32_t length;
        // True when the block is accepted and an index comes back; otherwise the answer is -1.
        bool filed;
    };
    const Case cases[] = {
        {64, 12, 40, true},   // bytes inside, room behind them
        {64, 12, 52, true},   // bytes up to the block's end
        {64, 0, 64, true},    // the whole block
        {64, 64, 0, true},    // no bytes, at the end
        {64, 12, 53, false},  // one byte past the end
        {64, 65, 0, false},   // starting past the end
        {64, 0, -1, false},   // a negative length
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("offset " + std::to_string(c.offset) + " length " + std::to_string(c.length));
        // The block comes from MemoryManager because the adopting side frees it. Ownership passes
        // with the call whether it succeeds or not, so this test does not free it, not even on the
        // refused cases.
        auto* block = static_cast<uint8_t*>(MemoryManager::Alloc(c.blockSize, __FILE__, __LINE__, false));
        // Bytes in front are 0xEE and the buffer's own bytes count up from 1. The count runs on
        // behind them, so in the first case a resize that exposed old bytes would show 41 and 42
        // instead of two zeros.
        for (uint32_t i = 0; i < c.blockSize; ++i) block[i] = uint8_t(i < c.offset ? 0xEE : i - c.offset + 1);
        const int32_t index = AdoptIBufferBlock(block, c.blockSize, c.offset, c.length);
        if (!c.filed) {
            EXPECT_EQ(index, -1);
            continue;
        }
        IBuffer* b = GetIBuffer(index);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->Format(), eBuffer_Format_Fixed);
        EXPECT_EQ(b->Size(), uint32_t(c.length));
        EXPECT_EQ(b->UsedSize(), uint32_t(c.length));
        std::vector<uint8_t> want;
        for (int32_t i = 0; i < c.length; ++i) want.push_back(uint8_t(i + 1));
        EXPECT_EQ(Bytes(*b), want);
        if (c.length > 0) {
            EXPECT_EQ(ReadText(*b, eBuffer_U8), "0 int32 1");
            EXPECT_EQ(b->Seek(eBuffer_End, 0), c.length);
            // In the first case the block still has 12 bytes behind the buffer's end, but the
            // limit is the buffer's size and not the block's.
            EXPECT_EQ(Write(*b, eBuffer_U8, 9), -2) << "a fixed buffer takes nothing past its end";
        }
        ASSERT_EQ(b->Resize(c.length + 2), 1);
        want.push_back(0);
        want.push_back(0);
        EXPECT_EQ(Bytes(*b), want) << "a resize keeps the bytes and clears what it adds";
        FreeIBuffer(index);
    }
}

// A byte written past the end of a grow buffer lands where the cursor was
// sought, as every wider element does; it used to land at byte 0.
TEST(BufferObject, AByteWrittenPastTheEndOfAGrowBufferKeepsItsPlace)
{
    for (int type : {eBuffer_U8, eBuffer_U16}) {
        Buffer_Standard b(4, eBuffer_Format_Grow, 1);
        b.Seek(eBuffer_Start, 100);
        EXPECT_EQ(Write(b, type, 9), 0) << type;
        EXPECT_EQ(b.Data()[0], 0) << type;
        // The value's low byte comes first, so the same check at byte 100 serves both widths.
        EXPECT_EQ(b.Data()[100], 9) << type;
        EXPECT_EQ(b.Position(), 100u + uint32_t(IBuffer::SizeOf(type))) << type;
    }
}

// A wrap buffer of size 0 has nowhere to run round to: everything answers
// at once instead of looping.
TEST(BufferObject, ASizeZeroWrapBufferNeverLoops)
{
    Buffer_Standard b(0, eBuffer_Format_Wrap, 4);
    EXPECT_EQ(Write(b, eBuffer_U8, 1), -2);
    EXPECT_EQ(Write(b, eBuffer_U64, 1), -2);
    EXPECT_EQ(ReadText(b, eBuffer_U32), "-1 real -3.000000");
    EXPECT_EQ(b.Seek(eBuffer_Relative, -5), 0);
    EXPECT_EQ(b.Seek(eBuffer_Relative, 5), 0);
    RValue v = Num(1);
    RValue r = testsupport::Undef();
    b.Poke(3, eBuffer_U32, &v);
    b.Peek(3, eBuffer_U32, &r);
    EXPECT_EQ(r.Kind(), VALUE_UNDEFINED);
    b.Fill(0, 10, eBuffer_U8, &v, -1, true);
    b.CRC32(&r, 2, 8);
    // 4294967295 is the CRC start value with all bits set. No byte is taken in and there is no
    // final inversion, so it comes back unchanged.
    EXPECT_EQ(r.val, 4294967295.0);
    b.SHA1(&r, -2, 8);
    // The SHA-1 of no data: the range is empty whatever offset and count are asked for.
    EXPECT_EQ(Text(r), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    uint8_t bytes[4] = {1, 2, 3, 4};
    EXPECT_EQ(b.Write(bytes, 1, 4), 0);
    EXPECT_EQ(b.Read(bytes, 1, 4), 0);
    EXPECT_EQ(IBuffer::CopyMemoryToBuffer(&b, bytes, 4, 0, -1, 0, false, true, false), -1);
    Buffer_Standard source(4, eBuffer_Format_Wrap, 1);
    source.Copy(0, 8, &b, 3, false);
    // The source does wrap and could supply eight bytes, but the destination has no byte to take
    // them and does not grow.
    EXPECT_EQ(b.Size(), 0u);
}

TEST(BufferObject, RawWritesAndReads)
{
    const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    Buffer_Standard wrap(4, eBuffer_Format_Wrap, 1);
    wrap.Seek(eBuffer_Start, 2);
    EXPECT_EQ(wrap.Write(bytes, 1, 6), 6);
    // Bytes 1 and 2 land at 2 and 3, then 3 to 6 fill the whole buffer and overwrite them. All six
    // count as written.
    EXPECT_EQ(Bytes(wrap), (std::vector<uint8_t>{3, 4, 5, 6}));
    EXPECT_EQ(wrap.Position(), 0u);
    Buffer_Standard fixed(4, eBuffer_Format_Fixed, 1);
    fixed.Seek(eBuffer_Start, 1);
    // Six bytes are asked for, but only three fit from byte 1, so the data is cut in the middle of
    // a two-byte element.
    EXPECT_EQ(fixed.Write(bytes, 2, 3), 3);
    EXPECT_EQ(Bytes(fixed), (std::vector<uint8_t>{0, 1, 2, 3}));
    Buffer_Standard grow(0, eBuffer_Format_Grow, 1);
    EXPECT_EQ(grow.Write(bytes, 1, 3), 3);
    // A raw write grows to exactly what it needs, unlike a typed write, which starts at four
    // bytes.
    EXPECT_EQ(grow.Size(), 3u);
    uint8_t out[8] = {};
    fixed.Seek(eBuffer_Start, 2);
    EXPECT_EQ(fixed.Read(out, 1, 8), 2);
    EXPECT_EQ(out[1], 3);
}

TEST(BufferObject, RangeCopies)
{
    const uint8_t source[4] = {1, 2, 3, 4};
    struct Case {
        const char* name;
        eBuffer_Format format;
        int32_t size;
        int32_t sourceOffset, count, destinationOffset;
        bool sourceWrap;
        int32_t answer;
        std::vector<uint8_t> bytes;
    };
    // A count of -1 means up to the source's end. The cut and grow cases answer the offset after
    // the last byte: 2 + 2 = 4 and 3 + 3 = 6. In the grow case byte 2, between the old end and the
    // copy, is zero. Wrap destination offset -1 is byte 2, so 1 lands there, 2 and 3 follow at 0
    // and 1, and 4 overwrites the 1.
    const Case cases[] = {
        {"fixed past the end", eBuffer_Format_Fixed, 4, 0, -1, 4, false, -1, {0, 0, 0, 0}},
        {"fixed cut at the end", eBuffer_Format_Fixed, 4, 0, -1, 2, false, 4, {0, 0, 1, 2}},
        {"grow to exactly the end", eBuffer_Format_Grow, 2, 1, 3, 3, false, 6, {0, 0, 0, 2, 3, 4}},
        {"wrap destination", eBuffer_Format_Wrap, 3, 0, 4, -1, false, 0, {2, 3, 4}},
        {"wrap source", eBuffer_Format_Fixed, 6, -1, 6, 0, true, 0, {4, 1, 2, 3, 4, 1}},
        {"source offset past its end", eBuffer_Format_Fixed, 4, 4, -1, 0, false, -1, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Buffer_Standard b(c.size, c.format, 1);
        const int32_t answer = IBuffer::CopyMemoryToBuffer(&b, source, 4, c.sourceOffset, c.count, c.destinationOffset,
                                                           c.format == eBuffer_Format_Grow, c.format == eBuffer_Format_Wrap,
                                                           c.sourceWrap);
        EXPECT_EQ(answer, c.answer) << c.name;
        EXPECT_EQ(Bytes(b), c.bytes) << c.name;
        EXPECT_EQ(b.Position(), 0u) << c.name;
    }
    uint8_t memory[3] = {};
    // The memory form clamps a source offset past the end to the last byte, so one byte is copied,
    // whereas the buffer form above refuses it. A destination offset at the end is refused by
    // both.
    EXPECT_EQ(IBuffer::CopyMemoryToMemory(memory, 3, source, 4, 9, -1, 0, false, false), 1) << "offset clamped to 3";
    EXPECT_EQ(memory[0], 4);
    EXPECT_EQ(IBuffer::CopyMemoryToMemory(memory, 3, source, 4, 0, 4, 3, false, false), -1);

    Buffer_Standard from(4, eBuffer_Format_Fixed, 1);
    Buffer_Standard to(4, eBuffer_Format_Fixed, 1);
    from.Write(source, 1, 4);
    from.SetUsedSize(0);
    from.Copy(0, -1, &to, 0, true);
    EXPECT_EQ(to.UsedSize(), 0u) << "nothing used, nothing copied";
    from.SetUsedSize(2);
    from.Copy(0, -1, &to, 0, true);
    // The used size only decides whether anything is copied at all; bytes 3 and 4 travel although
    // just two are marked used.
    EXPECT_EQ(Bytes(to), (std::vector<uint8_t>{1, 2, 3, 4})) << "the count is cut at the size, not the used size";
}

TEST(BufferObject, Fills)
{
    struct Case {
        const char* name;
        eBuffer_Format format;
        int32_t size, alignment, offset, count, type;
        double value;
        int32_t stride;
        std::vector<uint8_t> bytes;
    };
    // The aligned u16 lands at 0, 4 and 8 with zeros between. An offset of 1 with alignment 2
    // clears byte 1 and starts at 2. A stride of 3 puts the u16 at 0, 3 and 6; the next would
    // start at 9, so byte 8 is not touched.
    const Case cases[] = {
        {"aligned u16", eBuffer_Format_Fixed, 10, 4, 0, 10, eBuffer_U16, 0x0101, -1, {1, 1, 0, 0, 1, 1, 0, 0, 1, 1}},
        {"u32, tail left", eBuffer_Format_Fixed, 10, 1, 0, 10, eBuffer_U32, 0x02020202, -1, {2, 2, 2, 2, 2, 2, 2, 2, 9, 9}},
        {"offset past the end", eBuffer_Format_Fixed, 10, 1, 12, 4, eBuffer_U8, 3, -1, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9}},
        {"unaligned start is a gap", eBuffer_Format_Fixed, 6, 2, 1, -1, eBuffer_U8, 3, -1, {9, 0, 3, 0, 3, 0}},
        {"stride, tail left", eBuffer_Format_Fixed, 9, 1, 0, -1, eBuffer_U16, 0x0505, 3, {5, 5, 0, 5, 5, 0, 5, 5, 9}},
        {"wrap runs round", eBuffer_Format_Wrap, 4, 1, 3, 4, eBuffer_U8, 7, -1, {7, 7, 7, 7}},
    };
    for (const Case& c : cases) {
        Buffer_Standard b(c.size, c.format, c.alignment);
        // The 9s tell bytes the fill left alone from bytes it cleared to zero as padding.
        memset(b.Data(), 9, b.Size());
        RValue v = Num(c.value);
        b.Fill(c.offset, c.count, c.type, &v, c.stride, true);
        EXPECT_EQ(Bytes(b), c.bytes) << c.name;
        EXPECT_EQ(b.Position(), 0u) << c.name;
    }
    // An empty text has nothing to repeat: the fill ends at once.
    Buffer_Standard b(4, eBuffer_Format_Wrap, 1);
    RValue empty = Str("");
    // A text has no closing zero, so each round would write no bytes and the range in a wrap
    // buffer would never be used up.
    b.Fill(0, -1, eBuffer_Text, &empty, -1, true);
    RELEASE_RValue(&empty);
    EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(BufferObject, DigestsAndEncodings)
{
    Buffer_Standard abc(0, eBuffer_Format_Grow, 1);
    abc.Write("abc", 1, 3);
    RValue r = testsupport::Undef();
    abc.MD5(&r, 0, -1);
    EXPECT_EQ(Text(r), "900150983cd24fb0d6963f7d28e17f72");
    abc.SHA1(&r, 0, -1);
    EXPECT_EQ(Text(r), "a9993e364706816aba3e25717850c26c9cd0d89d");
    abc.CRC32(&r, 0, -1);
    // This is the bitwise complement of the usual CRC-32 of "abc", 891568578, as the final
    // inversion is left out. Changing that would alter every stored checksum.
    EXPECT_EQ(r.val, 3403398717.0);
    abc.Base64encode(&r, 0, -1);
    EXPECT_EQ(Text(r), "YWJj");
    abc.Base64encode(&r, 1, 100);
    EXPECT_EQ(Text(r), "YmM=") << "the used range from byte 1";

    Buffer_Standard wrap(4, eBuffer_Format_Wrap, 1);
    wrap.Write("abcd", 1, 4);
    wrap.MD5(&r, 2, 6);
    EXPECT_EQ(Text(r), "6f92a4db06ae93387eedb3c8e67f0c3b") << "c, d, a, b, c, d";
    abc.CRC32(&r, 10, -1);
    EXPECT_EQ(r.val, 4182122640.0) << "an offset past the end takes the last byte";
    Buffer_Standard empty(0, eBuffer_Format_Grow, 1);
    // The 5 is a marker: it is still there afterwards, so callers cannot rely on a result being
    // set for empty data.
    SetReal(&r, 5);
    empty.MD5(&r, 0, -1);
    EXPECT_EQ(r.val, 5.0) << "MD5 of nothing leaves the result";

    Buffer_Standard decoded(0, eBuffer_Format_Grow, 1);
    EXPECT_EQ(decoded.Base64decode("YWJjZA==", 0, -1), 1);
    EXPECT_EQ(Bytes(decoded), (std::vector<uint8_t>{'a', 'b', 'c', 'd'}));
    EXPECT_EQ(decoded.Base64decode("", 0, -1), 0);
    Buffer_Standard small(2, eBuffer_Format_Fixed, 1);
    // Three bytes are decoded but only one fits from offset 1. The cut still counts as success;
    // only the empty text above answers 0.
    EXPECT_EQ(small.Base64decode("YWJj", 1, -1), 1);
    EXPECT_EQ(Bytes(small), (std::vector<uint8_t>{0, 'a'}));
    RELEASE_RValue(&r);
}

TEST(BufferObject, CompressionRoundTrips)
{
    Buffer_Standard b(0, eBuffer_Format_Grow, 1);
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "line " + std::to_string(i % 7) + "\n";
    b.Write(text.data(), 1, text.size());
    uint32_t length = 0;
    uint8_t* packed = b.Compress(0, -1, &length);
    ASSERT_NE(packed, nullptr);
    // Seven different lines repeat over 7000 bytes, so the packed data must be far smaller than a
    // quarter.
    EXPECT_LT(length, text.size() / 4);
    EXPECT_EQ(packed[0], 0x78) << "a zlib header";
    // The last argument hands the packed block to the buffer, so it is not freed here, while the
    // block from Decompress belongs to the caller and is.
    Buffer_Standard z(packed, int32_t(length), eBuffer_Format_Grow, 1, true);
    z.SetUsedSize(length);
    uint32_t out = 0;
    uint8_t* unpacked = z.Decompress(&out);
    ASSERT_NE(unpacked, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(unpacked), out), text);
    MemoryManager::Free(unpacked);

    Buffer_Standard none(8, eBuffer_Format_Fixed, 1);
    // The buffer has eight bytes but a used size of 0, and it is the used size that Compress goes
    // by.
    EXPECT_EQ(none.Compress(0, -1, &length), nullptr) << "nothing used";
}

// Collects console lines while it lives. The output hook is a plain function pointer, so the
// lambda cannot capture and the list has to be static. One object at a time: the constructor
// clears the shared list, and the destructor puts the old hook back even when an ASSERT leaves the
// test early.
struct ConsoleLines {
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    ConsoleLines()
    {
        Lines().clear();
        m_saved = pOutputFunc;
        pOutputFunc = [](const char* text) { Lines().emplace_back(text); };
    }
    ~ConsoleLines() { pOutputFunc = m_saved; }
    void (*m_saved)(const char*);
};

TEST(BufferObject, DecompressRefusesDamagedData)
{
    ConsoleLines console;
    Buffer_Standard garbage(0, eBuffer_Format_Grow, 1);
    garbage.Write("not zlib at all", 1, 15);
    // Starts at 7 so that the 0 below proves a failed call resets the length.
    uint32_t length = 7;
    EXPECT_EQ(garbage.Decompress(&length), nullptr);
    EXPECT_EQ(length, 0u);
    ASSERT_EQ(console.Lines().size(), 1u);
    EXPECT_EQ(console.Lines()[0].rfind("inflate failed with error:-3 ", 0), 0u) << console.Lines()[0];

    // A stream cut short ends with an error, not a loop.
    Buffer_Standard b(0, eBuffer_Format_Grow, 1);
    b.Write("abcabcabc", 1, 9);
    uint8_t* packed = b.Compress(0, -1, &length);
    // The last four bytes of a zlib stream are its checksum, so all the data is there but the end
    // is never reached.
    Buffer_Standard cut(packed, int32_t(length - 4), eBuffer_Format_Fixed, 1, true);
    cut.SetUsedSize(length - 4);
    EXPECT_EQ(cut.Decompress(&length), nullptr);
    EXPECT_EQ(console.Lines().size(), 2u);
}

// Compressed data from outside must not claim all memory: inflating past
// the limit is refused, while data up to it comes back whole.
TEST(BufferObject, DecompressIsBounded)
{
    ConsoleLines console;
    std::vector<uint8_t> zeros(1 << 20, 0);
    Buffer_Standard b(0, eBuffer_Format_Grow, 1);
    b.Write(zeros.data(), 1, zeros.size());
    uint32_t length = 0;
    uint8_t* packed = b.Compress(0, -1, &length);
    ASSERT_NE(packed, nullptr);
    ASSERT_LT(length, 2000u);
    Buffer_Standard bomb(packed, int32_t(length), eBuffer_Format_Fixed, 1, true);
    bomb.SetUsedSize(length);

    uint32_t out = 0;
    // One byte under the real size is refused and exactly the real size passes below, so the limit
    // itself is allowed. The refusal leaves the packed data intact for the second call.
    EXPECT_EQ(bomb.Decompress(&out, (1 << 20) - 1), nullptr);
    ASSERT_EQ(console.Lines().size(), 1u);
    EXPECT_EQ(console.Lines()[0], "inflate refused: the data inflates to more than 1048575 bytes\n");
    uint8_t* whole = bomb.Decompress(&out, 1 << 20);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(out, 1u << 20);
    MemoryManager::Free(whole);
    EXPECT_LT(kBufferInflateLimit, 1u << 30) << "the limit that applies by default";
}

} // namespace
