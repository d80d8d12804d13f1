// The scripts, global_init, game_end, options and languages directives:
// each snippet packs exactly like the writer, the writer lays the chunks out
// as the runner reads them, and mistakes name their line.
#include <gtest/gtest.h>

#include <functional>

#include "FileBytes.h"
#include "gamedata/GameDataWriter.h"
#include "gamedata/chunks/Code.h"
#include "gamedata/chunks/CodeList.h"
#include "gamedata/chunks/Lang.h"
#include "gamedata/chunks/Optn.h"
#include "gamedata/chunks/Scpt.h"
#include "gamedata/description/Description.h"

namespace solvane::gamedata {
namespace {

using namespace testing;

// One description snippet and the writer calls that must give the same file. The name becomes part
// of the test name, so it has to be unique and made of letters and digits only.
struct GoodCase {
  const char* name;
  const char* text;
  std::function<void(GameDataWriter&)> build;
};

class GoodSettingsDescription : public ::testing::TestWithParam<GoodCase> {};

// The snippet and the builder go through separate writers and the whole files are compared, so
// chunk order, string order and padding must agree as well as the values. Checking ok first makes
// a parse error show its message instead of a long byte difference.
TEST_P(GoodSettingsDescription, PacksLikeTheWriter) {
  const GoodCase& c = GetParam();
  PackResult result = PackDescription(c.text, "good.game");
  ASSERT_TRUE(result.ok()) << result.error;
  GameDataWriter writer;
  c.build(writer);
  EXPECT_EQ(result.bytes, writer.Finish());
}

// Builds the program that the snippets spell out as two entries with words 1 and 2. The first name
// gets code index 0 and the second index 1, which the expected records rely on.
CodeProgram TwoEntries(const char* first, const char* second) {
  CodeProgram p;
  CodeEntry a;
  a.name = first;
  a.words = {1};
  CodeEntry b;
  b.name = second;
  b.words = {2};
  p.entries = {a, b};
  return p;
}

const GoodCase kGoodCases[] = {
    {"ScriptsNameCodeEntriesOfALaterDirective",
     R"(scripts {
          script "qbl_Script_a" code "second"
          empty
          script none code 0x80000001
          script "b" text "return 1"
        }
        code { entry "first" { words 1 }; entry "second" { words 2 } })",
     [](GameDataWriter& w) {
       // Both chunks are added before either is filled, to fix their order in the file. The first
       // reference is still used after the second add_chunk, so adding a chunk must not invalidate
       // builders handed out earlier.
       ChunkBuilder& scpt = w.add_chunk("SCPT");
       ChunkBuilder& code = w.add_chunk("CODE");
       // "second" resolves to index 1 although its code directive comes after the scripts. The
       // bare word empty becomes an empty slot, a number is kept as written even with its top bit
       // set, and a script given as text has code index 0.
       PutScpt(scpt, {ScriptRecord{"qbl_Script_a", 1, std::nullopt}, std::nullopt,
                      ScriptRecord{std::nullopt, 0x80000001, std::nullopt}, ScriptRecord{"b", 0, "return 1"}});
       PutCode(code, TwoEntries("first", "second"));
     }},
    {"CodeListsForGlobalInitAndGameEnd",
     R"(code { entry "init" { words 1 }; entry "end" { words 2 } }
        global_init { code "end" "init"; code 7 }
        game_end { code "end" })",
     [](GameDataWriter& w) {
       ChunkBuilder& code = w.add_chunk("CODE");
       ChunkBuilder& glob = w.add_chunk("GLOB");
       ChunkBuilder& qben = w.add_chunk("QBEN");
       PutCode(code, TwoEntries("init", "end"));
       // Names and numbers may be mixed in one list and keep their written order, across
       // statements too: "end" is 1, "init" is 0, and 7 passes through although only two entries
       // exist.
       PutCodeList(glob, {1, 0, 7});
       PutCodeList(qben, {1});
     }},
    {"EmptyCodeListsNeedNoCode", "global_init { }\ngame_end { }",
     [](GameDataWriter& w) {
       // A directive with no statements still produces its chunk, holding an empty list, and does
       // not require a code directive.
       PutCodeList(w.add_chunk("GLOB"), {});
       PutCodeList(w.add_chunk("QBEN"), {});
     }},
    {"OptionsWithNamedFlagsAndConstants",
     R"(options {
          flags fullscreen copy_on_write loose_json 0x100
          window_colour 0x00FF00
          constant "@@DrawColour" "0xFF"
          constant "@@VersionMajor" none
        })",
     [](GameDataWriter& w) {
       OptionsChunk o;
       // Named flags and plain numbers on one line are combined with OR, here giving 0x60000101.
       // The shifts start from a 64-bit one because flags go past bit 31, as raw_mouse at bit 36
       // does in the next case.
       o.flags = 1 | std::uint64_t{1} << 29 | std::uint64_t{1} << 30 | 0x100;
       o.window_colour = 0x00FF00;
       o.constants = {{"@@DrawColour", "0xFF"}, {"@@VersionMajor", std::nullopt}};
       PutOptn(w.add_chunk("OPTN"), o);
     }},
    {"OptionsOfAnotherFormatOrCount", "options { marker 0; version 3; constant_count 5; flags raw_mouse }",
     [](GameDataWriter& w) {
       OptionsChunk o;
       o.marker = 0;
       o.version = 3;
       // The count is set by hand and stands although no constants follow, so a description can
       // write a count that disagrees with its contents.
       o.constant_count = 5;
       o.flags = std::uint64_t{1} << 36;
       PutOptn(w.add_chunk("OPTN"), o);
     }},
    {"Languages",
     R"(languages {
          strings "hello" "bye"
          language "English" "en" "Hello" "Bye"
          language "Deutsch" none "Hallo" none
        })",
     [](GameDataWriter& w) {
       LanguagesChunk l;
       l.string_names = {"hello", "bye"};
       // Texts are matched to the string names by position. The word none gives an absent value,
       // both for the second field of a language and for a single text.
       l.languages = {{"English", "en", {"Hello", "Bye"}}, {"Deutsch", std::nullopt, {"Hallo", std::nullopt}}};
       PutLang(w.add_chunk("LANG"), l);
     }},
    {"LanguagesWithCountsByHand", "languages { language_count 1000; string_count 2; strings \"a\"; language \"E\" none }",
     [](GameDataWriter& w) {
       LanguagesChunk l;
       // With counts given by hand, a language with no texts is accepted beside one string name;
       // without them such a mismatch is an error, as the bad cases show.
       l.language_count = 1000;
       l.string_count = 2;
       l.string_names = {"a"};
       l.languages = {{"E", std::nullopt, {}}};
       PutLang(w.add_chunk("LANG"), l);
     }},
};

