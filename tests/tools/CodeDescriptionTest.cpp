// The variables, functions, code, texture_pages, textures and texture_groups directives:
// each snippet packs exactly like the writer, and mistakes name their line.
#include <gtest/gtest.h>

#include <functional>

#include "FileBytes.h"
#include "gamedata/GameDataWriter.h"
#include "gamedata/chunks/Code.h"
#include "gamedata/chunks/Gen8.h"
#include "gamedata/chunks/Tgin.h"
#include "gamedata/chunks/Tpag.h"
#include "gamedata/chunks/Txtr.h"
#include "gamedata/description/Description.h"

namespace solvane::gamedata {
namespace {

using namespace testing;

// Checks the directives for code and textures from both sides. A GoodCase pairs a description with
// a function that builds the same file through the writer, and the two results must agree byte for
// byte. A BadCase pairs a description with the line and message of the error it must cause. Both
// kinds go through PackDescription, and two tables at namespace scope feed the two parameterized
// tests.
struct GoodCase {
  // Becomes part of the test's name, so it must be unique in the table and made of letters and
  // digits.
  const char* name;
  const char* text;
  // Receives an empty writer and fills it. It must not call Finish, since the test does that
  // afterwards.
  std::function<void(GameDataWriter&)> build;
};

class GoodCodeDescription : public ::testing::TestWithParam<GoodCase> {};

TEST_P(GoodCodeDescription, PacksLikeTheWriter) {
  const GoodCase& c = GetParam();
  PackResult result = PackDescription(c.text, "good.game");
  // The error is printed on failure, so a snippet that does not parse shows its own message rather
  // than a byte mismatch.
  ASSERT_TRUE(result.ok()) << result.error;
  GameDataWriter writer;
  c.build(writer);
  EXPECT_EQ(result.bytes, writer.Finish());
}

// The program that the first snippet describes. The function site takes words 0-1, the hp site
// 2-3, the raw word is 4 and the speed site takes 5-6.
CodeProgram ScriptWithInnerFunction() {
  CodeProgram p;
  p.variables = {{"hp", kVariableKindGlobal, 0}, {"speed", kVariableKindSelf, 0}, {"tmp", kVariableKindLocal, 0}};
  p.functions = {{"show"}};
  CodeEntry main;
  main.name = "qbl_Script_main";
  main.locals = 2;
  main.arguments = 1;
  main.flags = 1;
  // The operand of hp is 0xA0000000 because the snippet gives it as a third argument; show and
  // speed have none, so theirs is 0.
  main.words = {0x4A020001, 0, 0x45500000, 0xA0000000, 0x9D000000, 0x45500000, 0};
  main.functions = {{0, "show"}};
  main.variables = {{2, "hp"}, {5, "speed"}};
  main.labels = {{4, "here"}};
  CodeEntry inner;
  inner.name = "inner";
  inner.parent = "qbl_Script_main";
  // In bytes, while labels count words: `start here` names the label at word 4, and 4 * 4 is 16.
  inner.start = 16;
  inner.arguments = 1;
  p.entries = {main, inner};
  return p;
}

const GoodCase kGoodCases[] = {
    {"SubFunctionProgram",
     R"(header { version 17 }
        variables { global "hp"; instance "speed"; local "tmp" }
        functions { function "show" }
        code {
          entry "qbl_Script_main" {
            locals 2; args 1; flags 1
            function 0x4A020001 "show"
            variable 0x45500000 "hp" 0xA0000000
            label here
            words 0x9D000000
            variable 0x45500000 "speed"
          }
          entry "inner" { parent "qbl_Script_main"; start here; args 1 }
        })",
     [](GameDataWriter& w) {
       // Left at its defaults, which therefore have to equal what `header { version 17 }`
       // produces.
       Gen8Header h;
       WriteGen8(w, h);
       CodeProgram p = ScriptWithInnerFunction();
       PutVari(w.add_chunk("VARI"), p);
       PutFunc(w.add_chunk("FUNC"), p);
       PutCode(w.add_chunk("CODE"), p);
     }},
    {"OldFormatFollowsAHeaderThatComesLater",
     R"(code { entry "a" { variable 1 "x"; function 2 "f" } }
        variables { instance "x" }
        functions { function "f" }
        header { version 14 })",
     [](GameDataWriter& w) {
       CodeProgram p;
       p.format = CodeFormat::Old;
       p.variables = {{"x"}};
       p.functions = {{"f"}};
       CodeEntry e;
       e.name = "a";
       // `variable 1 "x"` becomes the word 1 and an operand 0 at words 0-1, and the function site
       // follows at words 2-3.
       e.words = {1, 0, 2, 0};
       e.variables = {{0, "x"}};
       e.functions = {{2, "f"}};
       p.entries = {e};
       // Chunks are created in the order of the directives but filled later, so their places in
       // the file do not depend on when their content is known. The header chunk comes last here,
       // and yet its version 14 decides the format of the code placed before it.
       ChunkBuilder& code = w.add_chunk("CODE");
       ChunkBuilder& vari = w.add_chunk("VARI");
       ChunkBuilder& func = w.add_chunk("FUNC");
       Gen8Header h;
       h.version = 14;
       WriteGen8(w, h);
       PutVari(vari, p);
       PutFunc(func, p);
       PutCode(code, p);
     }},
    {"RecordsWithOverridesAndHeaderCounts",
     R"(variables {
          globals 9; instances 0; locals 4
          variable "y" -9 4 count 3 first 8
          global "x" first 0x7FFFFFF0
        }
        functions { function "g" count 2 }
        code { entry none })",
     [](GameDataWriter& w) {
       CodeProgram p;
       // The three counts are stated outright, so the header must show them instead of totals
       // taken from the records.
       p.globals = 9;
       p.instances = 0;
       p.locals = 4;
       VariableRecord y{"y", -9, 4, 3, 8};
       // No count was given, so it stays empty and is left to the writer, while the given first
       // offset is kept although no site lies there.
       VariableRecord x{"x", kVariableKindGlobal, 0, std::nullopt, 0x7FFFFFF0};
       p.variables = {y, x};
       FunctionRecord g{"g", 2, std::nullopt};
       p.functions = {g};
       // `entry none` corresponds to an entry with all its members at their defaults.
       p.entries.emplace_back();
       PutVari(w.add_chunk("VARI"), p);
       PutFunc(w.add_chunk("FUNC"), p);
       PutCode(w.add_chunk("CODE"), p);
     }},
    {"TexturePagesAndTextures",
     R"(texture_pages {
          page 1 2 3 4 5 offset 6 7 crop 8 9 frame 10 11 label p0
          page -1 0 0 16 16
        }
        textures {
          texture { flags 1; mips 2; size 8 4; group_page 3; hex "DEAD"; bytes "\x01"; zeros 2 }
          texture { length 100 }
        }
        chunk "REFS" { offset p0 })",
     [](GameDataWriter& w) {
       // The fields are in another order than the text: the rectangle, offset, crop and frame come
       // first, and the texture number 1, which the text gives first, comes after them.
       TexturePageEntry a{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 1, "p0"};
       // With no options given, the offset is 0 0, and crop and frame both take the rectangle's
       // size, 16 16.
       TexturePageEntry b{0, 0, 16, 16, 0, 0, 16, 16, 16, 16, -1, std::nullopt};
       PutTpag(w.add_chunk("TPAG"), {a, b});
       TexturePage first;
       first.flags = 1;
       first.mips = 2;
       first.width = 8;
       first.height = 4;
       first.group_page = 3;
       // The data statements append in order: DE AD from hex, 01 from bytes, then two zeros.
       first.image = std::vector<std::uint8_t>{0xDE, 0xAD, 0x01, 0, 0};
       TexturePage second;
       // This texture has a length but no image data.
       second.length = 100;
       PutTxtr(w.add_chunk("TXTR"), {first, second});
       // The label set on the first page can be referred to from another chunk.
       w.add_chunk("REFS").put_offset("p0");
     }},
    {"TextureGroupsAndPixelPages",
     R"(texture_groups {
          version 1
          group "g" { directory "d"; extension ".png"; load_type 1; textures 0 1; sprites 2; tilesets 3 4 }
          group "h" { }
        }
        textures { texture { group_page 1; raw 1 1 "01020304" } })",
     [](GameDataWriter& w) {
       TextureGroup g;
       g.name = "g";
       g.directory = "d";
       g.extension = ".png";
       g.load_type = 1;
       g.textures = {0, 1};
       g.sprites = {2};
       g.tilesets = {3, 4};
       TextureGroup h;
       // An empty group block still makes a group; apart from its name it keeps the defaults.
       h.name = "h";
       PutTgin(w.add_chunk("TGIN"), 1, {g, h});
       TexturePage page;
       // The size comes from the two numbers after raw; the snippet has no size statement.
       page.width = page.height = 1;
       page.group_page = 1;
       // Four letters, then 1 and 1 as little-endian 32-bit numbers and four zero bytes, 16 bytes
       // in all, followed by the 4 pixel bytes just as the text gives them.
       page.image = std::vector<std::uint8_t>{'R', 'A', 'W', ' ', 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4};
       PutTxtr(w.add_chunk("TXTR"), {page});
     }},
};

