// Variable references in assembly: "self.hp", "global.score", "local.i[]",
// "[5].x", "[100003].x", "[].x", "arg.2", "self.12" (a slot number) and the "ref" flag.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace solvane::gamedata::description {
struct Atom;
}

namespace solvane::gamedata::assembly {

struct VariableOperand {
  std::int32_t kind = -1;    // the instance kind as the instruction's low half holds it
  bool kind_popped = false;  // "[]": the kind comes from the stack (bit 29 clear)
  bool instance_id = false;  // 100000 is added to the kind (bit 30)
  std::optional<std::string> name; // a named variable: the writer links it into its chain
  std::uint32_t slot = 0;    // a number in place of the name: written as given
  bool index = false;        // "[]" after the name: an array index is popped (bit 31 clear)
  bool ref = false;          // bit 28

  // The low half of the instruction word.
  std::uint16_t Low() const { return kind_popped ? 0 : static_cast<std::uint16_t>(kind); }
  // The operand word; a named variable's slot bits are left 0 for the writer.
  std::uint32_t Bits() const;
};

// Parses one operand word. default_kind lets a bare name ("i") stand for
// that kind ("local.i"). Throws DescriptionError at the atom's line.
VariableOperand ParseVariable(const description::Atom& atom, std::optional<std::int32_t> default_kind);

// The text of an operand found in code words (names are not known there:
// slots print as numbers: "self.12").
std::string FormatVariable(std::uint16_t low, std::uint32_t bits);

} // namespace solvane::gamedata::assembly
