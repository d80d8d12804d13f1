#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace solvane::gamedata {

class ChunkBuilder;

struct PathPointRecord {
  float x = 0, y = 0;
  float speed = 100;  // percent of the following speed
};

// A path record: name, kind (0 straight, 1 smooth; any value is stored),
// closedness, precision (stored as given) and the control points.
struct PathRecord {
  std::optional<std::string> name = std::string();  // nullopt: offset 0
  std::int32_t kind = 0;
  bool closed = false;
  std::int32_t precision = 4;
  std::vector<PathPointRecord> points;
  // Broken files: written instead of the real point count.
  std::optional<std::uint32_t> count;
};

// The PATH chunk: u32 count, each slot's record offset (0: empty), the
// records, 4-byte aligned.
void PutPath(ChunkBuilder& chunk, const std::vector<std::optional<PathRecord>>& slots);

} // namespace solvane::gamedata