// The generator uses the row's name in place of its index.
INSTANTIATE_TEST_SUITE_P(Snippets, GoodCodeDescription, ::testing::ValuesIn(kGoodCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct BadCase {
  const char* text;
  // Counted from 1 in the text itself, which is packed without a wrapper.
  int line;
  const char* message;
};

class BadCodeDescription : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadCodeDescription, ReportsTheLine) {
  const BadCase& c = GetParam();
  PackResult result = PackDescription(c.text, "bad.game");
  // Stops here if the snippet packs, because there would be no error text to examine.
  ASSERT_FALSE(result.ok());
  const std::string prefix = "bad.game:" + std::to_string(c.line) + ": ";
  // Matches at position 0 only, so a prefix found later in the error does not count.
  EXPECT_EQ(result.error.rfind(prefix, 0), 0u) << result.error;
  EXPECT_NE(result.error.find(c.message), std::string::npos) << result.error;
}

// The numeric rows step over field limits: args 8192 is one more than 13 bits hold, and flags 8
// one more than 3 bits hold. The png row asks for 2 * 1 pixels of 4 bytes, 8 in total, and
// supplies 4. Labels are shared by all entries of a file, so defining a in two entries is an error
// at the second one.
const BadCase kBadCases[] = {
    {"variables { instance \"a\" }\ncode { entry \"e\" {\n variable 1 \"b\"\n} }", 3,
     "variable \"b\" is not listed in a variables directive"},
    {"code { entry \"e\" {\n words 1\n function 1 \"f\"\n} }", 3, "function \"f\" is not listed in a functions"},
    {"code {\n entry \"e\" { start 4 }\n}", 2, "start needs a parent"},
    {"code {\n entry \"e\" { parent \"p\" }\n}", 2, "no code entry \"p\""},
    {"header { version 14 }\ncode {\n entry \"p\" { words 1 }\n entry \"c\" { parent \"p\" }\n}", 4,
     "old code format"},
    {"code {\n entry \"p\" { words 1 }\n entry \"c\" { parent \"p\"\n start nowhere }\n}", 4,
     "label 'nowhere' is not in code entry \"p\""},
    {"code {\n entry \"c\" { parent \"p\"; words 1 }\n}", 2, "has none of its own"},
    {"code {\n entry \"e\" {\n push.i 1\n }\n}", 3, "unknown statement 'push.i' in a code entry"},
    {"code {\n routine \"e\"\n}", 2, "unknown statement 'routine' in code"},
    {"code {\n entry \"e\" { args 8192 }\n}", 2, "out of range"},
    {"code {\n entry \"e\" { flags 8 }\n}", 2, "out of range"},
    {"code {\n entry \"e\" { locals 1; locals 2 }\n}", 2, "locals is already given"},
    {"code {\n entry \"e\" { label a }\n entry \"f\" { label a }\n}", 3, "already defined on line 2"},
    {"code {\n entry \"e\" { variable 1 }\n}", 2, "variable takes 2 to 3 arguments"},
    {"code { }\ncode { }", 2, "already given on line 1"},
    {"variables {\n hidden \"a\"\n}", 2, "unknown statement 'hidden' in variables"},
    {"variables {\n global\n}", 2, "needs a quoted name"},
    {"variables {\n global x\n}", 2, "expected a quoted string"},
    {"variables {\n variable \"a\" 1\n}", 2, "a name, a kind and an id"},
    {"variables {\n global \"a\" count 1 count 2\n}", 2, "count is already given"},
    {"variables {\n global \"a\" first\n}", 2, "first needs a number"},
    {"variables {\n global \"a\" size 2\n}", 2, "expected count or first"},
    {"variables {\n globals 1\n globals 2\n}", 3, "globals is already given"},
    {"functions {\n show \"a\"\n}", 2, "unknown statement 'show' in functions"},
    {"texture_pages {\n page 1 2 3\n}", 2, "a texture number and a rectangle"},
    {"texture_pages {\n page 1 2 3 4 5 crop 1\n}", 2, "crop needs 2 values"},
    {"texture_pages {\n page 1 2 3 4 5 tilt 1 2\n}", 2, "expected offset, crop, frame or label"},
    {"texture_pages {\n page 40000 0 0 1 1\n}", 2, "out of range"},
    {"textures {\n texture { colour 1 }\n}", 2, "unknown statement 'colour' in a texture"},
    {"textures {\n texture { mips 1; mips 2 }\n}", 2, "mips is already given"},
    {"textures {\n image { }\n}", 2, "unknown statement 'image' in textures"},
    {"textures {\n texture { png 2 1 \"01020304\" }\n}", 2, "png needs 8 bytes of pixels, found 4"},
    {"texture_groups {\n layer \"a\" { }\n}", 2, "unknown statement 'layer' in texture_groups"},
    {"texture_groups {\n group \"a\" {\n  textures 1\n  textures 2\n }\n}", 4, "textures is already given"},
    {"texture_groups {\n group \"a\" {\n  colour 1\n }\n}", 3, "unknown statement 'colour' in a texture group"},
};

INSTANTIATE_TEST_SUITE_P(Snippets, BadCodeDescription, ::testing::ValuesIn(kBadCases));

} // namespace
} // namespace solvane::gamedata
