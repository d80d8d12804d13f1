#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace solvane::gamedata {

class ChunkBuilder;

// One moment: its step and the code entry it runs.
struct TimelineMoment {
  std::int32_t step = 0;
  bool has_event = true;  // false: the moment's event offset is 0
  std::int32_t code = -1; // the event record's code index; -1: no code
};

// A timeline record: its name and moments, written in the order given (the
// runner expects increasing steps; tests of broken files may break that).
struct TimelineRecord {
  std::optional<std::string> name = std::string();  // nullopt: offset 0
  std::vector<TimelineMoment> moments;
  // Broken files: written instead of the real moment count.
  std::optional<std::int32_t> count;
};

// The TMLN chunk: u32 count, each slot's record offset (0: empty), then the
// records, 4-byte aligned. A record is the name offset, the s32 moment count
// and per moment its s32 step and event record offset; each event record is
// 32 zero bytes and the s32 code index.
void PutTmln(ChunkBuilder& chunk, const std::vector<std::optional<TimelineRecord>>& slots);

} // namespace solvane::gamedata
