/*
 * Builds small files with the writer and checks the finished bytes against offsets worked out by
 * hand. A test adds chunks, fills them through the returned builders and calls Finish, because
 * string offsets, labels and computed words depend on where the chunks and the string table end
 * up. One test compares a whole file; others find a chunk by tag and follow the absolute offsets
 * stored in it. The last tests cover deliberately malformed output and the calls that must throw.
 */
#include <gtest/gtest.h>

#include "FileBytes.h"
#include "gamedata/GameDataError.h"
#include "gamedata/GameDataWriter.h"
#include "gamedata/Layout.h"

namespace solvane::gamedata {
namespace {

using namespace testing;

// The numbers in the expected bytes are absolute file offsets. Everything in the first chunk sits
// behind a string table whose size is known only after the second chunk is filled, so neither the
// string offset nor the forward label can be settled while the chunks are being built.
TEST(GameDataWriter, LaysOutAFileByteByByte) {
  GameDataWriter writer;
  ChunkBuilder& a = writer.add_chunk("AAAA");
  a.put_u8(7);
  a.put_string("hi");
  a.put_offset("target"); // forward, into the next chunk
  ChunkBuilder& b = writer.add_chunk("BBBB");
  b.put_u32(0xDEADBEEF);
  b.mark("target");
  b.put_u16(0x1234);
  b.put_string("hi"); // pooled once
  EXPECT_EQ(b.put_string_index("yo"), 1u);

  Bytes expected;
  Append(expected, "FORM");
  // The container length leaves out its own 8-byte header: the file is 82 bytes, and 82 - 8 = 74.
  AppendU32(expected, 74);
  // STRG comes first because strings were used and nobody placed it.
  Append(expected, "STRG");
  // The table data runs from 16 to 43, so its length is 27. The pad byte between the records
  // counts, but nothing is added after the last one.
  AppendU32(expected, 27);
  AppendU32(expected, 2);  // 16: count
  AppendU32(expected, 28); // 20: record of "hi"
  AppendU32(expected, 36); // 24: record of "yo"
  AppendU32(expected, 2);  // 28
  Append(expected, std::string_view("hi\0", 3));
  expected.push_back(0);   // 35: pad, records start on 4-byte offsets
  AppendU32(expected, 2);  // 36
  Append(expected, std::string_view("yo\0", 3));
  Append(expected, "AAAA"); // 43: no alignment between chunks
  AppendU32(expected, 9);
  expected.push_back(7);   // 51
  // String fields point at the text, 4 bytes past the record start at 28, while the table's own
  // pointers name the record.
  AppendU32(expected, 32); // 52: text of "hi"
  AppendU32(expected, 72); // 56: label "target"
  Append(expected, "BBBB"); // 60
  AppendU32(expected, 14);
  AppendU32(expected, 0xDEADBEEF); // 68
  expected.push_back(0x34);        // 72: "target"
  expected.push_back(0x12);
  AppendU32(expected, 32); // 74
  AppendU32(expected, 1);  // 78: STRG index of "yo"

  EXPECT_EQ(writer.Finish(), expected);
}

TEST(GameDataWriter, EmptyWriterGivesJustTheContainerHeader) {
  GameDataWriter writer;
  EXPECT_EQ(writer.Finish(), (Bytes{'F', 'O', 'R', 'M', 0, 0, 0, 0}));
}

// Placing the table explicitly fixes its position in the chunk order, although its strings arrive
// only with a later chunk. Indexes follow first use, so "two" is 1 and the repeated "one" adds no
// record.
TEST(GameDataWriter, StringTableGoesWherePlacedAndDeduplicates) {
  GameDataWriter writer;
  writer.add_chunk("AAAA").put_u32(1);
  writer.add_string_table();
  ChunkBuilder& later = writer.add_chunk("BBBB");
  later.put_string("one");
  later.put_string("two");
  later.put_string("one");
  later.put_string(std::nullopt);
  EXPECT_EQ(writer.add_string("two"), 1u);
  Bytes file = writer.Finish();

  auto strg = FindChunk(file, "STRG");
  auto chunk = FindChunk(file, "BBBB");
  ASSERT_TRUE(strg && chunk);
  EXPECT_EQ(strg->data, 8u + 12u + 8u); // after AAAA
  ASSERT_EQ(U32At(file, strg->data), 2u);
  for (std::uint32_t i = 0; i < 2; ++i) {
    // The pointer array follows the count word, and a record's text starts 4 bytes in, after its
    // length word.
    std::uint32_t record = U32At(file, strg->data + 4 + 4 * i);
    EXPECT_EQ(record % 4, 0u);
    EXPECT_EQ(StringAt(file, record + 4), i == 0 ? "one" : "two");
  }
  EXPECT_EQ(U32At(file, chunk->data), U32At(file, chunk->data + 8)); // same text, same offset
  EXPECT_EQ(StringAt(file, U32At(file, chunk->data + 4)), "two");
  // An absent string is written as offset 0 and gets no record, which is why the count above stays
  // at 2.
  EXPECT_EQ(U32At(file, chunk->data + 12), 0u);
}

TEST(GameDataWriter, EmptyAndUnicodeStringsAreRecordsToo) {
  GameDataWriter writer;
  ChunkBuilder& chunk = writer.add_chunk("AAAA");
  chunk.put_string("");
  chunk.put_string("\xC3\xA9t\xC3\xA9"); // 5 bytes of UTF-8
  Bytes file = writer.Finish();
  auto data = FindChunk(file, "AAAA")->data;
  EXPECT_EQ(StringAt(file, U32At(file, data)), "");
  // An empty string has a real record and so a nonzero offset, which keeps it distinct from an
  // absent one.
  EXPECT_NE(U32At(file, data), 0u);
  EXPECT_EQ(U32At(file, U32At(file, data + 4) - 4), 5u) << "the length counts bytes";
}

TEST(GameDataWriter, AlignPadsToAbsoluteFileOffsets) {
  GameDataWriter writer;
  // The first chunk's data is at 16 and ends at 19. The next header takes 8 bytes, giving 27, an
  // odd start that tells file alignment from chunk alignment: padding relative to the chunk would
  // put the label at 35, not 32.
  writer.add_chunk("ODD1").put_bytes(Bytes{1, 2, 3}); // next chunk data starts at 27
  ChunkBuilder& chunk = writer.add_chunk("ALGN");
  chunk.mark("before");
  chunk.put_u8(0xAA);
  chunk.align(8);
  chunk.mark("aligned");
  chunk.put_offset("aligned");
  chunk.put_offset("before", 1);
  chunk.align(4); // already aligned: no padding
  chunk.put_u8(0xBB);

  Bytes file = writer.Finish();
  auto span = FindChunk(file, "ALGN");
  ASSERT_TRUE(span);
  EXPECT_EQ(span->data, 27u);
  std::uint32_t aligned = U32At(file, 32);
  EXPECT_EQ(aligned, 32u);
  EXPECT_EQ(file[27], 0xAA);
  for (std::size_t i = 28; i < 32; ++i) EXPECT_EQ(file[i], 0) << i;
  // The second argument of put_offset is added to the label's address: 27 + 1 = 28.
  EXPECT_EQ(U32At(file, 36), 28u);
  EXPECT_EQ(file[40], 0xBB);
  EXPECT_EQ(span->length, 14u);
  EXPECT_EQ(file.size(), 41u);
}

TEST(GameDataWriter, ComputedWordsAndPatchesSeeTheFinalLayout) {
  GameDataWriter writer;
  ChunkBuilder& chunk = writer.add_chunk("AAAA");
  writer.add_string("rec");
  // The callback gets the finished layout, so it can ask for the record offset, the same value the
  // string table holds in its first pointer.
  chunk.put_computed([](const Layout& layout) { return layout.string_record_offset("rec"); });
  chunk.put_u32(0);
  chunk.patch_u32(4, 99);
  Bytes file = writer.Finish();
  auto data = FindChunk(file, "AAAA")->data;
  EXPECT_EQ(U32At(file, data), U32At(file, FindChunk(file, "STRG")->data + 4));
  EXPECT_EQ(U32At(file, data + 4), 99u);
  // Patch positions count from the start of the chunk data. That data is 8 bytes long, so a word
  // at 6 would end at 10 and is refused.
  EXPECT_THROW(chunk.patch_u32(6, 1), GameDataError);
}

// Each hook is applied to the same one-chunk file of 8 + 8 + 4 = 20 bytes, so a difference from
// the plain build comes from the hook alone.
TEST(GameDataWriter, BrokenFileHooks) {
  auto build = [](auto&& hook) {
    GameDataWriter writer;
    writer.add_chunk("AAAA").put_u32(5);
    hook(writer);
    return writer.Finish();
  };
  Bytes plain = build([](GameDataWriter&) {});
  ASSERT_EQ(plain.size(), 20u);
  EXPECT_EQ(U32At(plain, 4), 12u);

  Bytes form = build([](GameDataWriter& w) { w.override_form_length(11); });
  EXPECT_EQ(U32At(form, 4), 11u);

  // Trailing bytes lie inside the container: the length counts them.
  Bytes trailing = build([](GameDataWriter& w) { w.append_trailing(Bytes{'Z', 'Z'}); });
  ASSERT_EQ(trailing.size(), 22u);
  EXPECT_EQ(U32At(trailing, 4), 14u);
  EXPECT_EQ(trailing[20], 'Z');

  // A truncated file keeps the length of the whole one, as a cut-off copy would.
  Bytes cut = build([](GameDataWriter& w) { w.truncate_to(18); });
  ASSERT_EQ(cut.size(), 18u);
  EXPECT_EQ(U32At(cut, 4), 12u);
  // A limit beyond the end changes nothing; the file is not padded up to it.
  EXPECT_EQ(build([](GameDataWriter& w) { w.truncate_to(1000); }), plain);

  GameDataWriter writer;
  writer.add_chunk("AAAA").override_declared_length(1000);
  writer.add_chunk("BBBB");
  Bytes declared = writer.Finish();
  EXPECT_EQ(U32At(declared, 12), 1000u);
  // The container length uses real sizes, two empty chunks of 8 bytes each, and ignores the false
  // length declared inside.
  EXPECT_EQ(U32At(declared, 4), 16u);
}

TEST(GameDataWriter, RefusesMisuse) {
  GameDataWriter writer;
  EXPECT_THROW(writer.add_chunk("ABC"), GameDataError);
  EXPECT_THROW(writer.add_chunk("ABCDE"), GameDataError);
  ChunkBuilder& chunk = writer.add_chunk("AAAA");
  chunk.mark("here");
  EXPECT_THROW(chunk.mark("here"), GameDataError);
  EXPECT_THROW(chunk.align(0), GameDataError);
  writer.add_string_table();
  EXPECT_THROW(writer.add_string_table(), GameDataError);

  // An unknown label is accepted here because it may still be marked later; only Finish can tell
  // that it never was, and its message must name it.
  chunk.put_offset("nowhere");
  try {
    writer.Finish();
    FAIL() << "an undefined label must not pack";
  } catch (const GameDataError& error) {
    EXPECT_NE(std::string(error.what()).find("nowhere"), std::string::npos);
  }
}

} // namespace
} // namespace solvane::gamedata
