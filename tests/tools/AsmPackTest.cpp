// Assembly in a packed file: the packer's asm blocks give the same file as a
// program written out by hand with the writer, with the records, sites and
// occurrence chains of every name the assembly uses.
#include <gtest/gtest.h>

#include <string>

#include "FileBytes.h"
#include "gamedata/GameDataWriter.h"
#include "gamedata/asm/Disassembler.h"
#include "gamedata/chunks/Code.h"
#include "gamedata/chunks/Gen8.h"
#include "gamedata/description/Description.h"

namespace solvane::gamedata {
namespace {

using namespace testing;

// Packs descriptions that hold asm blocks and checks the resulting bytes. Three tests build the
// expected file by hand, with a CodeProgram that spells out words, records and sites, and compare
// the two files whole, so the order of strings, records and chunks counts as much as their
// content. The last test instead reads the packed file and walks one variable's chain. Back cuts a
// signed word distance to the 23 bits a branch word carries: Back(-17) is 0x7FFFEF.
std::uint32_t Back(std::int32_t words) { return static_cast<std::uint32_t>(words) & 0x7FFFFF; }

TEST(AsmPack, NamesGetRecordsChainsAndChunksOfTheirOwn) {
  PackResult result = PackDescription(R"(
    header { version 17 }
    code {
      entry "qbl_Script_main" {
        locals 1
        asm {
        top:
          push.s "hi"
          call show, 1
          popnull.v
          push.v self.hp
          pop.v.v global.score
          pushi 0
          pop.v.i local.i
        }
        label mid               # a file label between two blocks
        asm {
          pushlocal i
          pushasset script helper
          popnull.v
          b top                 # labels reach across the blocks of an entry
        }
      }
      entry "helper" { asm { pushglobal score; ret.v } }
    })",
                                      "asm.game");
  ASSERT_TRUE(result.ok()) << result.error;

  GameDataWriter w;
  Gen8Header h;
  WriteGen8(w, h);
  // Added before the words are listed, because the value returned here is itself the operand word
  // of push.s.
  const std::uint32_t hi = w.add_string("hi");
  CodeProgram p;
  // Nothing is listed in a variables directive, so records stand in the order of first use: hp,
  // score, then i.
  p.variables = {{"hp", kVariableKindSelf, 0}, {"score", kVariableKindGlobal, 0}, {"i", kVariableKindLocal, 0}};
  // helper gets a function record from pushasset, although nothing calls it.
  p.functions = {{"show"}, {"helper"}};
  CodeEntry main;
  main.name = "qbl_Script_main";
  main.locals = 1;
  // Operands of named sites hold just their flag bits or 0 here; the chain distances are added
  // when the chunks are written. The final branch is word 17 and top is word 0, hence -17.
  main.words = {0x40060000, hi,         0x59020001, 0,          0x1E050000, 0x4005FFFF, 0xA0000000,
                0x4555FFFB, 0xA0000000, 0x040F0000, 0x4525FFF9, 0xA0000000, 0x4105FFF9, 0xA0000000,
                0xFFF2FFF5, 0,          0x1E050000, 0x16000000 | Back(-17)};
  // A site is the index of the instruction word; its operand is the next word. The variable i has
  // two sites, the pop at 10 and pushlocal at 12.
  main.variables = {{5, "hp"}, {7, "score"}, {10, "i"}, {12, "i"}};
  main.functions = {{2, "show"}, {14, "helper"}};
  // The first block fills words 0 to 11, so a label between the blocks marks word 12.
  main.labels = {{12, "mid"}};
  CodeEntry helper;
  helper.name = "helper";
  helper.words = {0x4205FFFB, 0xA0000000, 0x1C050000};
  // score is used in main as well, so its chain runs from one entry into the other.
  helper.variables = {{0, "score"}};
  p.entries = {main, helper};
  // Without variables and functions directives, their chunks stand before CODE.
  PutVari(w.add_chunk("VARI"), p);
  PutFunc(w.add_chunk("FUNC"), p);
  PutCode(w.add_chunk("CODE"), p);
  EXPECT_EQ(result.bytes, w.Finish());
}

TEST(AsmPack, ListedRecordsComeFirstAndNewNamesNumberOnWithinTheirKind) {
  PackResult result = PackDescription(R"(
    variables { global "score"; instance "x" }
    code { entry "e" { asm { push.v self.hp; push.v global.score; push.v global.g2; push.v self.x } } })",
                                      "asm.game");
  ASSERT_TRUE(result.ok()) << result.error;

