/*
 * Converts a variable operand between its text and its bits. ParseVariable reads the instance kind
 * first, then an optional "[]" at the end, and takes what remains as a name or a slot number; Bits
 * packs the result into the operand word. FormatVariable goes the other way from the two encoded
 * parts and chooses spellings that ParseVariable reads back to the same kind and slot. Neither
 * direction handles "ref" in the text.
 */
#include "gamedata/asm/VariableOperand.h"

#include <cctype>
#include <string_view>

#include "gamedata/asm/Cat.h"
#include "gamedata/asm/Isa.h"
#include "gamedata/description/Syntax.h"
#include "gamedata/description/Values.h"

namespace solvane::gamedata::assembly {

using description::Atom;
using description::DescriptionError;

namespace {

constexpr std::uint32_t kMaxSlot = kSlotMask;
constexpr std::int32_t kLowMin = -32768;
constexpr std::int32_t kLowMax = 32767;

// Wraps a piece of the operand in an atom of its own, so the shared integer reader can check it
// and still report the right line.
std::uint64_t Number(const Atom& where, std::string_view text, std::int64_t min, std::uint64_t max) {
  return description::IntegerArg(Atom{Atom::Kind::Word, std::string(text), where.line}, min, max);
}

[[noreturn]] void Bad(const Atom& atom, const std::string& why) {
  throw DescriptionError(atom.line, "bad variable '" + atom.text + "': " + why);
}

// "[]", "[+]" or "[N]" at the front of text; returns what follows.
std::string_view ParseBracketKind(const Atom& atom, std::string_view text, VariableOperand& out) {
  // The caller has seen the '[' at position 0, so the inside starts at 1.
  const std::size_t close = text.find(']');
  if (close == std::string_view::npos) Bad(atom, "'[' without ']'");
  const std::string_view inside = text.substr(1, close - 1);
  if (inside.empty() || inside == "+") {
    out.kind_popped = true;
    out.instance_id = inside == "+";
    out.kind = 0;
  } else {
    const auto value = static_cast<std::int64_t>(Number(atom, inside, INT32_MIN, INT32_MAX));
    // Plain kinds and instance ids share one number line without overlap: [5] is kind 5, while
    // [100005] is stored as kind 5 with instance_id set.
    if (value >= kLowMin && value <= kLowMax) {
      out.kind = static_cast<std::int32_t>(value);
    } else if (value - kInstanceIdBase >= kLowMin && value - kInstanceIdBase <= kLowMax) {
      out.instance_id = true;
      out.kind = static_cast<std::int32_t>(value - kInstanceIdBase);
    } else {
      Bad(atom, "an instance kind is -32768 to 32767, or an instance id from 67232 to 132767");
    }
  }
  return text.substr(close + 1);
}

// "3@1" puts the number in the low 8 bits and the depth above it: 3 + 256 = slot 259. Without '@'
// the depth is 0.
void ParseArgumentSlot(const Atom& atom, std::string_view name, VariableOperand& out) {
  const std::size_t at = name.find('@');
  const std::uint64_t number = Number(atom, name.substr(0, at), 0, 255);
  const std::uint64_t depth = at == std::string_view::npos ? 0 : Number(atom, name.substr(at + 1), 0, 255);
  out.slot = static_cast<std::uint32_t>(number | depth << 8);
}

} // namespace

std::uint32_t VariableOperand::Bits() const {
  std::uint32_t bits = name ? 0 : (slot & kSlotMask);
  if (ref) bits |= kRefBit;
  if (!kind_popped) bits |= kKindInWordBit;
  if (instance_id) bits |= kInstanceIdBit;
  if (!index) bits |= kNoIndexBit;
  return bits;
}

VariableOperand ParseVariable(const Atom& atom, std::optional<std::int32_t> default_kind) {
  if (!atom.is_word()) throw DescriptionError(atom.line, "expected a variable such as self.x, found \"" + atom.text + "\"");
  VariableOperand out;
  std::string_view text = atom.text;
  bool named_arg = false;
  if (text.starts_with('[')) {
    text = ParseBracketKind(atom, text, out);
    if (!text.starts_with('.')) Bad(atom, "expected '.' and a name after the instance kind");
    text.remove_prefix(1);
  } else if (const std::size_t dot = text.find('.'); dot != std::string_view::npos) {
    const std::optional<std::int32_t> kind = KindFromName(text.substr(0, dot));
    if (!kind) Bad(atom, "unknown instance kind '" + std::string(text.substr(0, dot)) + "'");
    out.kind = *kind;
    // Only the spelled-out "arg." turns on the number@depth form; "[-13].5" takes 5 as a plain
    // slot.
    named_arg = *kind == kKindArg;
    text.remove_prefix(dot + 1);
  } else if (default_kind) {
    out.kind = *default_kind;
  } else {
    throw DescriptionError(atom.line, "expected a variable such as self.x, found '" + atom.text + "'");
  }
  // Removed before the name is examined, so "self.[]" is caught as having no name and "self.12[]"
  // still reads as slot 12.
  if (text.ends_with("[]")) {
    out.index = true;
    text.remove_suffix(2);
  }
  if (text.empty()) Bad(atom, "the variable has no name");
  if (named_arg) {
    ParseArgumentSlot(atom, text, out);
  } else if (std::isdigit(static_cast<unsigned char>(text.front())) != 0) {
    out.slot = static_cast<std::uint32_t>(Number(atom, text, 0, kMaxSlot));
  } else if (text.find_first_of("[]") != std::string_view::npos) {
    Bad(atom, "an index is written [] after the name");
  } else {
    out.name = std::string(text);
  }
  return out;
}

// The low half is a signed 16-bit kind: 0xFFFF is -1 and prints as self.
std::string FormatVariable(std::uint16_t low, std::uint32_t bits) {
  const auto kind = static_cast<std::int16_t>(low);
  const std::uint32_t slot = bits & kSlotMask;
  std::string out;
  if (!(bits & kKindInWordBit)) {
    out = (bits & kInstanceIdBit) ? "[+]" : "[]";
  } else if (bits & kInstanceIdBit) {
    out = Cat("[", std::to_string(kInstanceIdBase + kind), "]");
  } else if (auto name = KindName(kind)) {
    out = std::string(*name);
  } else {
    out = Cat("[", std::to_string(kind), "]");
  }
  // The number@depth form covers 16 bits: slot 259 prints as "arg.3@1". A larger slot is written
  // under "[-13]", where ParseVariable accepts the full slot range.
  if (out == "arg" && slot < 0x10000) {
    out = Cat(out, ".", std::to_string(slot & 0xFF));
    if (slot >> 8) out = Cat(out, "@", std::to_string(slot >> 8));
  } else {
    if (out == "arg") out = "[-13]";
    out = Cat(out, ".", std::to_string(slot));
  }
  if (!(bits & kNoIndexBit)) out += "[]";
  return out;
}

} // namespace solvane::gamedata::assembly
