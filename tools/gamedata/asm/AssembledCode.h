// What the assembler makes of one code entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "gamedata/chunks/Code.h"

namespace solvane::gamedata::assembly {

// A name the assembly uses, with the record kind it gets when the
// description lists no record for it (global -5, local -7, else self -1).
struct NameUse {
  std::string name;
  std::int32_t kind;
  int line;
};

struct InstructionAt {
  std::size_t word;
  int line;
};

// The words of one entry with everything the writer needs to place them.
struct AssembledCode {
  std::vector<std::uint32_t> words;
  std::vector<CodeSite> variables; // every variable site, in word order
  std::vector<int> variable_lines; // one per site
  std::vector<CodeSite> functions;
  std::vector<int> function_lines;
  std::vector<NameUse> named_variables; // the sites written in assembly
  std::vector<NameUse> named_functions;
  std::vector<std::pair<std::size_t, std::string>> labels; // file labels
  std::vector<InstructionAt> instructions; // assembled instructions (raw words are not listed)
  std::vector<std::string> strings; // only when no StringPool was given: index = position
};

} // namespace solvane::gamedata::assembly
