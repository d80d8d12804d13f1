#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace solvane::gamedata {

class ChunkBuilder;

// One event of an object: its type and subtype and the code entry it runs.
struct ObjectEvent {
  std::int32_t type = 0;
  std::int32_t subtype = 0;
  bool has_action = true; // false: the entry's action offset is 0
  std::int32_t code = -1; // the action record's code index; -1: no code
};

struct ObjectPhysics {
  bool enabled = false;
  bool sensor = false;
  std::int32_t shape = 0; // 0 circle, 1 and 2 polygons
  float density = 0.0f;
  float restitution = 0.0f;
  std::int32_t group = 0;
  float linear_damping = 0.0f;
  float angular_damping = 0.0f;
  float friction = 0.2f; // this and the next two: version 9 and up
  bool awake = true;
  bool kinematic = false;
  std::vector<std::pair<float, float>> points;
  std::optional<std::int32_t> point_count; // broken files: written instead of the real count
};

struct ObjectRecord {
  std::optional<std::string> name;
  std::int32_t sprite = -1;
  bool visible = true;
  bool managed = false;
  bool solid = false;
  std::int32_t depth = 0;
  bool persistent = false;
  std::int32_t parent = -1;
  std::int32_t mask = -1;
  ObjectPhysics physics;          // written from version 6 on
  std::vector<ObjectEvent> events;
};

// The OBJT chunk as the runner of data version `version` reads it: u32
// count, the absolute offset of each slot's record (0 for an empty slot),
// then the records. A record is nine s32 fields (name, sprite, visible,
// managed, solid, depth, persistent, parent, mask); from version 6 the
// physics fields (uses physics, sensor, shape, density, restitution, group,
// linear and angular damping, point count), from version 9 friction, awake
// and kinematic; the points (f32 x, y); then the event part: u32 type count
// and one list offset per type, each list a u32 count and entry offsets, each
// entry (s32 subtype, u32 0, action offset), each action record 32 zero bytes
// and the s32 code index.
void PutObjt(ChunkBuilder& chunk, const std::vector<std::optional<ObjectRecord>>& slots, int version);

} // namespace solvane::gamedata