INSTANTIATE_TEST_SUITE_P(Snippets, GoodSettingsDescription, ::testing::ValuesIn(kGoodCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A faulty snippet, the line the error must name, counted from 1, and a piece of the expected
// message. Only a piece is compared, so the rest of the wording can change freely.
struct BadCase {
  const char* text;
  int line;
  const char* message;
};

class BadSettingsDescription : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadSettingsDescription, ReportsTheLine) {
  const BadCase& c = GetParam();
  PackResult result = PackDescription(c.text, "bad.game");
  ASSERT_FALSE(result.ok());
  // The error must start with file name and line. Searching backwards from position 0 can only
  // match at the very start, so a result of 0 means the prefix is there.
  const std::string prefix = "bad.game:" + std::to_string(c.line) + ": ";
  EXPECT_EQ(result.error.rfind(prefix, 0), 0u) << result.error;
  EXPECT_NE(result.error.find(c.message), std::string::npos) << result.error;
}

const BadCase kBadCases[] = {
    {"code { entry \"a\" }\nscripts {\n script \"s\" code \"b\"\n}", 3, "no code entry named 'b'"},
    {"scripts {\n script \"s\"\n}", 2, "script takes a name and then code"},
    {"scripts {\n script \"s\" run \"x\"\n}", 2, "expected code or text, found 'run'"},
    {"scripts {\n script \"s\" code main\n}", 2, "expected a number"},
    {"scripts {\n empty 1\n}", 2, "empty takes 0 arguments"},
    {"scripts {\n frob\n}", 2, "unknown statement 'frob' in scripts"},
    {"scripts { }\nscripts { }", 2, "already given on line 1"},
    {"global_init {\n code\n}", 2, "code takes at least 1 argument"},
    {"global_init {\n entry 1\n}", 2, "unknown statement 'entry' in global_init"},
    {"game_end {\n code 1\n code \"nowhere\"\n}", 3, "no code entry named 'nowhere'"},
    {"game_end {\n code 4294967296\n}", 2, "out of range"},
    {"options {\n flags sideways\n}", 2, "unknown option flag 'sideways'"},
    {"options {\n version 2\n version 3\n}", 3, "already given on line 2"},
    {"options {\n constant \"a\"\n}", 2, "constant takes 2 arguments"},
    {"options {\n marker 2147483648\n}", 2, "out of range"},
    {"options {\n colour 1\n}", 2, "unknown statement 'colour' in options"},
    {"languages {\n strings \"a\" \"b\"\n language \"E\" \"en\" \"x\"\n}", 3, "language has 1 texts for 2 strings"},
    {"languages {\n language \"E\"\n}", 2, "language takes at least 2 arguments"},
    {"languages {\n strings \"a\"\n strings \"b\"\n}", 3, "already given on line 2"},
    {"languages {\n strings a\n}", 2, "quoted string or none"},
};

// With no name generator these cases are numbered in table order, so inserting a row renames the
// ones after it.
INSTANTIATE_TEST_SUITE_P(Snippets, BadSettingsDescription, ::testing::ValuesIn(kBadCases));

// The bytes as the runner reads them.
TEST(GameSettingsChunks, LayoutAsTheRunnerReadsIt) {
  // Checks the bytes without the chunk writers as a reference, so a mistake shared by the
  // description and the writer still shows up.
  PackResult result = PackDescription(R"(
    code { entry "main" { words 1 }; entry "init" { words 2 } }
    scripts { script "main" code "main"; empty; script "s" text "src" }
    global_init { code "init" 5 }
    options {
      flags show_cursor 0x100000000
      window_colour 0x123456
      constant "@@SleepMargin" "4"
    }
    languages { strings "id"; language "English" "en" "Hi" }
  )", "layout.game");
  ASSERT_TRUE(result.ok()) << result.error;
  const Bytes& b = result.bytes;

  auto scpt = FindChunk(b, "SCPT");
  ASSERT_TRUE(scpt);
  EXPECT_EQ(U32At(b, scpt->data), 3u);
  EXPECT_EQ(U32At(b, scpt->data + 8), 0u) << "an empty slot";
  // The script table is a count followed by absolute record offsets, so record fields are read
  // from the file start and not from the chunk.
  const std::uint32_t first = U32At(b, scpt->data + 4);
  EXPECT_EQ(StringAt(b, U32At(b, first)), "main");
  EXPECT_EQ(U32At(b, first + 4), 0u) << "code index of entry main";
  const std::uint32_t third = U32At(b, scpt->data + 12);
  // The second word of a record depends on the kind of script: a code index for the first one, the
  // offset of the source text for this one.
  EXPECT_EQ(StringAt(b, U32At(b, third + 4)), "src");

  auto glob = FindChunk(b, "GLOB");
  ASSERT_TRUE(glob);
  // A count word and two indexes make 12 bytes; "init" is the second entry, hence the 1 before the
  // plain 5.
  EXPECT_EQ(glob->length, 12u);
  EXPECT_EQ(U32At(b, glob->data), 2u);
  EXPECT_EQ(U32At(b, glob->data + 4), 1u);
  EXPECT_EQ(U32At(b, glob->data + 8), 5u);

  auto optn = FindChunk(b, "OPTN");
  ASSERT_TRUE(optn);
  const std::size_t o = optn->data;
  EXPECT_EQ(optn->length, 72u);
  EXPECT_EQ(U32At(b, o), 0xFFFFFFFFu) << "marker -1";
  EXPECT_EQ(U32At(b, o + 4), 2u);
  // show_cursor contributes 0x10 and the number sets bit 32, so both halves of the 64-bit field
  // are exercised.
  EXPECT_EQ(U64At(b, o + 8), 0x100000010ull);
  EXPECT_EQ(U32At(b, o + 20), 0x123456u);
  for (std::size_t at = 24; at < 60; at += 4) EXPECT_EQ(U32At(b, o + at), 0u) << at;
  // The constants start with their count at 60, then a pair of string offsets for each; one pair
  // gives 60 + 4 + 8 = 72 bytes.
  EXPECT_EQ(U32At(b, o + 60), 1u);
  EXPECT_EQ(StringAt(b, U32At(b, o + 64)), "@@SleepMargin");
  EXPECT_EQ(StringAt(b, U32At(b, o + 68)), "4");

  auto lang = FindChunk(b, "LANG");
  ASSERT_TRUE(lang);
  const std::size_t l = lang->data;
  // Seven words: three leading ones, one string name, then the language's two strings and its
  // single text.
  EXPECT_EQ(lang->length, 28u);
  EXPECT_EQ(U32At(b, l + 4), 1u);
  EXPECT_EQ(U32At(b, l + 8), 1u);
  EXPECT_EQ(StringAt(b, U32At(b, l + 12)), "id");
  EXPECT_EQ(StringAt(b, U32At(b, l + 16)), "English");
  EXPECT_EQ(StringAt(b, U32At(b, l + 20)), "en");
  EXPECT_EQ(StringAt(b, U32At(b, l + 24)), "Hi");
}

} // namespace
} // namespace solvane::gamedata
