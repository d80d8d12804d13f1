#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "gamedata/chunks/Sond.h"

namespace solvane::gamedata::description {

// What audio_groups and sounds gathered, kept until the group files are
// written once the whole description is read.
struct AudioDraft {
  bool files_pending = false;
  std::vector<std::optional<AudioGroupRecord>> groups;
  int groups_line = 0;
  // Data blocks by group, then by index.
  std::map<std::int32_t, std::map<std::int32_t, std::vector<std::uint8_t>>> blocks;
  std::map<std::int32_t, int> block_lines;  // where a group's first block was given
};

} // namespace solvane::gamedata::description
