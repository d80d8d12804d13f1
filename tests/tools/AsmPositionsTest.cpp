// push.i @label: the label's byte offset as a 32-bit constant (the catch and
// finally positions of a try statement), forwards and backwards.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gamedata/asm/Assembler.h"
#include "gamedata/asm/Disassembler.h"
#include "gamedata/description/Syntax.h"

namespace solvane::gamedata::assembly {
namespace {

TEST(AssemblerPositions, PushIntOfALabelIsItsByteOffset) {
  const AssembledCode code = AssembleText(R"(
    top:
      push.i @later     # words 0-1
      push.i @top       # 2-3
      exit              # 4
    later:
      exit              # 5
  )");
  const std::vector<std::uint32_t> expected = {0x40020000, 20, 0x40020000, 0, 0x1D000000, 0x1D000000};
  EXPECT_EQ(code.words, expected) << Listing(code.words);
}

TEST(AssemblerPositions, AnUnknownLabelIsReported) {
  for (const char* text : {"push.i @nowhere", "push.i @9x"}) {
    EXPECT_THROW(AssembleText(text), description::DescriptionError) << text;
  }
}

} // namespace
} // namespace solvane::gamedata::assembly
