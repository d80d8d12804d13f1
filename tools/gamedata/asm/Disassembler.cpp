/*
 * Turns code words back into assembly text and proves each spelling by assembling it again.
 * DisassembleAt finds the length of an instruction, lets Spell choose a text from its opcode and
 * type fields, and returns that text only when it yields the same words. Otherwise the words come
 * out in hex on a `word` line, so Spell may drop details it cannot express. Listing walks the code
 * by the word count that DisassembleAt reports.
 */
#include "gamedata/asm/Disassembler.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string_view>

#include "gamedata/asm/Assembler.h"
#include "gamedata/asm/Cat.h"
#include "gamedata/asm/Isa.h"
#include "gamedata/asm/VariableOperand.h"
#include "gamedata/description/Syntax.h"

namespace solvane::gamedata::assembly {

namespace {

std::string Hex(std::uint32_t word) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", word);
  return text;
}

// to_chars without a precision writes the shortest text that reads back as the same value, so
// constants survive the round trip; 64 characters are ample for a double.
template <typename T>
std::string Shortest(T value) {
  char text[64];
  auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return error == std::errc() ? std::string(text, end) : std::string("nan");
}

// The form is part of the key because one opcode can have several spellings, such as pop and
// rotate. Null means the table has no such pair.
const Mnemonic* ByForm(std::uint32_t opcode, Form form) {
  for (const Mnemonic& m : Mnemonics())
    if (m.opcode == opcode && m.form == form) return &m;
  return nullptr;
}

// The type suffixes of a word, leaving out what the mnemonic would supply.
std::string Types(const Mnemonic& m, std::uint32_t t1, std::uint32_t t2) {
  auto suffix = [](std::uint32_t t) { return Cat(".", TypeSuffix(t)); };
  if (m.max_types == 0) return "";
  // Suffixes go by position, so the second can only be written together with the first, even when
  // the first is the default.
  if (m.min_types == 2 || (m.max_types == 2 && t2 != m.t2)) return suffix(t1) + suffix(t2);
  if (m.min_types == 1 || t1 != m.t1) return suffix(t1);
  return "";
}

std::int32_t Branch(std::uint32_t word) {
  const std::uint32_t raw = word & kBranchMask;
  // Sign-extends the 23-bit field. 0x7FFFFF becomes 0x3FFFFF - 0x400000 = -1, while 5 stays 5.
  return static_cast<std::int32_t>((raw ^ 0x400000u) - 0x400000u);
}

std::string Variable(std::uint32_t word, std::uint32_t operand) {
  return Cat((operand & kRefBit) ? "ref " : "", FormatVariable(static_cast<std::uint16_t>(word), operand));
}

std::string Constant(std::uint32_t t1, std::span<const std::uint32_t> operand) {
  // Two-word constants have their low half first. With a one-word operand this stays 0 and the
  // one-word types below read operand[0].
  const std::uint64_t wide = operand.size() == 2 ? (operand[0] | std::uint64_t{operand[1]} << 32) : 0;
  switch (t1) {
  case kDouble: return Shortest(std::bit_cast<double>(wide));
  case kFloat: return Shortest(std::bit_cast<float>(operand[0]));
  case kInt64: return std::to_string(static_cast<std::int64_t>(wide));
  // Values other than 0 and 1 are printed as numbers, since true or false would lose them.
  case kBool: return operand[0] == 1 ? "true" : operand[0] == 0 ? "false" : std::to_string(operand[0]);
  default: return std::to_string(static_cast<std::int32_t>(operand[0]));
  }
}

std::string BreakText(std::uint32_t word, std::span<const std::uint32_t> operand) {
  const auto low = static_cast<std::int16_t>(word);
  if (low == kAssetLow && Type1(word) == kAssetT1 && operand.size() == 1) {
    // The top 8 bits hold the asset type and the low 24 the index: 0x01000007 is type 1, index 7.
    const std::uint32_t type = operand[0] >> 24;
    const std::string index = std::to_string(operand[0] & 0xFFFFFF);
    return Cat("pushasset ", type == kAssetScript ? std::string("script") : std::to_string(type), " ", index);
  }
  // A named utility wins over the numeric form, which serves only values missing from the table.
  for (const Mnemonic& m : Mnemonics())
    if (m.form == Form::BreakUtility && m.value == low) return std::string(m.name);
  return low == 0 ? "break" : Cat("break ", std::to_string(low));
}

// The regular spelling of one instruction (checked by the caller).
std::string Spell(std::uint32_t word, std::span<const std::uint32_t> operand) {
  if (IsBreakWord(word)) return BreakText(word, operand);
  const std::uint32_t op = Opcode(word);
  const std::uint32_t t1 = Type1(word);
  const std::uint32_t t2 = Type2(word);
  const std::uint32_t low = word & 0xFFFF;
  // The result is dereferenced unchecked, so the mnemonic table must hold each opcode and form
  // pair requested below.
  auto with = [&](Form form) -> const Mnemonic& { return *ByForm(op, form); };
  switch (op) {
  case 0: {
    const std::string head = Cat("push", Types(with(Form::Push), t1, t2));
    if (t1 == kVariable) return Cat(head, " ", Variable(word, operand.empty() ? 0 : operand[0]));
    // The value sits in the low half of the instruction word and is signed: 0xFFFF prints as -1.
    if (t1 == kImmediate) return Cat(head, " ", std::to_string(static_cast<std::int16_t>(low)));
    if (operand.empty()) return head;
    return Cat(head, " ", Constant(t1, operand));
  }
  case 1: case 2: case 3: {
    const Mnemonic& m = with(Form::PushVar);
    return Cat(m.name, Types(m, t1, t2), " ", Variable(word, operand.empty() ? 0 : operand[0]));
  }
  case 4: return Cat("pushi", Types(with(Form::PushImm), t1, t2), " ", std::to_string(static_cast<std::int16_t>(low)));
  case 5:
    // With an immediate first type this opcode is a rotate, whose low half holds two byte-sized
    // numbers: 0x0302 prints "2 3".
    if (t1 == kImmediate)
      return Cat("rotate.", TypeSuffix(t2), " ", std::to_string(low & 0xFF), " ", std::to_string(low >> 8));
    return Cat("pop", Types(with(Form::Pop), t1, t2), " ", Variable(word, operand.empty() ? 0 : operand[0]));
  case 6:
    // The same opcode covers swap and dup, told apart by kSwapBit. For swap, bits 0 to 10 are the
    // first number and bits 11 to 14 the second.
    if (low & kSwapBit)
      return Cat("swap.", TypeSuffix(t1), " ", std::to_string(low & 0x7FF), " ", std::to_string((low >> 11) & 15));
    // The stored count is one less than the printed one: 0 prints no number and 2 prints 3.
    return Cat("dup.", TypeSuffix(t1), low ? Cat(" ", std::to_string(low + 1)) : std::string());
  case 20: return Cat("shr", Types(with(Form::Shr), t1, t2), low ? " signed" : "");
  case 21: {
    // An unknown comparison is spelled "?", which leaves the decision to the check in
    // DisassembleAt.
    const auto name = ComparisonName((low >> 8) & 15);
    return Cat("cmp.", name.value_or("?"), Types(with(Form::Compare), t1, t2));
  }
  case 22: case 23: case 24: {
    // Indexed by opcode minus 22, so the names must stay in opcode order.
    static constexpr std::string_view kNames[] = {"b", "bt", "bf"};
    return Cat(kNames[op - 22], " ", std::to_string(Branch(word)));
  }
  case 25:
    if (t1 == kVariable) return Cat("callv ", std::to_string(low));
    return Cat("call ", std::to_string(operand.empty() ? 0 : operand[0]), " ", std::to_string(low));
  case 26: return Cat("pushenv ", (word & kPushEnvStructBit) ? "struct " : "", std::to_string(Branch(word)));
  case 27:
    // Tested first because these bits overlap the branch field and would otherwise be printed as
    // an offset.
    if ((word & 0x00FF0000) == kPopEnvBreakBits) return "popenv break";
    return Cat("popenv ", std::to_string(Branch(word)));
  default: {
    for (const Mnemonic& m : Mnemonics())
      if (m.opcode == op && m.form == Form::Plain) return Cat(m.name, Types(m, t1, t2));
    return Hex(word);
  }
  }
}

std::string Raw(std::span<const std::uint32_t> words) {
  std::string out = "word";
  for (std::uint32_t w : words) {
    out += ' ';
    out += Hex(w);
  }
  return out;
}

} // namespace

