#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gamedata/chunks/Func.h"
#include "gamedata/chunks/Vari.h"

namespace solvane::gamedata {

class ChunkBuilder;
class GameDataWriter;

// Header versions above 14 use the sub-function format of VARI, FUNC and
// CODE; older ones the old format.
enum class CodeFormat { SubFunctions, Old };
CodeFormat CodeFormatForVersion(std::uint8_t version);

// A name used by the code: the instruction at `word` (an index into the
// entry's words); its operand is the word after it. The writer links the
// sites of each name into the occurrence chain the runner follows.
struct CodeSite {
  std::size_t word = 0;
  std::string name;
};

// One code entry. An entry either owns its words or, in the sub-function
// format, shares the words of its parent entry (a function defined inside a
// script) from a start offset.
struct CodeEntry {
  std::optional<std::string> name;
  std::vector<std::uint32_t> words;
  // Variable operands keep their top bits (28-31; 29-31 in the old format)
  // as given; the writer puts the chain distance below them.
  std::vector<CodeSite> variables;
  // Function operands are written whole by the writer.
  std::vector<CodeSite> functions;
  // File labels at word positions (for other chunks, or a child's start).
  std::vector<std::pair<std::size_t, std::string>> labels;
  std::uint16_t locals = 0;
  std::uint16_t arguments = 0; // bits 0-12 of the argument word
  std::uint8_t flags = 0;      // bits 13-15 of the argument word
  std::optional<std::string> parent; // name of the entry whose words this one shares
  std::uint32_t start = 0;           // byte offset inside the parent's words
};

// Variables, functions and code of a game: the three chunks refer to each
// other through the occurrence chains, so they are written from one program.
struct CodeProgram {
  CodeFormat format = CodeFormat::SubFunctions;
  std::vector<VariableRecord> variables;
  std::vector<FunctionRecord> functions;
  std::vector<CodeEntry> entries;
  // VARI header (sub-function format). Defaults: the number of global
  // records, of instance (self) records, and the largest entry local count.
  std::optional<std::uint32_t> globals;
  std::optional<std::uint32_t> instances;
  std::optional<std::uint32_t> locals;
};

// The argument word of an entry: arguments | flags << 13.
std::uint16_t ArgumentWord(const CodeEntry& entry);

// Throws GameDataError when a site has no operand word, a name used by the
// code has no record, a parent is unknown or itself shares words, a child
// owns words, or the old format has a child.
void CheckProgram(const CodeProgram& program);

// The CODE chunk: count, entry offsets, entry headers, then the words of
// the entries that own words (4-byte aligned). Labels of the form
// "$code ..." are used: one program per file.
void PutCode(ChunkBuilder& chunk, const CodeProgram& program);

// Checks the program and adds CODE, VARI and FUNC chunks.
void WriteProgram(GameDataWriter& writer, const CodeProgram& program);

} // namespace solvane::gamedata