  GameDataWriter w;
  CodeProgram p;
  // The two listed records keep their places although hp is used before them. Ids count separately
  // for each kind: hp follows x as instance 1, and g2 follows score as global 1.
  p.variables = {{"score", kVariableKindGlobal, 0},
                 {"x", kVariableKindSelf, 0},
                 {"hp", kVariableKindSelf, 1},
                 {"g2", kVariableKindGlobal, 1}};
  CodeEntry e;
  e.name = "e";
  e.words = {0x4005FFFF, 0xA0000000, 0x4005FFFB, 0xA0000000, 0x4005FFFB, 0xA0000000, 0x4005FFFF, 0xA0000000};
  e.variables = {{0, "hp"}, {2, "score"}, {4, "g2"}, {6, "x"}};
  p.entries = {e};
  PutVari(w.add_chunk("VARI"), p);
  PutCode(w.add_chunk("CODE"), p); // no calls: no FUNC chunk
  EXPECT_EQ(result.bytes, w.Finish());
}

// The label end lies behind the last instruction: bf is word 5 and the code has 8 words, so the
// distance is 3.
TEST(AsmPack, TheOldFormatGetsTheOldInstructionNumbers) {
  PackResult result = PackDescription(R"(
    header { version 14 }
    code { entry "e" { asm {
      push.i 1
      pop.v.i self.x
      cmp.lt.i.i
      bf end
      popnull.v
      exit
    end:
    } } })",
                                      "old.game");
  ASSERT_TRUE(result.ok()) << result.error;

  GameDataWriter w;
  Gen8Header h;
  h.version = 14;
  WriteGen8(w, h);
  CodeProgram p;
  // Set by hand to agree with version 14 above; for the description, the packer has to derive it
  // from the header.
  p.format = CodeFormat::Old;
  p.variables = {{"x", kVariableKindSelf, 0}};
  CodeEntry e;
  e.name = "e";
  // Old numbering: pop 1, the compares 16 + kind, branches one up, popnull 31, exit 30.
  e.words = {0x40020000, 1, 0x4125FFFF, 0xA0000000, 0x11220100, 0x19000003, 0x1F050000, 0x1E000000};
  e.variables = {{2, "x"}};
  p.entries = {e};
  PutVari(w.add_chunk("VARI"), p);
  PutCode(w.add_chunk("CODE"), p);
  EXPECT_EQ(result.bytes, w.Finish()) << assembly::Listing(e.words);
}

TEST(AsmPack, OperandsHoldTheirChainDistancesUnderTheFlagBits) {
  PackResult result = PackDescription(R"(
    variables { }
    code { entry "e" { asm { push.v self.a[]; pop.v.v ref self.a } } })",
                                      "chain.game");
  ASSERT_TRUE(result.ok()) << result.error;
  const auto vari = FindChunk(result.bytes, "VARI");
  const auto code = FindChunk(result.bytes, "CODE");
  // Both lookups must have succeeded before they are dereferenced below.
  ASSERT_TRUE(vari && code);
  // VARI: three header words, then name, kind, id, count, first.
  EXPECT_EQ(U32At(result.bytes, vari->data + 12 + 12), 2u);
  // A file offset that leads to the instruction word of the first site, not to its operand.
  const std::uint32_t first = U32At(result.bytes, vari->data + 12 + 16);
  EXPECT_EQ(U32At(result.bytes, first), 0x4005FFFFu);
  EXPECT_EQ(U32At(result.bytes, first + 4), 0x20000008u); // index popped; 8 bytes on to the next site
  // Adding the distance 8 to the first site lands here, on the pop.
  EXPECT_EQ(U32At(result.bytes, first + 8), 0x4555FFFFu);
  EXPECT_EQ(U32At(result.bytes, first + 12), 0xB0000000u); // ref, no index; the end of the chain
}

} // namespace
} // namespace solvane::gamedata
