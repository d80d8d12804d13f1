// Labels and branches: offsets count words (operands included) from the
// branch instruction itself, forwards and backwards.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gamedata/asm/Assembler.h"
#include "gamedata/asm/Disassembler.h"
#include "gamedata/description/Syntax.h"

namespace solvane::gamedata::assembly {
namespace {

std::uint32_t Offset(std::int32_t words) { return static_cast<std::uint32_t>(words) & 0x7FFFFF; }

TEST(AssemblerLabels, BranchesCountWordsFromTheBranch) {
  const AssembledCode code = AssembleText(R"(
    start:
      push.d 1.5        # words 0-2
      bf done           # 3 -> 10
    loop: push.v self.1 # 4-5: a label and an instruction on one line
      bt loop           # 6 -> 4
      b start           # 7 -> 0
      b next            # 8 -> 9: the next instruction
    next:
      b next            # 9 -> 9: itself
    done:
      exit              # 10
    end:
  )");
  const std::vector<std::uint32_t> expected = {
      0x40000000, 0x00000000, 0x3FF80000, // push.d 1.5
      0x18000000 | Offset(7),             // bf done
      0x4005FFFF, 0xA0000001,             // push.v self.1
      0x17000000 | Offset(-2),            // bt loop
      0x16000000 | Offset(-7),            // b start
      0x16000000 | Offset(1),             // b next
      0x16000000,                         // b next (to itself)
      0x1D000000,                         // exit
  };
  EXPECT_EQ(code.words, expected) << Listing(code.words);
}

TEST(AssemblerLabels, WithBlocksJumpBetweenPushEnvAndPopEnv) {
  const AssembledCode code = AssembleText(R"(
      pushi -3                # 0: all instances
      pushenv end             # 1 -> 5, the popenv
    body:
      push.v self.2          # 2-3
      popnull.v               # 4
    end:
      popenv body             # 5 -> 2
      push.v target.0        # 6-7
      pushenv struct done     # 8 -> 10
      popenv break            # 9: leaves the block at once
    done: popenv 0            # 10
  )");
  const std::vector<std::uint32_t> expected = {
      0x040FFFFD, 0x1A000000 | Offset(4), 0x4005FFFF, 0xA0000002, 0x1E050000, 0x1B000000 | Offset(-3),
      0x4005FFF7, 0xA0000000, 0x1A800000 | Offset(2), 0x1BF00000, 0x1B000000,
  };
  EXPECT_EQ(code.words, expected) << Listing(code.words);
}

TEST(AssemblerLabels, ReachAcrossRawWordsAndStaySeparateFromFileLabels) {
  Assembler assembler;
  auto line = [&assembler](const char* text) {
    for (const description::Statement& s : description::ParseSyntax(text)) assembler.Line(s);
  };
  line("b there");
  assembler.RawWord(0x12345678);
  assembler.FileLabel("there"); // a file label of the same name is not a branch target
  assembler.VariableSite(0x4005FFFF, 0xA0000000, "x", 2);
  line("there:");
  const AssembledCode code = assembler.Finish();
  EXPECT_EQ(code.words[0], 0x16000000 | Offset(4));
  ASSERT_EQ(code.labels.size(), 1u);
  EXPECT_EQ(code.labels[0].first, 2u);
  ASSERT_EQ(code.instructions.size(), 1u); // raw words and explicit sites are not assembled instructions
}

} // namespace
} // namespace solvane::gamedata::assembly
