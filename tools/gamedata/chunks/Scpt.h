#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace solvane::gamedata {

class ChunkBuilder;

// One script: its name and the index of its code entry in CODE (bit 31 is a
// flag the runner passes on to the code object). A game without CODE stores
// the offset of a source text in the code word instead.
struct ScriptRecord {
  std::optional<std::string> name;
  std::uint32_t code = 0;
  std::optional<std::string> source; // when set, written instead of `code`
};

// The SCPT chunk: u32 count, the absolute offset of each slot's record (0
// for an empty slot, nullopt here), then the 8-byte records: name, code word.
void PutScpt(ChunkBuilder& chunk, const std::vector<std::optional<ScriptRecord>>& slots);

} // namespace solvane::gamedata
