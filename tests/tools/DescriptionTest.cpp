/*
 * Packs small game descriptions from text and checks the outcome in two tables. Each row of the
 * good table pairs a text with a callback that makes the same file through GameDataWriter, and the
 * two byte strings must be equal. Each row of the bad table pairs a text with the line and a
 * fragment of the message its error must carry. The tests after the tables cover what a row cannot
 * hold: deep nesting, arbitrary bytes, file errors and the demo game. Two of them read words back
 * at fixed offsets instead of comparing with the writer. The tests share no changing state, so
 * they can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "support/DemoGame.h"
#include "FileBytes.h"
#include "gamedata/ChunkBuilder.h"
#include "gamedata/GameDataWriter.h"
#include "gamedata/chunks/Acrv.h"
#include "gamedata/chunks/Gen8.h"
#include "gamedata/chunks/Path.h"
#include "gamedata/chunks/Tmln.h"
#include "gamedata/chunks/Font.h"
#include "gamedata/chunks/Shdr.h"
#include "gamedata/chunks/Tpag.h"
#include "gamedata/description/Description.h"

namespace solvane::gamedata {
namespace {

using namespace testing;

// A description and the same file built with the writer directly.
struct GoodCase {
  // Becomes the last part of the test's name, so it must be unique in the table and made of
  // letters, digits and underscores, as GoogleTest demands.
  const char* name;
  // Passed on as a C string, so a real NUL would end it early. A row that needs one writes it as
  // an escape for the description parser to turn into a byte.
  const char* text;
  // Receives an empty writer and adds the expected content to it. It must leave Finish to the
  // test, which calls it once afterwards.
  std::function<void(GameDataWriter&)> build;
};

class GoodDescription : public ::testing::TestWithParam<GoodCase> {};

// Comparing whole files means that chunk order, lengths, string placement and label offsets all
// count, not just the values a row is named for. When a row fails, either the text or its callback
// may be the side that differs.
TEST_P(GoodDescription, PacksLikeTheWriter) {
  const GoodCase& c = GetParam();
  PackResult result = PackDescription(c.text, "good.game");
  // Stops here on an error, since a failed result has no bytes and the comparison below would hide
  // the message.
  ASSERT_TRUE(result.ok()) << result.error;
  GameDataWriter writer;
  c.build(writer);
  EXPECT_EQ(result.bytes, writer.Finish());
}

// To cover a new statement, put it in the text and make the matching writer call in the callback.
// Fields that a callback leaves alone rely on the defaults of the record struct, so such a row
// also checks that the description falls back to the same defaults.
const GoodCase kGoodCases[] = {
    {"Empty", "", [](GameDataWriter&) {}},
    {"CommentsAndBlankLines", "# nothing here\n\n   # still nothing\n", [](GameDataWriter&) {}},
    {"HeaderWithEveryField",
     R"(header {
          debug on
          version 14
          name "N"; config none; project "P"
          max_instance_id 7
          max_tile_id 0x10
          game_id 3
          guid "00112233 44556677" "8899aabbccddeeff"
          window 320 200
          window_flags fullscreen workshop 0x4
          checksum 9
          digest "0102030405060708090a0b0c0d0e0f10"
          build_time 123456789012
          display_name "Shown"
          speed 30.5
          function_classes -1
          app_id 11
          debugger_port 6700
          room_order 2 0 1
        })",
     [](GameDataWriter& w) {
       Gen8Header h;
       h.debug_services = true;
       h.version = 14;
       h.name = "N";
       // The word none gives an absent string, which the records keep apart from an empty one by
       // using nullopt.
       h.config = std::nullopt;
       h.project = "P";
       h.max_instance_id = 7;
       h.max_tile_id = 16;
       h.game_id = 3;
       // Counts 0x00, 0x11, 0x22 up to 15 * 0x11 = 0xFF, which still fits a byte. The text gives
       // the same 16 bytes as two quoted pieces, the first with a space between bytes, so the
       // pieces must be joined.
       for (std::uint8_t i = 0; i < 16; ++i) h.guid[i] = static_cast<std::uint8_t>(i * 0x11);
       h.window_width = 320;
       h.window_height = 200;
       // Flag names and plain numbers may be mixed on one line and are combined by OR.
       h.window_flags = kWindowFullScreen | kWindowWorkshop | 4;
       h.checksum = 9;
       for (std::uint8_t i = 0; i < 16; ++i) h.digest[i] = static_cast<std::uint8_t>(i + 1);
       h.build_time = 123456789012;
       h.display_name = "Shown";
       h.game_speed = 30.5;
       // An unsigned field accepts -1 and stores it as 64 set bits.
       h.function_classes = ~std::uint64_t{0};
       h.app_id = 11;
       h.debugger_port = 6700;
       h.room_order = {2, 0, 1};
       WriteGen8(w, h);
     }},
    {"OldHeaderUnderAnotherTag", "header \"GEN7\" { version 7\n room_order 4 }",
     [](GameDataWriter& w) {
       Gen8Header h;
       h.version = 7;
       h.room_order = {4};
       // The quoted tag after header in the text replaces the chunk's usual name, here through the
       // third argument.
       WriteGen8(w, h, "GEN7");
     }},
    {"StringsPlacedAfterAChunk", "chunk \"AAAA\" { u8 1 }\nstrings { \"a\" \"b\"\n \"a\" }\nchunk BBBB { string \"c\" }",
     [](GameDataWriter& w) {
       w.add_chunk("AAAA").put_u8(1);
       // The table is asked for between the two chunks, matching where the strings block stands in
       // the text. The text lists "a" twice but the callback adds it once, so a repeated string
       // must add nothing.
       w.add_string_table();
       w.add_string("a");
       w.add_string("b");
       w.add_chunk("BBBB").put_string("c");
     }},
    {"StringsFirstWhenNotPlaced", "chunk \"AAAA\" { string \"x\" none; string_index \"y\" \"x\" }",
     [](GameDataWriter& w) {
       // Neither side asks for a place for the string table, so both depend on the default one.
       // The string "x" is used first by offset and later by index, after "y" has come between, so
       // the index must find the existing entry.
       ChunkBuilder& c = w.add_chunk("AAAA");
       c.put_string("x");
       c.put_string(std::nullopt);
       c.put_string_index("y");
       c.put_string_index("x");
     }},
    {"EveryDataStatement",
     R"(chunk "DATA" {
          u8 1 255 -1; s8 -128
          u16 0xBEEF; s16 -2
          u32 4294967295 -2147483648; s32 -1
          u64 0xFFFFFFFFFFFFFFFF; s64 -9223372036854775808
          f32 1.5; f64 -0.25 1e3
          hex "DE AD" beef
          bytes "ab\x00\n\t\"\\\101\u00e9"
          zeros 3
          align 8
        })",
     [](GameDataWriter& w) {
       ChunkBuilder& c = w.add_chunk("DATA");
       c.put_u8(1);
       c.put_u8(255);
       // The text says -1 here and -128 on the next value, which become 0xFF and 0x80. Unsigned
       // statements take negative numbers down to the signed minimum of their width; the bad table
       // holds the first value beyond it, u8 -129.
       c.put_u8(255);
       c.put_u8(0x80);
       c.put_u16(0xBEEF);
       c.put_u16(0xFFFE);
       c.put_u32(0xFFFFFFFF);
       c.put_u32(0x80000000);
       c.put_s32(-1);
       c.put_u64(~std::uint64_t{0});
       // The lowest signed 64-bit number, -9223372036854775808, has just its top bit set.
       c.put_u64(std::uint64_t{1} << 63);
       c.put_f32(1.5f);
       c.put_f64(-0.25);
       c.put_f64(1000.0);
       // One hex statement takes quoted and bare pieces and joins them into a single run of bytes.
       c.put_bytes(Bytes{0xDE, 0xAD, 0xBE, 0xEF});
       // The length is given because the NUL in third place would otherwise cut the text to "ab".
       // The 10 bytes are a, b, NUL, newline, tab, quote, backslash, A (octal 101) and the two
       // UTF-8 bytes of U+00E9.
       c.put_text(std::string_view("ab\0\n\t\"\\A\xC3\xA9", 10));
       c.put_zeros(3);
       // The statements above add up to 73 bytes of data, so the next multiple of 8 is 80.
       c.align(8);
     }},
    {"LabelsAcrossChunksBothWays",
     "chunk \"AAAA\" { label start; offset end; offset start 4 }\nchunk \"BBBB\" { u32 0; label end; offset start -1 }",
     [](GameDataWriter& w) {
       ChunkBuilder& a = w.add_chunk("AAAA");
       a.mark("start");
       // The label is used before the later chunk defines it, so offsets can be filled in only
       // once the whole text has been read. Labels share one namespace across chunks, which is
       // also why the bad table rejects a second "a" in another chunk.
       a.put_offset("end");
       a.put_offset("start", 4);
       ChunkBuilder& b = w.add_chunk("BBBB");
       b.put_u32(0);
       b.mark("end");
       // The optional number is added to the label's position, so this points one byte before
       // start.
       b.put_offset("start", -1);
     }},
    {"BrokenFileHooks",
     "chunk \"EMPT\" { }\nchunk \"LONG\" { declared_length 99; u8 1 }\nraw { bytes \"GEN\" }\nform_length 5\ntruncate 30",
     [](GameDataWriter& w) {
       w.add_chunk("EMPT");
       ChunkBuilder& c = w.add_chunk("LONG");
       // The stated length replaces the computed one while the data stays a single byte. These
       // hooks exist in the language to make files whose lengths disagree with their contents.
       c.override_declared_length(99);
       c.put_u8(1);
       w.add_raw().put_text("GEN");
       w.override_form_length(5);
       w.truncate_to(30);
     }},
    {"Shaders",
     "shaders { shader \"s\" { vertex \"v\"; source 7 0x40; attributes \"a\" none; extension 1; block 0 \"0102\" }; empty; "
     "shader none { at 9; attribute_count 5 }; count 7 }",
     [](GameDataWriter& w) {
       ShadersChunk shaders;
       ShaderRecord r;
       r.name.text = "s";
       // The keyword vertex is another way to write source 0.
       r.sources[0].text = "v";
       // A number in place of a quoted text is stored as the raw word, with no string behind it.
       r.sources[7].raw = 0x40;
       r.attributes = {ShaderText{"a", std::nullopt}, ShaderText{}};
       r.extension = 1;
       r.blocks[0] = std::vector<std::uint8_t>{1, 2};
       shaders.slots.push_back(r);
       // The word empty keeps a slot in the list without a record, so the records after it keep
       // their index.
       shaders.slots.push_back(std::nullopt);
       ShaderRecord broken;
       broken.at = 9;
       broken.attribute_count = 5;
       shaders.slots.push_back(broken);
       // Overrides the count that would follow from the three slots.
       shaders.count = 7;
       PutShdr(w.add_chunk("SHDR"), shaders);
     }},
    {"Fonts",
     "texture_pages { page 0 0 0 8 8 label fp }\n"
     "fonts { font \"f\" { typeface \"T\"; size -9.5; bold on; first 33; last 90; charset 1; antialias 2; page fp\n"
     "  scale 2 3; ascender_offset 4; ascender 5; sdf_spread 6; line_height 7\n"
     "  glyph \"A\" 1 2 3 4 5 -6 7 kern \"B\" -2 kern 0x25AF 3; glyph 0x42 0 0 0 0 9 0 0 }; empty }",
     [](GameDataWriter& w) {
       TexturePageEntry e;
       // The last two numbers of the page statement set the stored, cropped and frame sizes
       // together.
       e.width = e.height = e.crop_width = e.crop_height = e.frame_width = e.frame_height = 8;
       e.label = "fp";
       PutTpag(w.add_chunk("TPAG"), {e});
       FontRecord r;
       r.name = "f";
       r.typeface = "T";
       r.size = -9.5f;
       r.bold = true;
       // The range is taken as written and not worked out from the glyphs, which here are
       // characters 65 and 66.
       r.first = 33;
       r.last = 90;
       r.charset = 1;
       r.antialias = 2;
       // The page is named by the label set in texture_pages; the row below gives a plain offset
       // instead.
       r.page.label = "fp";
       r.scale_x = 2;
       r.scale_y = 3;
       r.ascender_offset = 4;
       r.ascender = 5;
       r.sdf_spread = 6;
       r.line_height = 7;
       // A glyph may be given as a one-character string or as a number, and so may the previous
       // character of a kern pair. Each kern adds one pair to the glyph it follows on the line.
       r.glyphs = {{'A', 1, 2, 3, 4, 5, -6, 7, {{'B', -2}, {std::int16_t(0x25AF), 3}}}, {0x42, 0, 0, 0, 0, 9, 0, 0, {}}};
       PutFont(w.add_chunk("FONT"), FontLayout::Current, {r, std::nullopt});
     }},
    {"FontsOldLayout", "fonts { layout old; font none { size 11.7; page 40 } }",
     [](GameDataWriter& w) {
       FontRecord r;
       r.name = std::nullopt;
       r.size = 11.7f;
       r.page.offset = 40;
       PutFont(w.add_chunk("FONT"), FontLayout::Old, {r});
     }},
    {"Paths",
     "paths { path \"p\" { kind smooth; closed on; precision -2; point 1 2 3; point 4.5 -6 }\n"
     "  empty; path none { kind 7; count 9 } }",
     [](GameDataWriter& w) {
       PathRecord p;
       p.name = "p";
       // The word smooth stands for 1; a kind may also be a plain number, as the 7 in the broken
       // path shows.
       p.kind = 1;
       p.closed = true;
       p.precision = -2;
       // The second point leaves out its third value, which then becomes 100 and not 0.
       p.points = {{1, 2, 3}, {4.5f, -6, 100}};
       PathRecord broken;
       broken.name = std::nullopt;
       broken.kind = 7;
       // States nine points while the record holds none.
       broken.count = 9;
       PutPath(w.add_chunk("PATH"), {p, std::nullopt, broken});
     }},
    {"Timelines",
     "timelines { timeline \"t\" { moment 0 3; moment 5 none; moment 9 noevent }\n"
     "  empty; timeline none { moment -2 0x7FFFFFFF; count 9 } }",
     [](GameDataWriter& w) {
       TimelineRecord t;
       t.name = "t";
       // Both special words give -1 as the last value, but they differ in the flag: none keeps it
       // true and noevent makes it false.
       t.moments = {{0, true, 3}, {5, true, -1}, {9, false, -1}};
       TimelineRecord broken;
       broken.name = std::nullopt;
       broken.moments = {{-2, true, 0x7FFFFFFF}};
       broken.count = 9;
       PutTmln(w.add_chunk("TMLN"), {t, std::nullopt, broken});
     }},
    {"AnimCurves",
     "animcurves { curve \"c\" { channel \"x\" { type bezier; iterations 3; point 0 1 -0.5 2 0.25 -4; point 1 2 }\n"
     "  channel none { type -7 } }\n"
     "  empty; curve none { count 5; channel \"y\" { type smooth; count 2 } } }",
     [](GameDataWriter& w) {
       AnimCurveRecord c;
       c.name = "c";
       CurveChannelRecord x;
       x.name = "x";
       x.type = 2;
       x.iterations = 3;
       // A point takes either two numbers or six. With two, as in the second point, the remaining
       // four are zero; three numbers are an error in the bad table.
       x.points = {{0, 1, -0.5f, 2, 0.25f, -4}, {1, 2, 0, 0, 0, 0}};
       CurveChannelRecord unnamed;
       unnamed.name = std::nullopt;
       unnamed.type = -7;
       c.channels = {x, unnamed};
       AnimCurveRecord broken;
       broken.name = std::nullopt;
       // States five channels while one is present. The channel in it likewise states two points
       // and has none.
       broken.count = 5;
       CurveChannelRecord y;
       y.name = "y";
       y.type = 1;
       y.count = 2;
       broken.channels = {y};
       PutAcrv(w.add_chunk("ACRV"), {c, std::nullopt, broken});
     }},
    {"ChunkWithoutBlockAndStringsWithLength", "chunk ZZZZ\nstrings { declared_length 3 }",
     [](GameDataWriter& w) {
       // A chunk may leave out its block and is then empty, whereas a header without a block is an
       // error.
       w.add_chunk("ZZZZ");
       w.add_string_table().override_declared_length(3);
     }},
};

// Names the tests after their rows, so one case can be picked by name with a filter.
INSTANTIATE_TEST_SUITE_P(Snippets, GoodDescription, ::testing::ValuesIn(kGoodCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct BadCase {
  const char* text;
  // Counted from 1, in the text above after its \n escapes have become line breaks.
  int line;
  // Kept short so that the rest of the message can be reworded without touching the table.
  const char* message; // a fragment of the message
};

class BadDescription : public ::testing::TestWithParam<BadCase> {};

// A failure must leave no bytes behind, so that a caller cannot write out half a file. The error
// has to start with the file name and line.
TEST_P(BadDescription, ReportsTheLine) {
  const BadCase& c = GetParam();
  PackResult result = PackDescription(c.text, "bad.game");
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.bytes.empty());
  const std::string prefix = "bad.game:" + std::to_string(c.line) + ": ";
  // Searching backwards from position 0 can match only at the start, so this is a test for a
  // prefix.
  EXPECT_EQ(result.error.rfind(prefix, 0), 0u) << result.error;
  EXPECT_NE(result.error.find(c.message), std::string::npos) << result.error;
}

// The rows also fix which line gets the blame. A block that is never closed is reported where it
// opens, and an unterminated string where it starts. A repeated statement or label is reported at
// the second place. An undefined label is reported at the offset that uses it. A header field that
// needs a newer version is reported at the field, even when the version line comes after it, so
// that check must wait until the header has been read. With several such fields, the row expects
// the first in the text.
const BadCase kBadCases[] = {
    // Syntax
    {"fonts {\n font \"f\" {\n glyph \"AB\" 0 0 0 0 0 0 0 } }", 3, "one character"},
    {"fonts {\n font \"f\" { glyph 65 0 0 0 0 0 0 0 kern 66 } }", 2, "kern PREV AMOUNT"},
    {"fonts {\n font \"f\" { glyph 65 0 0 0 0 0 0 } }", 2, "glyph takes"},
    {"fonts {\n font \"f\" { size 1; size 2 } }", 2, "already given"},
    {"fonts {\n font \"f\" { page nowhere } }", 2, "nowhere"},
    {"fonts {\n layout new }", 2, "current or old"},
    {"backgrounds {\n tileset \"t\" {\n tile 1 2\n tile 3 } }", 4, "as many frames as the first"},
    {"backgrounds {\n tileset \"t\" { size 8 } }", 2, "size"},
    {"backgrounds {\n tileset \"t\" { columns 2; columns 3 } }", 2, "already given"},
    {"backgrounds {\n tileset \"t\" { page nowhere } }", 2, "nowhere"},
    {"backgrounds {\n tile 1 }", 2, "in backgrounds"},
    {"paths {\n path \"p\" { point 1 } }", 2, "point"},
    {"paths {\n path \"p\" { closed on; closed off } }", 2, "already given"},
    {"paths {\n path \"p\" { speed 3 } }", 2, "in a path"},
    {"paths {\n point 1 2 }", 2, "in paths"},
    {"timelines {\n timeline \"t\" { moment 1 } }", 2, "moment"},
    {"timelines {\n timeline \"t\" { count 1; count 2 } }", 2, "already given"},
    {"timelines {\n timeline \"t\" { step 3 } }", 2, "in a timeline"},
    {"timelines {\n moment 1 none }", 2, "in timelines"},
    {"animcurves {\n curve \"c\" { channel \"x\" { point 1 2 3 } } }", 2, "handle offsets"},
    {"animcurves {\n curve \"c\" { channel \"x\" { type 1; type 2 } } }", 2, "already given"},
    {"animcurves {\n curve \"c\" { channel \"x\" { bend 2 } } }", 2, "in a channel"},
    {"animcurves {\n curve \"c\" { point 0 0 } }", 2, "in a curve"},
    {"animcurves {\n channel \"x\" { } }", 2, "in animcurves"},
    {"code { entry \"a\" { } }\ntimelines {\n timeline \"t\" { moment 1 \"b\" } }", 3, "b"},
    {"sequences {\n sequence \"s\" { track wobble \"t\" { } } }", 2, "unknown track kind 'wobble'"},
    {"sequences {\n sequence \"s\" { track group \"t\" { key 0 1 { } } } }", 2, "has no keys"},
    {"sequences {\n sequence \"s\" { track graphic \"t\" { interpolation 1 } } }", 2, "only colour and real"},
    {"sequences {\n sequence \"s\" { track audio \"t\" { key 0 1 { channel 0 1 2 } } } }", 2, "3 values"},
    {"sequences {\n sequence \"s\" { track bool \"t\" { key 0 1 { channel 0 1 { } } } } }", 2, "only colour and real keys"},
    {"sequences {\n sequence \"s\" { moment 0 0 { channel 0 1 } } }", 2, "exactly when its flag"},
    {"sequences {\n sequence \"s\" { moment 0 0 { channel 0 0 \"f\" } } }", 2, "exactly when its flag"},
    {"sequences {\n sequence \"s\" { shift 4 } }", 2, "out of range"},
    {"sequences {\n track group \"t\" { } }", 2, "in sequences"},
    {"header {\n version 17\n", 1, "never closed"},
    {"shaders {\n shader \"a\" {\n colour 1 } }", 3, "unknown statement 'colour' in shader"},
    {"shaders {\n bogus }", 2, "unknown statement 'bogus' in shaders"},
    {"shaders {\n shader \"a\" { source 8 \"x\" } }", 2, ""},
    {"\n}\n", 2, "without a matching"},
    {"\n{ }", 2, "must follow a directive"},
    {"header\n{\n}", 2, "must follow a directive"},
    {"header", 1, "needs a block"},
    {"strings { \"abc\n\" }", 1, "unterminated string"},
    {"strings { \"a\\q\" }", 1, "unknown escape"},
    {"strings { \"\\x\" }", 1, "\\x needs"},
    {"strings { \"\\u12\" }", 1, "\\u needs 4"},
    {"strings { \"\\ud800\" }", 1, "not a valid character"},
    {"strings { \"\\777\" }", 1, "octal"},
    {"\n\nfoo\x01 1", 3, "control character"},
    {"\"header\" { }", 1, "expected a directive"},
    // Directives
    {"\nbogus 1", 2, "unknown directive 'bogus'"},
    {"chunk \"ABC\" { }", 1, "4 characters"},
    {"chunk \"ABCDE\" { }", 1, "4 characters"},
    {"chunk { }", 1, "chunk takes 1 argument"},
    {"chunk \"AAAA\" {\n u8 1\n frob 2\n}", 3, "unknown statement 'frob'"},
    {"chunk \"AAAA\" {\n u8 256\n}", 2, "out of range"},
    {"chunk \"AAAA\" {\n u8 -129\n}", 2, "out of range"},
    {"chunk \"AAAA\" {\n u32 4294967296\n}", 2, "out of range"},
    {"chunk \"AAAA\" {\n u64 18446744073709551616\n}", 2, "out of range"},
    {"chunk \"AAAA\" {\n u16 12abc\n}", 2, "expected a number"},
    {"chunk \"AAAA\" {\n u16 \"12\"\n}", 2, "expected a number"},
    {"chunk \"AAAA\" {\n f64 one\n}", 2, "expected a number"},
    {"chunk \"AAAA\" {\n u8\n}", 2, "u8 takes at least 1 argument"},
    {"chunk \"AAAA\" {\n hex \"ABC\"\n}", 2, "odd number"},
    {"chunk \"AAAA\" {\n hex \"A B\"\n}", 2, "bad hexadecimal"},
    {"chunk \"AAAA\" {\n hex \"zz\"\n}", 2, "bad hexadecimal"},
    {"chunk \"AAAA\" {\n string hello\n}", 2, "quoted string or none"},
    {"chunk \"AAAA\" {\n zeros 100000000000\n}", 2, "out of range"},
    {"chunk \"AAAA\" {\n align 0\n}", 2, "out of range"},
    {"chunk \"AAAA\" {\n u8 1 { }\n}", 2, "does not take a block"},
    {"chunk \"AAAA\" {\n label a\n}\nchunk \"BBBB\" {\n label a\n}", 5, "already defined on line 2"},
    {"chunk \"AAAA\" {\n u8 0\n offset missing\n}", 3, "undefined label 'missing'"},
    {"chunk \"AAAA\" {\n label \"quoted\"\n}", 2, "expected a name"},
    {"chunk \"AAAA\" {\n declared_length 1\n declared_length 2\n}", 3, "already given"},
    {"raw { declared_length 2 }", 1, "unknown statement 'declared_length' in raw"},
    {"strings { }\nstrings { }", 2, "already given on line 1"},
    {"strings {\n \"a\" b\n}", 2, "quoted strings"},
    {"form_length 1\nform_length 2", 2, "already given"},
    {"form_length -1", 1, "out of range"},
    {"truncate", 1, "truncate takes 1 argument"},
    // Header
    {"header {\n colour red\n}", 2, "unknown header field 'colour'"},
    {"header {\n version 256\n}", 2, "out of range"},
    {"header {\n name Demo\n}", 2, "quoted string or none"},
    {"header {\n debug maybe\n}", 2, "expected on or off"},
    {"header {\n window 640\n}", 2, "window takes 2 arguments"},
    {"header {\n window_flags sideways\n}", 2, "unknown window flag"},
    {"header {\n guid \"0011\"\n}", 2, "16 bytes"},
    {"header {\n name \"a\"\n name \"b\"\n}", 3, "already given on line 2"},
    {"header {\n speed 30\n version 10\n}", 2, "speed needs header version 11"},
    {"header {\n version 9\n display_name \"x\"\n}", 3, "display_name needs header version 10"},
    {"header {\n version 7\n window 1 1\n}", 3, "window needs header version 8"},
    {"header {\n version 13\n debugger_port 1\n}", 3, "debugger_port needs header version 14"},
    {"header {\n version 9\n speed 1\n room_order 1\n window 1 1\n display_name none\n}", 3, "speed needs"},
    {"header \"GE\" { }", 1, "4 characters"},
};

// Without a name function these tests are numbered by position, so a row put in the middle
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Snippets, BadDescription, ::testing::ValuesIn(kBadCases));

// The text is also wrong in two other ways: "a" is no directive and no block is closed. The depth
// limit must therefore be met while the blocks are still being read, before either of those errors
// is reported.
TEST(Description, DeepNestingIsAnErrorNotAStackOverflow) {
  std::string text;
  for (int depth = 0; depth < 10000; ++depth) text += "a {\n";
  PackResult result = PackDescription(text, "deep.game");
  EXPECT_NE(result.error.find("nested too deeply"), std::string::npos) << result.error;
}

// The one test that compares a whole message with a line number in it; the bad table looks at the
// prefix and a fragment. The path appears just as it was passed in.
TEST(Description, ErrorMessageFormat) {
  PackResult result = PackDescription("\n\nnope", "games/x.game");
  EXPECT_EQ(result.error, "games/x.game:3: unknown directive 'nope'");
}

TEST(Description, EveryByteValueIsHandledWithoutCrashing) {
  // Arbitrary bytes, including NUL and invalid UTF-8, must give an error or a file.
  std::string junk;
  for (int i = 0; i < 256; ++i) junk += static_cast<char>(i);
  // Starts at 0, 7, 14 and so on up to 252, so 37 tails are tried, each opening with a different
  // byte. The start at 35 falls on '#', which opens a comment, so either outcome has to be
  // accepted.
  for (std::size_t start = 0; start < junk.size(); start += 7) {
    PackResult result = PackDescription(junk.substr(start), "junk");
    EXPECT_TRUE(result.ok() || result.error.rfind("junk:", 0) == 0) << result.error;
  }
}

// No line has been read when opening fails, so this message has the path without a line number.
TEST(Description, MissingFileIsAnError) {
  PackResult result = PackDescriptionFile("/nonexistent/dir/none.game");
  EXPECT_FALSE(result.ok());
  EXPECT_NE(result.error.find("/nonexistent/dir/none.game: cannot open"), std::string::npos);
  // A directory can sometimes be opened like a file and fail only when read, so this covers an
  // error after a successful open.
  EXPECT_FALSE(PackDescriptionFile("/").ok());
}

TEST(Description, RoomSequenceListBesideAFirstLayerOfSequenceElements) {
  // The room's own list and the first layer's elements are two lists.
  const PackResult result = PackDescription(
      "header { version 17 }\nsequences { sequence \"s\" { length 5 } }\n"
      "rooms { room \"rm\" { size 16 16; sequences 0\n"
      "  layer \"L\" { id 1; depth 0; sequence { name \"e\"; sequence 0 } } } }\n");
  EXPECT_TRUE(result.ok()) << result.error;
}

// Reads the packed demo back at fixed offsets, counted from the start of each chunk's data.
// Changing the demo's name, window size, speed or welcome text means changing the values here too.
TEST(Description, DemoGamePacks) {
  PackResult result = demogame::PackDemo();
  ASSERT_TRUE(result.ok()) << result.error;
  // The streamed background sound goes beside the game.
  ASSERT_EQ(result.files.size(), 1u);
  EXPECT_EQ(result.files[0].first, "music.ogg");
  const Bytes& f = result.bytes;
  // The outer length leaves out its own 8-byte header of tag and length.
  EXPECT_EQ(U32At(f, 4), f.size() - 8);
  auto gen8 = FindChunk(f, "GEN8");
  ASSERT_TRUE(gen8);
  EXPECT_EQ(f[gen8->data], 1) << "no debug server for the demo";
  EXPECT_EQ(f[gen8->data + 1], 17);
  // A string field holds the offset of the characters themselves, so it is read without skipping a
  // length.
  EXPECT_EQ(StringAt(f, U32At(f, gen8->data + 4)), "Demo");
  EXPECT_EQ(U32At(f, gen8->data + 60), 640u);
  EXPECT_EQ(U32At(f, gen8->data + 64), 480u);
  EXPECT_EQ(F64At(f, gen8->data + 104), 60.0);
  EXPECT_NE(U32At(f, gen8->data + 40), 0u) << "the runner refuses a header without a project name";
  auto strg = FindChunk(f, "STRG");
  ASSERT_TRUE(strg);
  std::vector<std::string> texts;
  // The table starts with its count, followed by one 4-byte offset per string. Each offset leads
  // to the string's length word, so 4 more bytes are skipped to reach the characters.
  for (std::uint32_t i = 0; i < U32At(f, strg->data); ++i)
    texts.push_back(StringAt(f, U32At(f, strg->data + 4 + 4 * i) + 4));
  EXPECT_NE(std::find(texts.begin(), texts.end(), "title: welcome"), texts.end());
}

// The embedded curve form as sequence data carries it, read back word by
// word from its layout: a word not read, the channel count, then each
// channel's name offset, type, iterations, point count and six floats a point.
TEST(EmbeddedCurve, LayoutWhereItStands) {
  AnimCurveRecord curve;
  // Must leave no trace in the output: the embedded form has no place for the curve's own name,
  // and the size check below would catch an added string.
  curve.name = "ignored";
  CurveChannelRecord c;
  c.name = std::nullopt;
  c.type = 1;
  c.iterations = 9;
  c.points = {{0.5f, -2, 1, 2, 3, 4}};
  curve.channels = {c};
  GameDataWriter w;
  ChunkBuilder& chunk = w.add_chunk("ZZZZ");
  // Puts the curve at an odd place, 4 bytes into the chunk, to show that it is written where the
  // builder stands.
  chunk.put_u32(0xABCD);
  PutEmbeddedCurve(chunk, curve);
  const Bytes bytes = w.Finish();
  // The outer header, the chunk header, the word put first, the curve's two leading words, the
  // channel's four words and one point of six floats: 68 bytes. Nothing is left for a string
  // table, as no string was put.
  ASSERT_EQ(bytes.size(), 8u + 8u + 4u + 8u + 16u + 24u);
  // Where the curve begins: 8 + 8 + 4. The checks start at the second word because the first is
  // the one that is not read.
  const std::size_t at = 20;
  EXPECT_EQ(U32At(bytes, at + 4), 1u);
  // A channel without a name stores 0 in place of a string offset.
  EXPECT_EQ(U32At(bytes, at + 8), 0u);
  EXPECT_EQ(U32At(bytes, at + 12), 1u);
  EXPECT_EQ(U32At(bytes, at + 16), 9u);
  EXPECT_EQ(U32At(bytes, at + 20), 1u);
  const float want[6] = {0.5f, -2, 1, 2, 3, 4};
  for (int i = 0; i < 6; ++i) {
    float f;
    const std::uint32_t word = U32At(bytes, at + 24 + 4 * i);
    // Copies the bits of the word into a float; a cast would convert the number instead. The
    // wanted values have exact float forms, so they can be compared for equality.
    std::memcpy(&f, &word, 4);
    EXPECT_EQ(f, want[i]) << i;
  }
}

} // namespace
} // namespace solvane::gamedata
