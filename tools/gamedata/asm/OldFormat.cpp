/*
 * Renumbers finished instruction words for the old code format. Each listed instruction gets its
 * opcode from a table, or from its comparison kind for cmp, and what has no old form throws. It
 * works in place and must run once per code block: a second pass would renumber the new opcodes
 * again.
 */
#include "gamedata/asm/OldFormat.h"

#include <set>
#include <string>

#include "gamedata/asm/Isa.h"
#include "gamedata/description/Syntax.h"

namespace solvane::gamedata::assembly {

using description::DescriptionError;

namespace {

constexpr std::uint32_t kCompare = 21;
// Added to the kind: lt is 1, so cmp.lt becomes 17.
constexpr std::uint32_t kOldCompareBase = 16; // old compares are 17-22, one per kind

// Current opcode to old; -1: none. Compares are handled apart.
constexpr int kOld[32] = {0,  -1, -1, -1, -1, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                          12, 13, 14, 15, 16, -1, 23, 24, 25, 26, 27, 28, 29, 30, 31, 31};

const char* NameOf(std::uint32_t opcode) {
  for (const Mnemonic& m : Mnemonics())
    if (m.opcode == opcode) return m.name.data();
  return "?";
}

} // namespace

void ToOldFormat(std::vector<std::uint32_t>& words, std::span<const InstructionAt> instructions,
                 std::span<const CodeSite> variables) {
  std::set<std::size_t> variable_words;
  for (const CodeSite& site : variables) variable_words.insert(site.word);
  for (const InstructionAt& at : instructions) {
    std::uint32_t& word = words[at.word];
    // The set top byte is what marks a break word, so it must not be renumbered.
    if (IsBreakWord(word)) continue;
    const std::uint32_t opcode = Opcode(word);
    std::uint32_t old;
    if (opcode == kCompare) {
      const std::uint32_t kind = (word >> 8) & 0xFF;
      if (kind < 1 || kind > 6)
        throw DescriptionError(at.line, "the old code format has no comparison of kind " + std::to_string(kind));
      old = kOldCompareBase + kind;
    } else if (kOld[opcode] < 0) {
      throw DescriptionError(at.line, std::string(NameOf(opcode)) +
                                          " has no form in the old code format (header version 14 and below)");
    } else {
      old = static_cast<std::uint32_t>(kOld[opcode]);
    }
    // The reference bit is in the operand word, right after the instruction.
    if (variable_words.contains(at.word) && (words[at.word + 1] & kRefBit))
      throw DescriptionError(at.line, "the old code format has no ref variables (bit 28 holds the chain distance)");
    // Replaces bits 24-28 alone, keeping the operand flag: add goes from 12 to 8.
    word = (word & ~(0x1Fu << 24)) | old << 24;
  }
}

} // namespace solvane::gamedata::assembly
