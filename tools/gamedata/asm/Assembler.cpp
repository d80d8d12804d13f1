/*
 * Translates assembly statements into code words in one forward pass and settles label references
 * at the end. Line peels off an optional label and passes the rest on as raw words or an
 * instruction; the Emit helpers append words and record source lines and name sites beside them. A
 * reference to a label is queued with the index of its word, since the label may be defined later.
 * Finish patches those words and moves the result out, so it must be the last call.
 */
#include "gamedata/asm/Assembler.h"

#include <cctype>

#include "gamedata/asm/Isa.h"
#include "gamedata/description/Syntax.h"
#include "gamedata/description/Values.h"

namespace solvane::gamedata::assembly {

using description::Atom;
using description::DescriptionError;
using description::Statement;

namespace {

// Branch offsets count words and must fit 23 signed bits, -4194304 to 4194303.
constexpr std::int64_t kBranchMin = -(std::int64_t{1} << 22);
constexpr std::int64_t kBranchMax = (std::int64_t{1} << 22) - 1;

// Commas may separate operands ("call f, 2"); the description syntax keeps
// them inside words, so they are split off here.
std::vector<Atom> SplitCommas(const std::vector<Atom>& atoms) {
  std::vector<Atom> out;
  for (const Atom& atom : atoms) {
    // Atoms that are not plain words pass through whole, so a comma inside a quoted string is
    // kept.
    if (!atom.is_word() || atom.text.find(',') == std::string::npos) {
      out.push_back(atom);
      continue;
    }
    std::size_t from = 0;
    while (from <= atom.text.size()) {
      std::size_t comma = atom.text.find(',', from);
      if (comma == std::string::npos) comma = atom.text.size();
      // Empty pieces are dropped: "f,,2" gives "f" and "2", and a lone comma gives nothing.
      if (comma > from) out.push_back({Atom::Kind::Word, atom.text.substr(from, comma - from), atom.line});
      from = comma + 1;
    }
  }
  return out;
}

bool IsLabelName(std::string_view name) {
  // A label cannot start with a digit or a sign, which lets EmitBranch tell a label from a numeric
  // offset. The casts matter because the character tests are undefined for negative char values.
  if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) != 0 || name[0] == '_')) return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '.')) return false;
  return true;
}

bool LooksNumeric(const Atom& atom) {
  return atom.is_word() && !atom.text.empty() &&
         (std::isdigit(static_cast<unsigned char>(atom.text[0])) != 0 || atom.text[0] == '-' || atom.text[0] == '+');
}

} // namespace

Assembler::Assembler(StringPool pool) : pool_(std::move(pool)) {}
Assembler::~Assembler() = default;

std::size_t Assembler::size() const { return code_.words.size(); }

std::uint32_t Assembler::Pool(std::string_view text) {
  // With a caller's pool the indices are the caller's, and code_.strings stays empty.
  if (pool_) return pool_(text);
  // The current count is the index for a new text; a known text keeps its old one. Pooling a, b, a
  // answers 0, 1, 0.
  auto [it, inserted] = own_strings_.try_emplace(std::string(text), static_cast<std::uint32_t>(code_.strings.size()));
  if (inserted) code_.strings.emplace_back(text);
  return it->second;
}

void Assembler::Line(const Statement& statement) {
  if (statement.has_block) throw DescriptionError(statement.line, "assembly lines take no block");
  const std::vector<Atom> atoms = SplitCommas(statement.atoms);
  if (atoms.empty()) return;
  std::size_t first = 0;
  if (atoms[0].is_word() && atoms[0].text.ends_with(':')) {
    DefineLabel(atoms[0]);
    first = 1;
  }
  // A label may stand alone; it then names whatever word comes next, or the end of the code.
  if (first == atoms.size()) return;
  const Atom& keyword = atoms[first];
  if (!keyword.is_word()) throw DescriptionError(keyword.line, "expected an instruction, found \"" + keyword.text + "\"");
  if (keyword.text == "word") {
    if (first + 1 == atoms.size()) throw DescriptionError(statement.line, "word takes at least 1 argument, found 0");
    for (std::size_t i = first + 1; i < atoms.size(); ++i)
      RawWord(static_cast<std::uint32_t>(description::FieldArg(atoms[i], 32)));
    return;
  }
  Instruction(atoms, first, statement.line);
}

void Assembler::DefineLabel(const Atom& atom) {
  const std::string name = atom.text.substr(0, atom.text.size() - 1);
  if (!IsLabelName(name)) throw DescriptionError(atom.line, "bad label name '" + name + "'");
  // Stores the index of the next word without emitting anything. The line is kept so that a second
  // definition can point to the first.
  auto [it, inserted] = labels_.try_emplace(name, code_.words.size(), atom.line);
  if (!inserted)
    throw DescriptionError(atom.line,
                           "label '" + name + "' is already defined on line " + std::to_string(it->second.second));
}

