// One instruction line: the mnemonic with its suffixes, then its operands.
#include <bit>
#include <cctype>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "gamedata/asm/Assembler.h"
#include "gamedata/asm/Isa.h"
#include "gamedata/asm/VariableOperand.h"
#include "gamedata/description/Syntax.h"
#include "gamedata/description/Values.h"

namespace solvane::gamedata::assembly {

using description::Atom;
using description::DescriptionError;

namespace {

// The instruction being read: its mnemonic row, suffixes and operands.
struct Parsed {
  // Row in the static table of Isa.cpp, not owned. ParseMnemonic throws on an unknown name, so it
  // is set in what that returns.
  const Mnemonic* mnemonic = nullptr;
  std::string text; // as written, for messages
  // Filled for Form::Compare alone, where ParseMnemonic throws if it would stay empty; the Compare
  // case can dereference it unchecked.
  std::optional<std::uint32_t> comparison;
  std::uint32_t t1 = 0;
  std::uint32_t t2 = 0;
  std::vector<Atom> operands;
  int line = 0;
};

// Zero takes the plural too: "0 operands", "1 operand", "2 operands".
std::string Plural(std::size_t n, const char* what) { return std::to_string(n) + " " + what + (n == 1 ? "" : "s"); }

// Splits atoms[first] at its dots, then reads the parts in order: name, comparison (cmp only),
// types. "cmp.lt.i.v" gives cmp, lt, i, v, so the types start at part 2; "add.i.v" has them from
// part 1. Atoms before first are ignored, those after it become the operands.
Parsed ParseMnemonic(const std::vector<Atom>& atoms, std::size_t first, int line) {
  Parsed p;
  p.line = line;
  // Copied before the split, because the parts are views into this string.
  p.text = atoms[first].text;
  std::vector<std::string_view> parts;
  std::string_view rest = p.text;
  while (true) {
    const std::size_t dot = rest.find('.');
    parts.push_back(rest.substr(0, dot));
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  p.mnemonic = FindMnemonic(parts[0]);
  if (!p.mnemonic) throw DescriptionError(line, "unknown instruction '" + std::string(parts[0]) + "'");
  std::size_t next = 1;
  if (p.mnemonic->form == Form::Compare) {
    if (parts.size() < 2 || !(p.comparison = ComparisonFromName(parts[1])))
      throw DescriptionError(line, "cmp needs a comparison: cmp.lt, le, eq, ne, ge or gt, then two types");
    next = 2;
  }
  // Cannot wrap below zero: there is at least one part, and cmp has been checked to have two.
  const std::size_t types = parts.size() - next;
  const Mnemonic& m = *p.mnemonic;
  if (types < static_cast<std::size_t>(m.min_types) || types > static_cast<std::size_t>(m.max_types)) {
    std::string want = m.min_types == m.max_types ? Plural(static_cast<std::size_t>(m.min_types), "type")
                                                  : std::to_string(m.min_types) + " to " + Plural(static_cast<std::size_t>(m.max_types), "type");
    throw DescriptionError(line, std::string(m.name) + " takes " + want + " (as in " + std::string(m.name) +
                                     (m.min_types == 2 || m.max_types == 2 ? ".i.v" : m.max_types ? ".v" : "") +
                                     "), found '" + p.text + "'");
  }
  // Start from the row's defaults, so a suffix left out keeps its default: "ret.v" replaces t1 and
  // leaves t2 at 0, and a bare "pushlocal" keeps t1 = kVariable.
  std::uint32_t given[2] = {m.t1, m.t2};
  for (std::size_t i = 0; i < types; ++i) {
    const std::optional<std::uint32_t> type = TypeFromSuffix(parts[next + i]);
    if (!type)
      throw DescriptionError(line, "unknown type '" + std::string(parts[next + i]) + "' in '" + p.text +
                                       "' (types: d f i l b v s p e, or 0 to 15)");
    given[i] = *type;
  }
  // rotate's one suffix is the type of the moved item: t2 (t1 stays e).
  if (m.form == Form::Rotate) {
    p.t1 = m.t1;
    p.t2 = given[0];
  } else {
    p.t1 = given[0];
    p.t2 = given[1];
  }
  p.operands.assign(atoms.begin() + static_cast<std::ptrdiff_t>(first) + 1, atoms.end());
  return p;
}

// Both bounds are inclusive. Cases call this before they index p.operands, so a short line ends in
// a message and not in a read past the end.
void ExpectOperands(const Parsed& p, std::size_t min, std::size_t max, const char* shape) {
  const std::size_t n = p.operands.size();
  if (n >= min && n <= max) return;
  std::string want = min == max ? Plural(min, "operand") : std::to_string(min) + " to " + Plural(max, "operand");
  throw DescriptionError(p.line, std::string(p.mnemonic->name) + " takes " + want + " (" + shape + "), found " +
                                     std::to_string(n));
}

// The result is narrowed to 32 bits, so bits must not exceed 32; the int64 constant calls FieldArg
// itself for that reason.
std::uint32_t Field(const Atom& atom, int bits) { return static_cast<std::uint32_t>(description::FieldArg(atom, bits)); }

// Bounds are inclusive. The ranges asked for below start at 0 or 1 and end far under 32 bits, so
// the cast drops nothing from a value within them.
std::uint32_t Ranged(const Atom& atom, std::int64_t min, std::uint64_t max) {
  return static_cast<std::uint32_t>(description::IntegerArg(atom, min, max));
}

// Decides by the first character, enough to tell an index from a name; the rest of the text is
// left to the number reader. A quoted "12" is not a number here, since it is not a word.
bool IsNumber(const Atom& atom) {
  return atom.is_word() && !atom.text.empty() &&
         (std::isdigit(static_cast<unsigned char>(atom.text[0])) != 0 || atom.text[0] == '-' || atom.text[0] == '+');
}

// The variable operand with its optional leading "ref".
VariableOperand VariableArg(const Parsed& p, std::optional<std::int32_t> default_kind) {
  const char* shape = "[ref] a variable such as self.x";
  // operands[0] is read next, so an empty list has to throw first.
  if (p.operands.empty()) ExpectOperands(p, 1, 2, shape);
  // With "ref" in front exactly two operands are needed, without it exactly one, so "ref" alone is
  // an error and not a variable of that name.
  const bool ref = p.operands[0].is_word("ref");
  ExpectOperands(p, ref ? 2 : 1, ref ? 2 : 1, shape);
  VariableOperand v = ParseVariable(p.operands[ref ? 1 : 0], default_kind);
  v.ref = ref;
  return v;
}

// Kind under which a named variable is passed to EmitVariable: global and local stay themselves,
// everything else counts as self. The instance_id test matters because an id can leave the same
// number in kind: [99995] is stored as -5, which is not global.
std::int32_t RecordKind(const VariableOperand& v) {
  if (!v.kind_popped && !v.instance_id && (v.kind == kKindGlobal || v.kind == kKindLocal)) return v.kind;
  return kKindSelf;
}

// Operand words in the order they are emitted, low half first for 64-bit values; only the first
// count words are valid.
struct PushedConstant {
  std::uint32_t words[2] = {0, 0};
  int count = 0;
};

// Builds the operand for the type in p.t1. The Push case has already dealt with variables,
// immediates and types without an operand, so the default branch is left with types 2 and 7. Only
// push.s calls pool, to turn quoted text into its operand word.
PushedConstant PushConstant(const Parsed& p, const Atom& atom, const std::function<std::uint32_t(std::string_view)>& pool) {
  PushedConstant c;
  switch (p.t1) {
  // The raw bits are split low word first: 1.0 is 0x3FF0000000000000, so the words are 0 and
  // 0x3FF00000.
  case kDouble: {
    const auto bits = std::bit_cast<std::uint64_t>(description::FloatArg(atom));
    c.words[0] = static_cast<std::uint32_t>(bits);
    c.words[1] = static_cast<std::uint32_t>(bits >> 32);
    c.count = 2;
    break;
  }
  case kFloat:
    // Rounded to single precision before its bits are taken: 0.5 becomes 0x3F000000.
    c.words[0] = std::bit_cast<std::uint32_t>(static_cast<float>(description::FloatArg(atom)));
    c.count = 1;
    break;
  case kInt64: {
    const std::uint64_t bits = description::FieldArg(atom, 64);
    c.words[0] = static_cast<std::uint32_t>(bits);
    c.words[1] = static_cast<std::uint32_t>(bits >> 32);
    c.count = 2;
    break;
  }
  case kBool:
    // A number is accepted next to true and false, so a bool word other than 0 or 1 can still be
    // written.
    c.words[0] = atom.is_word("true") ? 1 : atom.is_word("false") ? 0 : Field(atom, 32);
    c.count = 1;
    break;
  case kString:
    // Catches forgotten quotes: push.s hello is refused, while push.s 12 is taken as the index
    // itself.
    if (atom.is_word() && !IsNumber(atom))
      throw DescriptionError(atom.line, "push.s takes a quoted string or a string index, found '" + atom.text + "'");
    c.words[0] = atom.is_word() ? Field(atom, 32) : pool(atom.text);
    c.count = 1;
    break;
  default: // int32, the debugger's patch strings
    c.words[0] = Field(atom, 32);
    c.count = 1;
    break;
  }
  return c;
}

} // namespace

// ParseMnemonic checks the name and types, then the row's form picks the case that checks the
// operands and builds the word. The instruction word goes out before its operand words. Word gets
// operand = true exactly where operand words follow, because InstructionWords relies on that flag
// to find the next instruction.
void Assembler::Instruction(const std::vector<Atom>& atoms, std::size_t first, int line) {
  const Parsed p = ParseMnemonic(atoms, first, line);
  const Mnemonic& m = *p.mnemonic;
  const std::uint32_t op = m.opcode;
  // Expects a word whose low half is still 0, since the variable's low half is or-ed in. A named
  // variable goes through EmitVariable with the slot bits left at 0; a numeric slot is complete,
  // so both words are written here.
  auto emit_variable = [&](std::uint32_t word, const VariableOperand& v) {
    word |= v.Low();
    if (v.name)
      EmitVariable(word, v.Bits(), *v.name, RecordKind(v), line);
    else {
      Emit(word, line);
      RawWord(v.Bits());
    }
  };

  switch (m.form) {
  case Form::Push: {
    if (p.t1 == kVariable) {
      emit_variable(Word(op, p.t1, p.t2, 0, true), VariableArg(p, std::nullopt));
    } else if (p.t1 == kImmediate) {
      ExpectOperands(p, 1, 1, "a number from -32768 to 65535");
      // The value sits in the low half of the word itself, so there is no operand flag and no
      // second word.
      Emit(Word(op, p.t1, p.t2, Field(p.operands[0], 16), false), line);
    } else if (OperandBytes(p.t1) == 0) {
      // Type 15 also has no operand bytes but was taken by the branch above, which leaves 8 to 14.
      ExpectOperands(p, 0, 0, "none: types 8 to 14 push nothing");
      Emit(Word(op, p.t1, p.t2, 0, false), line);
    } else {
      ExpectOperands(p, 1, 1, p.t1 == kString ? "a quoted string, or a string index" : "a constant");
      if (p.t1 == kInt32 && p.operands[0].is_word() && p.operands[0].text.starts_with('@')) {
        // push.i @label: the label's byte offset (try positions).
        Emit(Word(op, p.t1, p.t2, 0, true), line);
        PositionWord(p.operands[0]);
        break;
      }
      // Only the string case knows what to do with quoted text, so it is stopped here for the
      // other types.
      if (p.t1 != kString && !p.operands[0].is_word())
        throw DescriptionError(line, "push." + std::string(TypeSuffix(p.t1)) + " takes a number, found \"" +
                                         p.operands[0].text + "\"");
      const PushedConstant c = PushConstant(p, p.operands[0], [this](std::string_view s) { return Pool(s); });
      Emit(Word(op, p.t1, p.t2, 0, true), line);
      for (int i = 0; i < c.count; ++i) RawWord(c.words[i]);
    }
    break;
  }
  case Form::PushVar:
    // m.value is the kind for a bare name: "pushlocal x" means local.x. A kind written out in the
    // operand wins over it.
    emit_variable(Word(op, p.t1, p.t2, 0, true), VariableArg(p, m.value));
    break;
  case Form::PushImm:
    ExpectOperands(p, 1, 1, "a number from -32768 to 65535");
    Emit(Word(op, p.t1, p.t2, Field(p.operands[0], 16), false), line);
    break;
  case Form::Pop:
    if (p.t1 != kVariable && p.t1 != kInt32)
      throw DescriptionError(line, "pop takes .v (the value lies below the index and kind) or .i (the value is on "
                                   "top) as its first type; rotate is the stack rotation");
    emit_variable(Word(op, p.t1, p.t2, 0, true), VariableArg(p, std::nullopt));
    break;
  case Form::Rotate: {
    ExpectOperands(p, 2, 2, "two byte counts in 4-byte units: D P");
    // D fills bits 0-7 and P bits 8-15: "rotate.v 4 2" has the low half 0x0204.
    const std::uint32_t low = Field(p.operands[0], 8) | Field(p.operands[1], 8) << 8;
    Emit(Word(op, p.t1, p.t2, low, false), line);
    break;
  }
  case Form::Dup: {
    ExpectOperands(p, 0, 1, "the number of items, 1 to 32768");
    // Stored as count - 1, so a plain dup is 0 and the largest count, 32768, gives 0x7FFF. Bit 15
    // thus stays clear, which is what tells dup from swap under their shared opcode.
    const std::uint32_t count = p.operands.empty() ? 1 : Ranged(p.operands[0], 1, 32768);
    Emit(Word(op, p.t1, p.t2, count - 1, false), line);
    break;
  }
  case Form::Swap: {
    ExpectOperands(p, 2, 2, "L M: the top L units go under the next M");
    // L takes bits 0-10, M bits 11-14 and bit 15 marks the exchange: "swap.v 2 3" gives 0x8000 +
    // 0x1800 + 2 = 0x9802.
    const std::uint32_t low = kSwapBit | Ranged(p.operands[0], 0, 2047) | Ranged(p.operands[1], 0, 15) << 11;
    Emit(Word(op, p.t1, p.t2, low, false), line);
    break;
  }
  case Form::Plain:
    ExpectOperands(p, 0, 0, "none");
    Emit(Word(op, p.t1, p.t2, 0, false), line);
    break;
  case Form::Shr: {
    ExpectOperands(p, 0, 1, "optionally signed");
    if (!p.operands.empty() && !p.operands[0].is_word("signed"))
      throw DescriptionError(line, "shr takes no operand or 'signed', found '" + p.operands[0].text + "'");
    Emit(Word(op, p.t1, p.t2, p.operands.empty() ? 0 : kShrSignedBit, false), line);
    break;
  }
  case Form::Compare:
    ExpectOperands(p, 0, 0, "none");
    // The comparison kind goes in bits 8-11: ge is 5, so the low half is 0x0500.
    Emit(Word(op, p.t1, p.t2, *p.comparison << 8, false), line);
    break;
  case Form::Branch:
    ExpectOperands(p, 1, 1, "a label or a word offset");
    // Built without Word: a branch has no types, and its low 23 bits belong to the offset.
    EmitBranch(op << 24, p.operands[0], line);
    break;
  case Form::PushEnv: {
    // "struct" moves the label to the second place, so the label is operand n - 1 either way.
    const bool is_struct = !p.operands.empty() && p.operands[0].is_word("struct");
    const std::size_t n = is_struct ? 2 : 1;
    ExpectOperands(p, n, n, "[struct] the label of its popenv");
    EmitBranch(op << 24 | (is_struct ? kPushEnvStructBit : 0), p.operands[n - 1], line);
    break;
  }
  case Form::PopEnv:
    ExpectOperands(p, 1, 1, "the label of the body, or break");
    // The break form has no target; its word is always 0x1BF00000.
    if (p.operands[0].is_word("break"))
      Emit(op << 24 | kPopEnvBreakBits, line);
    else
      EmitBranch(op << 24, p.operands[0], line);
    break;
  case Form::Call: {
    ExpectOperands(p, 2, 2, "a function name or call index, and the argument count");
    // The argument count is in the low half and the callee in the one operand word that t1 =
    // kInt32 calls for.
    const std::uint32_t word = Word(op, p.t1, p.t2, Ranged(p.operands[1], 0, 65535), true);
    const Atom& callee = p.operands[0];
    if (IsNumber(callee)) {
      Emit(word, line);
      RawWord(Field(callee, 32));
    } else {
      EmitFunction(word, callee.text, line);
    }
    break;
  }
  case Form::CallValue:
    ExpectOperands(p, 1, 1, "the argument count");
    // Shares opcode 25 with call but has no operand flag, as no callee word follows: "callv 2" is
    // 0x19050002.
    Emit(Word(op, p.t1, p.t2, Ranged(p.operands[0], 0, 65535), false), line);
    break;
  case Form::Break:
    ExpectOperands(p, 0, 1, "optionally the low half, -32768 to 65535");
    Emit(BreakWord(kBreakT1, kBreakT2, p.operands.empty() ? 0 : Field(p.operands[0], 16)), line);
    break;
  case Form::BreakUtility:
    ExpectOperands(p, 0, 0, "none");
    // The negative value is cut to 16 bits by BreakWord: getelement, -2, becomes 0xFFFFFFFE.
    Emit(BreakWord(kBreakT1, kBreakT2, static_cast<std::uint32_t>(m.value)), line);
    break;
  case Form::PushAsset: {
    ExpectOperands(p, 2, 2, "a type and an index, or script NAME");
    // Unlike the other break words this one has t1 = kInt32, so that one operand word is counted
    // after it. The word is 0xFFF2FFF5.
    const std::uint32_t word = BreakWord(kAssetT1, kBreakT2, static_cast<std::uint32_t>(kAssetLow));
    const Atom& type = p.operands[0];
    const Atom& index = p.operands[1];
    // Must fit the top 8 bits of the operand, hence the 0 to 255 limit for a number.
    std::uint32_t type_code;
    if (type.is_word("script"))
      type_code = kAssetScript;
    else if (type.is_word("instance"))
      type_code = 14;
    else if (type.is_word("particlesystem"))
      type_code = 15;
    else if (type.is_word("shader"))
      type_code = 8;
    else if (IsNumber(type))
      type_code = Ranged(type, 0, 255);
    else
      throw DescriptionError(line, "pushasset takes an asset type (a number, script, instance, particlesystem or shader), "
                                   "found '" + type.text + "'");
    // Tests the code and not the spelling, so "5 NAME" works like "script NAME". Other types need
    // a numeric index.
    if (type_code == kAssetScript && !IsNumber(index)) {
      EmitFunction(word, index.text, line);
    } else {
      Emit(word, line);
      // Type in bits 24-31, index in the 24 bits below: "script 12" is 0x0500000C.
      RawWord(type_code << 24 | Ranged(index, 0, 0xFFFFFF));
    }
    break;
  }
  }
}

} // namespace solvane::gamedata::assembly
