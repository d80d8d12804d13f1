// What the variables, functions and code directives gather: one program,
// written once the whole description is read (the three chunks point into
// each other, and the format follows the header's version).
#pragma once

#include <string>
#include <vector>

#include "gamedata/asm/AssembledCode.h"
#include "gamedata/chunks/Code.h"

namespace solvane {
namespace gamedata {
class ChunkBuilder;
}
} // namespace solvane

namespace solvane::gamedata::description {

class PackContext;
struct Statement;

struct ProgramDraft {
  CodeProgram program;
  // The chunks, reserved where their directives stand.
  ChunkBuilder* code = nullptr;
  ChunkBuilder* variables = nullptr;
  ChunkBuilder* functions = nullptr;
  // Lines for messages: of each entry, and of each entry's sites.
  std::vector<int> entry_lines;
  std::vector<std::vector<int>> variable_site_lines;
  std::vector<std::vector<int>> function_site_lines;
  // A child entry's start given as a label of its parent: entry index, label, line.
  struct StartLabel {
    std::size_t entry;
    std::string label;
    int line;
  };
  std::vector<StartLabel> start_labels;
  // Names the assembly uses, in order of first use: the ones no directive
  // lists get records of their own when the program is finished.
  std::vector<assembly::NameUse> named_variables;
  std::vector<assembly::NameUse> named_functions;
  // Per entry, its assembled instructions (renumbered for the old format).
  std::vector<std::vector<assembly::InstructionAt>> assembled;
};

// Registers the one deferred step that writes the program's chunks (once,
// whichever of the three directives comes first).
void DeferProgram(PackContext& context, int line);

} // namespace solvane::gamedata::description

namespace solvane::gamedata::description {

// Options after a record's fixed arguments, for broken files:
// [count N] [first N], from atom `from` on.
void RecordOverrides(const Statement& statement, std::size_t from, std::optional<std::uint32_t>& count,
                     std::optional<std::uint32_t>& first);

} // namespace solvane::gamedata::description