void Assembler::RawWord(std::uint32_t word) { code_.words.push_back(word); }

void Assembler::VariableSite(std::uint32_t instruction, std::uint32_t operand, std::string name, int line) {
  // The site must be recorded before the pushes, so that it holds the index of the instruction
  // word; the operand is the word after it.
  code_.variables.push_back({code_.words.size(), std::move(name)});
  code_.variable_lines.push_back(line);
  code_.words.push_back(instruction);
  code_.words.push_back(operand);
}

void Assembler::FunctionSite(std::uint32_t instruction, std::string name, int line) {
  code_.functions.push_back({code_.words.size(), std::move(name)});
  code_.function_lines.push_back(line);
  code_.words.push_back(instruction);
  // A zero operand holds the place; only the name in the site says which function is meant.
  code_.words.push_back(0);
}

void Assembler::FileLabel(std::string name) { code_.labels.emplace_back(code_.words.size(), std::move(name)); }

void Assembler::Emit(std::uint32_t word, int line) {
  code_.instructions.push_back({code_.words.size(), line});
  code_.words.push_back(word);
}

void Assembler::EmitVariable(std::uint32_t word, std::uint32_t operand, const std::string& name, std::int32_t kind,
                             int line) {
  // Recorded before VariableSite, which appends both words and would move the index past the
  // instruction.
  code_.instructions.push_back({code_.words.size(), line});
  VariableSite(word, operand, name, line);
  code_.named_variables.push_back({name, kind, line});
}

void Assembler::EmitFunction(std::uint32_t word, const std::string& name, int line) {
  code_.instructions.push_back({code_.words.size(), line});
  FunctionSite(word, name, line);
  code_.named_functions.push_back({name, 0, line});
}

void Assembler::EmitBranch(std::uint32_t word, const Atom& target, int line) {
  if (LooksNumeric(target)) {
    const auto offset = static_cast<std::int64_t>(description::IntegerArg(target, kBranchMin, kBranchMax));
    // The mask cuts a negative offset down to the branch field, so its sign bits do not spill into
    // the opcode part of the word.
    Emit(word | (static_cast<std::uint32_t>(offset) & kBranchMask), line);
    return;
  }
  if (!target.is_word() || !IsLabelName(target.text))
    throw DescriptionError(target.line, "expected a label or a word offset, found '" + target.text + "'");
  // Queued before Emit, while size still equals the index of the branch word itself.
  fixups_.push_back({code_.words.size(), target.text, target.line});
  Emit(word, line);
}

void Assembler::PositionWord(const Atom& target) {
  // Drops the first character without looking at it, so the caller must pass text that starts with
  // '@'.
  const std::string name = target.text.substr(1);
  if (!IsLabelName(name)) throw DescriptionError(target.line, "expected @ and a label, found '" + target.text + "'");
  fixups_.push_back({code_.words.size(), name, target.line, true});
  RawWord(0);
}

AssembledCode Assembler::Finish() {
  for (const Fixup& fixup : fixups_) {
    auto it = labels_.find(fixup.label);
    if (it == labels_.end()) throw DescriptionError(fixup.line, "undefined label '" + fixup.label + "'");
    if (fixup.position) {
      // Labels count words and this value counts bytes: a label at word 6 gives 24.
      code_.words[fixup.word] = static_cast<std::uint32_t>(it->second.first * 4);
      continue;
    }
    // The distance is measured from the branch word itself. A branch at word 10 gets -3 for a
    // label at word 7 and 2 for one at word 12.
    const std::int64_t offset =
        static_cast<std::int64_t>(it->second.first) - static_cast<std::int64_t>(fixup.word);
    if (offset < kBranchMin || offset > kBranchMax)
      throw DescriptionError(fixup.line, "label '" + fixup.label + "' is too far away for a branch");
    // The offset is ORed in, which relies on the branch field still being zero in the word passed
    // to EmitBranch.
    code_.words[fixup.word] |= static_cast<std::uint32_t>(offset) & kBranchMask;
  }
  fixups_.clear();
  labels_.clear();
  return std::move(code_);
}

AssembledCode AssembleText(std::string_view text, StringPool pool) {
  // Each text gets a fresh assembler, so labels and the assembler's own string numbers do not
  // carry over from one call to the next.
  Assembler assembler(std::move(pool));
  for (const Statement& statement : description::ParseSyntax(text)) assembler.Line(statement);
  return assembler.Finish();
}

} // namespace solvane::gamedata::assembly
