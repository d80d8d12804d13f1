#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace solvane::gamedata {

class ChunkBuilder;
struct CodeProgram;

// One record of the function chunk; its occurrences are the code sites that
// call it (CodeEntry::functions). count and first override them, for broken files.
struct FunctionRecord {
  std::string name;
  std::optional<std::uint32_t> count;
  std::optional<std::uint32_t> first; // absolute offset
};

// The FUNC chunk of a program: a record count (sub-function format only),
// then 12-byte records: name, occurrence count, first occurrence.
void PutFunc(ChunkBuilder& chunk, const CodeProgram& program);

} // namespace solvane::gamedata
