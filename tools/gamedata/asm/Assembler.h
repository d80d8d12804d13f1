// The assembler: readable instruction lines to the code words of one code
// entry. docs/assembler.md describes the language. Lines come as statements
// of the description syntax (one per line or ';'), so the packer feeds its
// `asm { ... }` blocks straight in; AssembleText does the same for a text.
//
// Named variables and functions become code sites: the writer links them
// into the occurrence chains of VARI and FUNC and the runner patches their
// slots and indices. Mistakes throw description::DescriptionError with the
// line of the statement.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gamedata/asm/AssembledCode.h"

namespace solvane::gamedata::description {
struct Atom;
struct Statement;
} // namespace solvane::gamedata::description

namespace solvane::gamedata::assembly {

// Pools a string and answers its STRG index (the packer's writer); without
// one the assembler numbers its strings itself, in order of first use.
using StringPool = std::function<std::uint32_t(std::string_view)>;

class Assembler {
public:
  explicit Assembler(StringPool pool = {});
  ~Assembler();
  Assembler(const Assembler&) = delete;
  Assembler& operator=(const Assembler&) = delete;

  // One statement of assembly: [label:] [instruction operands...], or
  // `word W...` for raw words.
  void Line(const description::Statement& statement);

  // Raw material from outside the assembly: words the assembler does not
  // read, sites given as explicit words, and file labels.
  void RawWord(std::uint32_t word);
  void VariableSite(std::uint32_t instruction, std::uint32_t operand, std::string name, int line);
  void FunctionSite(std::uint32_t instruction, std::string name, int line);
  void FileLabel(std::string name);

  std::size_t size() const;

  // Settles the branches; throws at the first undefined label or a branch
  // that does not reach. The assembler is spent afterwards.
  AssembledCode Finish();

private:
  struct Fixup {
    std::size_t word;
    std::string label;
    int line;
    bool position = false; // the label's byte offset as a whole word, not a branch offset
  };

  // Defined in Instructions.cpp: one instruction and its operands.
  void Instruction(const std::vector<description::Atom>& atoms, std::size_t first, int line);
  void Emit(std::uint32_t word, int line);
  void EmitVariable(std::uint32_t word, std::uint32_t operand, const std::string& name, std::int32_t kind, int line);
  void EmitFunction(std::uint32_t word, const std::string& name, int line);
  void EmitBranch(std::uint32_t word, const description::Atom& target, int line);
  // A word that becomes the byte offset of the label `@NAME` names.
  void PositionWord(const description::Atom& target);
  void DefineLabel(const description::Atom& atom);
  std::uint32_t Pool(std::string_view text);

  StringPool pool_;
  AssembledCode code_;
  std::map<std::string, std::pair<std::size_t, int>, std::less<>> labels_; // name -> word, line
  std::vector<Fixup> fixups_;
  std::map<std::string, std::uint32_t, std::less<>> own_strings_;

};

// Assembles a whole text (statements as in a description block). Throws
// description::DescriptionError.
AssembledCode AssembleText(std::string_view text, StringPool pool = {});

} // namespace solvane::gamedata::assembly
