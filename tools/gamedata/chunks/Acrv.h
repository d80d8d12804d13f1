#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace solvane::gamedata {

class ChunkBuilder;

// A control point: position, value and the two Bezier handles (offsets
// from the point to the control points before and after it).
struct CurvePointRecord {
  float x = 0, value = 0;
  float in_dx = 0, in_dy = 0;
  float out_dx = 0, out_dy = 0;
};

// A channel: name, type (0 linear, 1 smooth, 2 Bezier; any value is
// stored), iterations and points.
struct CurveChannelRecord {
  std::optional<std::string> name = std::string();  // nullopt: offset 0
  std::int32_t type = 0;
  std::int32_t iterations = 16;
  std::vector<CurvePointRecord> points;
  // Broken files: written instead of the real point count.
  std::optional<std::int32_t> count;
};

struct AnimCurveRecord {
  std::optional<std::string> name = std::string();  // nullopt: offset 0 (not written in the embedded form)
  std::vector<CurveChannelRecord> channels;
  // Broken files: written instead of the real channel count.
  std::optional<std::int32_t> count;
};

// The ACRV chunk: a word the runner does not read (the version, 1), the
// slot count, each slot's record offset (0: empty), the records, 4-byte
// aligned. A record: name offset, a word not read (0), the channel count,
// the channels back to back (name offset, type, iterations, point count,
// points of six f32: x, value, handle-in dx, dy, handle-out dx, dy).
void PutAcrv(ChunkBuilder& chunk, const std::vector<std::optional<AnimCurveRecord>>& slots);

// The embedded form that sequence tracks and keys carry where they stand:
// a word not read (0), the channel count, the channels as above.
void PutEmbeddedCurve(ChunkBuilder& chunk, const AnimCurveRecord& curve);

} // namespace solvane::gamedata