// The index must be inside the words, since the first one is read unconditionally.
std::string DisassembleAt(std::span<const std::uint32_t> words, std::size_t at, std::size_t* taken) {
  const std::uint32_t word = words[at];
  const std::size_t want = InstructionWords(word);
  const std::size_t n = std::min(want, words.size() - at);
  *taken = n;
  const std::span<const std::uint32_t> all = words.subspan(at, n);
  // The code ends in the middle of an instruction, so there is no complete operand to spell.
  if (n < want) return Raw(all);
  std::string text;
  try {
    text = Spell(word, all.subspan(1));
    // Labels are not needed here, as branches are spelled with numeric offsets. A DescriptionError
    // counts as a failed check and leads to the hex form.
    const AssembledCode again = AssembleText(text);
    // The sizes are compared first because std::equal takes its length from the first range alone.
    if (again.words.size() == n && std::equal(again.words.begin(), again.words.end(), all.begin())) return text;
  } catch (const description::DescriptionError&) {
  }
  return Raw(all);
}

std::string Listing(std::span<const std::uint32_t> words) {
  std::string out;
  std::size_t at = 0;
  while (at < words.size()) {
    char index[32];
    // The index counts words, not bytes, so it can be compared directly with branch offsets.
    std::snprintf(index, sizeof index, "%04zu: ", at);
    std::size_t taken = 1;
    out += index;
    out += DisassembleAt(words, at, &taken);
    out += '\n';
    // Steps over operand words too; the loop relies on taken being at least 1 to make progress.
    at += taken;
  }
  return out;
}

} // namespace solvane::gamedata::assembly
