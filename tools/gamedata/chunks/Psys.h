#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace solvane::gamedata {

class ChunkBuilder;

// A particle emitter description: the emitter's settings, its region by
// centre and size, and the particle type it emits. Flags and whole numbers
// are stored as given.
struct ParticleEmitterRecord {
  std::optional<std::string> name = std::string();  // nullopt: offset 0
  std::int32_t enabled = 1;
  std::int32_t mode = 0;  // 0 stream, 1 burst
  float number = 1;
  std::int32_t relative = 0;
  float delay_min = 0, delay_max = 0;
  std::int32_t delay_unit = 0;  // 0 seconds, 1 frames
  float interval_min = 0, interval_max = 0;
  std::int32_t interval_unit = 0;
  std::int32_t distribution = 0;
  std::int32_t shape = 0;  // region shape
  float centre_x = 0, centre_y = 0, width = 0, height = 0;
  // The particle type.
  std::int32_t sprite = -1;
  std::int32_t particle_shape = 0;
  float frame = 0;
  std::int32_t animate = 0, stretch = 0, random_frame = 0;
  std::uint32_t colours[3] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};  // alpha in the top byte
  std::int32_t additive = 0;
  float life_min = 100, life_max = 100;
  float xscale = 1, yscale = 1;
  float size[4] = {1, 1, 1, 1};         // min x, max x, min y, max y
  float size_change[4] = {0, 0, 0, 0};  // increment x, y; wiggle x, y
  float speed[4] = {0, 0, 0, 0};        // min, max, increment, wiggle
  float gravity[2] = {0, 0};            // amount, direction
  float direction[4] = {0, 0, 0, 0};    // min, max, increment, wiggle
  float orientation[4] = {0, 0, 0, 0};  // min, max, increment, wiggle
  std::int32_t orientation_relative = 0;
  std::int32_t death_type = 0, death_number = 0, step_type = 0, step_number = 0;
};

// A particle-system asset: its origin, draw order, space and the emitter
// descriptions it lists by index.
struct ParticleSystemRecord {
  std::optional<std::string> name = std::string();  // nullopt: offset 0
  std::int32_t xorigin = 0, yorigin = 0;
  std::int32_t draw_order = 0;  // 0 old to new
  std::int32_t global_space = 0;
  std::vector<std::int32_t> emitters;
  // Broken files: written instead of the real emitter count.
  std::optional<std::uint32_t> count;
};

// The PSEM chunk: u32 1, u32 count, each slot's record offset (0: empty),
// then the 236-byte records, 4-byte aligned.
void PutPsem(ChunkBuilder& chunk, const std::vector<std::optional<ParticleEmitterRecord>>& slots);
// The PSYS chunk: the same table, then the records.
void PutPsys(ChunkBuilder& chunk, const std::vector<std::optional<ParticleSystemRecord>>& slots);

} // namespace solvane::gamedata
