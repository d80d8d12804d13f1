#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace solvane::gamedata {

class ChunkBuilder;
struct CodeProgram;

// Instance kinds the packer gives variable records (the runner does not read them).
inline constexpr std::int32_t kVariableKindSelf = -1;
inline constexpr std::int32_t kVariableKindGlobal = -5;
inline constexpr std::int32_t kVariableKindLocal = -7;

// One record of the variable chunk. Its occurrences are the code sites that
// name it (CodeEntry::variables); count and first override what the sites
// give, for broken files.
struct VariableRecord {
  std::string name;
  std::int32_t kind = kVariableKindSelf;
  std::int32_t id = 0;
  std::optional<std::uint32_t> count;
  std::optional<std::uint32_t> first; // absolute offset
};

// The VARI chunk of a program: in the sub-function format a header (global
// count, instance count, largest local count) and 20-byte records; in the
// old format 12-byte records only.
void PutVari(ChunkBuilder& chunk, const CodeProgram& program);

} // namespace solvane::gamedata
