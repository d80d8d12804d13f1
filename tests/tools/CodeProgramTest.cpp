// The writer's VARI, FUNC and CODE chunks: entry layout in both formats and
// occurrence chains that lead, link by link, to exactly the named sites.
#include <gtest/gtest.h>

#include "FileBytes.h"
#include "gamedata/GameDataError.h"
#include "gamedata/GameDataWriter.h"
#include "gamedata/chunks/Code.h"
#include "gamedata/chunks/Tpag.h"
#include "gamedata/chunks/Txtr.h"

namespace solvane::gamedata {
namespace {

using namespace testing;

// Writes small programs and textures with the writer and reads the raw bytes back. TwoEntries
// builds the program, Write turns it into a file and finds its chunks, and Follow walks from a
// record's first offset through the distances stored at the sites, using one reader per format and
// kind of name. The expected results are file offsets computed from where an entry's words start.
// SignExtend makes a signed number from a distance field: 0x0FFFFFF8 in 28 bits is -8.
std::int32_t SignExtend(std::uint32_t value, int bits) {
  const std::uint32_t sign = 1u << (bits - 1);
  // Clears the bits above the field, which in variable operands are flags. For 28 bits the mask is
  // 0x0FFFFFFF.
  value &= (sign << 1) - 1;
  // Flipping the sign bit and subtracting it again leaves positive values alone and carries a set
  // sign bit up through bit 31.
  return static_cast<std::int32_t>((value ^ sign) - sign);
}

// Follows a chain as the runner does and returns the offset of each
// occurrence (what the record's first offset and the distances lead to).
std::vector<std::uint32_t> Follow(const Bytes& file, std::uint32_t count, std::uint32_t first,
                                  std::uint32_t (*distance)(const Bytes&, std::uint32_t)) {
  std::vector<std::uint32_t> sites;
  // 64 bits wide, so that adding a negative distance is plain signed arithmetic.
  std::int64_t at = first;
  // The record's count ends the walk, not the content of the last distance, which is still read
  // but leads nowhere.
  for (std::uint32_t i = 0; i < count; ++i) {
    sites.push_back(static_cast<std::uint32_t>(at));
    at += static_cast<std::int32_t>(distance(file, static_cast<std::uint32_t>(at)));
  }
  return sites;
}

// Starts at the instruction; the distance is in the operand, one word on, under four flag bits.
std::uint32_t NewVariableDistance(const Bytes& f, std::uint32_t at) {
  return static_cast<std::uint32_t>(SignExtend(U32At(f, at + 4), 28));
}
// The same place, but the field is one bit wider and leaves three flag bits.
std::uint32_t OldVariableDistance(const Bytes& f, std::uint32_t at) {
  return static_cast<std::uint32_t>(SignExtend(U32At(f, at + 4), 29));
}
// In the newer format a function chain leads from operand to operand, so the distance is at the
// offset itself.
std::uint32_t NewFunctionDistance(const Bytes& f, std::uint32_t at) { return U32At(f, at); }
// In the old format it leads from instruction to instruction, with the distance one word on.
std::uint32_t OldFunctionDistance(const Bytes& f, std::uint32_t at) { return U32At(f, at + 4); }

// A script with an inner function, and a second entry; "hp" is used in
// both owning entries, out of word order in the first (a backward link).
CodeProgram TwoEntries(CodeFormat format) {
  CodeProgram p;
  p.format = format;
  p.variables = {{"hp", kVariableKindGlobal, 0}, {"speed", kVariableKindSelf, 0}, {"unused", kVariableKindSelf, 1}};
  // Like the variable "unused", "never" has no site, which covers records without a chain.
  p.functions = {{"show"}, {"never"}};
  CodeEntry main;
  main.name = "qbl_Script_main";
  // A call at 0, hp at 2 (operand flags 0xF), hp at 4, speed at 6.
  main.words = {0x11111111, 0, 0x22222222, 0xF0000000, 0x33333333, 0, 0x44444444, 0};
  main.functions = {{0, "show"}};
  // The chain keeps this listing order, so it visits hp at word 4 first and then steps back to
  // word 2.
  main.variables = {{4, "hp"}, {2, "hp"}, {6, "speed"}};
  main.locals = 3;
  main.arguments = 2;
  main.flags = 5;
  CodeEntry other;
  other.name = "qbl_Object_x";
  other.words = {0x88888888, 0, 0x99999999, 0};
  other.variables = {{0, "hp"}};
  other.functions = {{2, "show"}};
  p.entries.push_back(main);
  p.entries.push_back(other);
  // Left out for the old format, in which an entry cannot share another's words.
  if (format == CodeFormat::SubFunctions) {
    CodeEntry inner;
    inner.name = "inner";
    inner.parent = "qbl_Script_main";
    // A byte offset into the parent's words: word 4, the second hp instruction.
    inner.start = 16;
    inner.arguments = 1;
    p.entries.push_back(inner);
  }
  return p;
}

// Holds the finished file with the offsets and lengths of its chunks' data, so tests can address
// fields relative to a chunk.
struct Written {
  Bytes file;
  std::size_t code = 0, vari = 0, func = 0;
  std::uint32_t vari_length = 0, func_length = 0;
};

Written Write(const CodeProgram& program) {
  GameDataWriter w;
  w.add_chunk("PADS").put_u8(1);  // knocks the chunks off 4-byte alignment
  WriteProgram(w, program);
  Written out{w.Finish()};
  out.code = FindChunk(out.file, "CODE")->data;
  auto vari = FindChunk(out.file, "VARI");
  auto func = FindChunk(out.file, "FUNC");
  out.vari = vari->data;
  out.vari_length = vari->length;
  out.func = func->data;
  out.func_length = func->length;
  return out;
}

TEST(CodeProgram, SubFunctionEntriesPointAtTheirWords) {
  Written w = Write(TwoEntries(CodeFormat::SubFunctions));
  const Bytes& f = w.file;
  ASSERT_EQ(U32At(f, w.code), 3u);
  // The chunk starts with the number of entries, followed by one file offset for each.
  auto entry = [&](int i) { return U32At(f, w.code + 4 + 4 * i); };
  // The field at byte 12 is relative to its own position, so that position is added back to get a
  // file offset.
  auto words_of = [&](int i) { return entry(i) + 12 + U32At(f, entry(i) + 12); };
  EXPECT_EQ(StringAt(f, U32At(f, entry(0))), "qbl_Script_main");
  // Length in bytes: 8 words of 4.
  EXPECT_EQ(U32At(f, entry(0) + 4), 32u);
  // Locals fill the low half. The high half has the arguments in 13 bits and the flags above them:
  // 2 | 5 << 13 is 0xA002, so the whole word is 0xA0020003.
  EXPECT_EQ(U32At(f, entry(0) + 8), 3u | (2u | 5u << 13) << 16);
  EXPECT_EQ(U32At(f, entry(0) + 16), 0u);
  EXPECT_EQ(words_of(0) % 4, 0u) << "code words are 4-byte aligned";
  EXPECT_EQ(U32At(f, words_of(0)), 0x11111111u);
  EXPECT_EQ(U32At(f, words_of(1)), 0x88888888u);
  // The inner function shares its parent's words and length.
  EXPECT_EQ(words_of(2), words_of(0));
  EXPECT_EQ(U32At(f, entry(2) + 4), 32u);
  EXPECT_EQ(U32At(f, entry(2) + 16), 16u);
  EXPECT_EQ(U32At(f, entry(2) + 8) >> 16, 1u);

  // VARI header: one global, two instance records, largest locals 3.
  EXPECT_EQ(U32At(f, w.vari), 1u);
  EXPECT_EQ(U32At(f, w.vari + 4), 2u);
  EXPECT_EQ(U32At(f, w.vari + 8), 3u);
  // Three header words, then three records of five words: name, kind, id, count and first offset.
  ASSERT_EQ(w.vari_length, 12u + 3 * 20);
  auto record = [&](int i) { return w.vari + 12 + 20 * i; };
  EXPECT_EQ(StringAt(f, U32At(f, record(0))), "hp");
  EXPECT_EQ(static_cast<std::int32_t>(U32At(f, record(0) + 4)), kVariableKindGlobal);
  EXPECT_EQ(U32At(f, record(2) + 8), 1u) << "id";
  EXPECT_EQ(U32At(f, record(2) + 12), 0u) << "an unused name has no chain";
  EXPECT_EQ(U32At(f, record(2) + 16), 0u);

  const std::uint32_t main = words_of(0), other = words_of(1);
  // The sites at words 4 and 2 of the first entry are bytes 16 and 8; the last link crosses into
  // the second entry.
  EXPECT_EQ(Follow(f, U32At(f, record(0) + 12), U32At(f, record(0) + 16), NewVariableDistance),
            (std::vector<std::uint32_t>{main + 16, main + 8, other}));
  EXPECT_EQ(Follow(f, U32At(f, record(1) + 12), U32At(f, record(1) + 16), NewVariableDistance),
            (std::vector<std::uint32_t>{main + 24}));
  EXPECT_EQ(U32At(f, main + 12) & 0xF0000000u, 0xF0000000u) << "operand flags are kept";
  // The distance is measured between instruction words, from main + 8 to other, although it is
  // stored in the operand at main + 12.
  EXPECT_EQ(U32At(f, main + 12) & 0x0FFFFFFFu, static_cast<std::uint32_t>(other - (main + 8)) & 0x0FFFFFFFu);
  EXPECT_EQ(U32At(f, main + 20), 0x0FFFFFF8u) << "the backward link is -8 in 28 bits";

  // FUNC: count, then records whose first offset is the operand.
  ASSERT_EQ(U32At(f, w.func), 2u);
  EXPECT_EQ(StringAt(f, U32At(f, w.func + 4)), "show");
  // Both offsets are operands: the call at word 0 has its operand at byte 4, the one at word 2 has
  // it at byte 12.
  EXPECT_EQ(Follow(f, U32At(f, w.func + 8), U32At(f, w.func + 12), NewFunctionDistance),
            (std::vector<std::uint32_t>{main + 4, other + 12}));
  // The count of "never", in the second 12-byte record.
  EXPECT_EQ(U32At(f, w.func + 20), 0u);
}

TEST(CodeProgram, OldFormatPutsWordsBehindTheLengthAndUsesWiderDistances) {
  CodeProgram p = TwoEntries(CodeFormat::Old);
  Written w = Write(p);
  const Bytes& f = w.file;
  ASSERT_EQ(U32At(f, w.code), 2u);
  // An entry here is the name, the length and then the words themselves, so they start 8 bytes in.
  const std::uint32_t main = U32At(f, w.code + 4) + 8, other = U32At(f, w.code + 8) + 8;
  EXPECT_EQ(U32At(f, main - 4), 32u);
  EXPECT_EQ(U32At(f, main), 0x11111111u);
  EXPECT_EQ(main % 4, 0u);
  // No header: 12-byte records straight away.
  ASSERT_EQ(w.vari_length, 3u * 12);
  EXPECT_EQ(Follow(f, U32At(f, w.vari + 4), U32At(f, w.vari + 8), OldVariableDistance),
            (std::vector<std::uint32_t>{main + 16, main + 8, other}));
  // The operand was 0xF0000000 before writing; bit 28 now belongs to the distance, so just the top
  // three bits can be expected to survive.
  EXPECT_EQ(U32At(f, main + 12) & 0xE0000000u, 0xE0000000u) << "bits 29-31 kept, bit 28 is distance";
  // No count; the first offset is the instruction.
  ASSERT_EQ(w.func_length, 2u * 12);
  EXPECT_EQ(StringAt(f, U32At(f, w.func)), "show");
  EXPECT_EQ(Follow(f, U32At(f, w.func + 4), U32At(f, w.func + 8), OldFunctionDistance),
            (std::vector<std::uint32_t>{main, other + 8}));
}

// An override replaces one field and leaves the other to the writer: functions[0] sets first
// alone, and its count still comes from the two sites.
TEST(CodeProgram, OverridesReplaceCountAndFirst) {
  CodeProgram p = TwoEntries(CodeFormat::SubFunctions);
  p.variables[0].count = 99;
  p.variables[0].first = 7;
  p.functions[0].first = 0xFFFFFFF0;
  Written w = Write(p);
  EXPECT_EQ(U32At(w.file, w.vari + 12 + 12), 99u);
  EXPECT_EQ(U32At(w.file, w.vari + 12 + 16), 7u);
  EXPECT_EQ(U32At(w.file, w.func + 8), 2u) << "count from the sites";
  EXPECT_EQ(U32At(w.file, w.func + 12), 0xFFFFFFF0u);
}

// Each row breaks one rule of a program that is otherwise valid, with entries 0, 1 and 2 being the
// script, the second entry and the inner function. The second entry has 4 words, so a site at word
// 3 has no room for an operand, and a label at word 5 is past the end. Word 1 is already the
// operand of hp at word 0.
TEST(CodeProgram, MisuseIsRefused) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*change)(CodeProgram&);
    const char* message;
  } cases[] = {
      {"name without record", [](CodeProgram& p) { p.entries[0].variables.push_back({0, "nobody"}); },
       "'nobody' is used by code entry 'qbl_Script_main'"},
      {"function without record", [](CodeProgram& p) { p.entries[1].functions[0].name = "ghost"; }, "'ghost'"},
      {"site without operand", [](CodeProgram& p) { p.entries[1].variables[0].word = 3; }, "no operand word"},
      {"two names on one word", [](CodeProgram& p) { p.entries[1].functions[0].word = 0; }, "two names at word 0"},
      {"instruction is an operand", [](CodeProgram& p) { p.entries[1].functions[0].word = 1; }, "both an instruction"},
      {"unknown parent", [](CodeProgram& p) { p.entries[2].parent = "nobody"; }, "no entry 'nobody' owns words"},
      {"parent is itself a child", [](CodeProgram& p) { p.entries[2].parent = "inner"; }, "no entry 'inner'"},
      {"child with words", [](CodeProgram& p) { p.entries[2].words = {1}; }, "cannot have words"},
      {"old format child", [](CodeProgram& p) { p.format = CodeFormat::Old; }, "old code format cannot share"},
      {"too many arguments", [](CodeProgram& p) { p.entries[0].arguments = 0x2000; }, "8191"},
      {"label past the end", [](CodeProgram& p) { p.entries[1].labels.push_back({5, "far"}); }, "'far' lies past"},
  };
  for (const Case& c : cases) {
    // A new program for each row, so one change cannot affect the next.
    CodeProgram p = TwoEntries(CodeFormat::SubFunctions);
    c.change(p);
    GameDataWriter w;
    try {
      WriteProgram(w, p);
      // Reached only when WriteProgram did not throw.
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const GameDataError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
    }
  }
}

// Tests both sides of the boundary: 14 is the last old version and 15 the first with
// sub-functions.
TEST(CodeProgram, FormatFollowsTheHeaderVersion) {
  EXPECT_EQ(CodeFormatForVersion(14), CodeFormat::Old);
  EXPECT_EQ(CodeFormatForVersion(15), CodeFormat::SubFunctions);
}

TEST(Textures, RecordsPagesAndImages) {
  GameDataWriter w;
  // One stray byte upsets the alignment of what follows, so the image alignment checked below has
  // to come from padding.
  w.add_chunk("PADS").put_u8(1);
  std::vector<TexturePageEntry> entries(2);
  entries[0].texture = 1;
  entries[0].width = 32;
  entries[1].texture = -3;
  entries[1].label = "page1";
  PutTpag(w.add_chunk("TPAG"), entries);
  std::vector<TexturePage> pages(2);
  pages[0].flags = 1;
  pages[0].width = 64;
  pages[0].image = std::vector<std::uint8_t>{1, 2, 3};
  pages[1].length = 500;  // external page with a declared length
  PutTxtr(w.add_chunk("TXTR"), pages);
  // Gives the label another chunk to be resolved in; the value is compared with the second entry's
  // offset.
  w.add_chunk("REFS").put_offset("page1");
  Bytes f = w.Finish();

  const std::size_t tpag = FindChunk(f, "TPAG")->data;
  ASSERT_EQ(U32At(f, tpag), 2u);
  const std::uint32_t e0 = U32At(f, tpag + 4), e1 = U32At(f, tpag + 8);
  // An entry is 22 bytes, eleven 16-bit fields, with no padding before the next.
  EXPECT_EQ(e1, e0 + 22);
  EXPECT_EQ(U32At(f, e0 + 4) & 0xFFFF, 32u);
  // U32At reads two fields at once, so the low half is taken and read as signed to get -3 back.
  EXPECT_EQ(static_cast<std::int16_t>(U32At(f, e1 + kTexturePageTextureField) & 0xFFFF), -3);
  EXPECT_EQ(U32At(f, FindChunk(f, "REFS")->data), e1);

  const std::size_t txtr = FindChunk(f, "TXTR")->data;
  ASSERT_EQ(U32At(f, txtr), 2u);
  const std::uint32_t r0 = U32At(f, txtr + 4), r1 = U32At(f, txtr + 8);
  EXPECT_EQ(U32At(f, r0), 1u);
  // No length was set for this page, so the field holds the size of the image, 3 bytes.
  EXPECT_EQ(U32At(f, r0 + 8), 3u);
  EXPECT_EQ(U32At(f, r0 + 12), 64u);
  // A file offset to the image bytes, not one relative to the record.
  const std::uint32_t image = U32At(f, r0 + 24);
  EXPECT_EQ(image % 4, 0u);
  EXPECT_EQ(f[image + 2], 3);
  EXPECT_EQ(U32At(f, r1 + 8), 500u);
  // A page without an image has offset 0, even though its declared length is 500.
  EXPECT_EQ(U32At(f, r1 + 24), 0u);
}

} // namespace
} // namespace solvane::gamedata
