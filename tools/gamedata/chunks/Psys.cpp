/*
 * Writes the particle emitter chunk and the particle system chunk, which share one table form.
 * PutParticleTable writes the leading words and one offset or 0 per slot; the calling function
 * then aligns, marks and writes each filled record. Systems name their emitters by index, and
 * those indices are written as given, without a check against the emitter slots.
 */
#include "gamedata/chunks/Psys.h"

#include "gamedata/ChunkBuilder.h"

namespace solvane::gamedata {

namespace {

// The kind, the builder's address and the slot number together make the label unique, so emitter 0
// and system 0 never share one.
std::string ParticleLabel(const ChunkBuilder& chunk, const char* what, std::size_t i) {
  return std::string("$") + what + " " + std::to_string(reinterpret_cast<std::uintptr_t>(&chunk)) + " " +
         std::to_string(i);
}

std::optional<std::string_view> NameOf(const std::optional<std::string>& name) {
  return name ? std::optional<std::string_view>(*name) : std::nullopt;
}

// Writes only the table. The caller must afterwards mark a label with the same kind text for each
// filled slot, or the offsets here have no target.
template <typename Record>
void PutParticleTable(ChunkBuilder& chunk, const char* what, const std::vector<std::optional<Record>>& slots) {
  chunk.put_u32(1);
  chunk.put_u32(static_cast<std::uint32_t>(slots.size()));
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (slots[i]) chunk.put_offset(ParticleLabel(chunk, what, i));
    else chunk.put_u32(0);
  }
}

void PutFloats(ChunkBuilder& chunk, const float* values, int count) {
  for (int i = 0; i < count; ++i) chunk.put_f32(values[i]);
}

// The order of these calls is the record layout. It comes to 59 words of 4 bytes, 236 in all, so a
// field added, dropped or moved shifts the ones behind it.
void PutEmitter(ChunkBuilder& chunk, const ParticleEmitterRecord& r) {
  chunk.put_string(NameOf(r.name));
  chunk.put_s32(r.enabled);
  chunk.put_s32(r.mode);
  chunk.put_f32(r.number);
  chunk.put_s32(r.relative);
  chunk.put_f32(r.delay_min);
  chunk.put_f32(r.delay_max);
  chunk.put_s32(r.delay_unit);
  chunk.put_f32(r.interval_min);
  chunk.put_f32(r.interval_max);
  chunk.put_s32(r.interval_unit);
  chunk.put_s32(r.distribution);
  chunk.put_s32(r.shape);
  chunk.put_f32(r.centre_x);
  chunk.put_f32(r.centre_y);
  chunk.put_f32(r.width);
  chunk.put_f32(r.height);
  // Seventeen words precede this one, so it fills bytes 68 to 71 and keeps the sprite at 72.
  chunk.put_u32(0);  // unused
  chunk.put_s32(r.sprite);
  chunk.put_s32(r.particle_shape);
  chunk.put_f32(r.frame);
  chunk.put_s32(r.animate);
  chunk.put_s32(r.stretch);
  chunk.put_s32(r.random_frame);
  for (std::uint32_t c : r.colours) chunk.put_u32(c);
  chunk.put_s32(r.additive);
  chunk.put_f32(r.life_min);
  chunk.put_f32(r.life_max);
  chunk.put_f32(r.xscale);
  chunk.put_f32(r.yscale);
  PutFloats(chunk, r.size, 4);
  PutFloats(chunk, r.size_change, 4);
  PutFloats(chunk, r.speed, 4);
  PutFloats(chunk, r.gravity, 2);
  PutFloats(chunk, r.direction, 4);
  PutFloats(chunk, r.orientation, 4);
  chunk.put_s32(r.orientation_relative);
  chunk.put_s32(r.death_type);
  chunk.put_s32(r.death_number);
  chunk.put_s32(r.step_type);
  chunk.put_s32(r.step_number);
}

} // namespace

void PutPsem(ChunkBuilder& chunk, const std::vector<std::optional<ParticleEmitterRecord>>& slots) {
  PutParticleTable(chunk, "psem", slots);
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (!slots[i]) continue;
    chunk.align(4);
    chunk.mark(ParticleLabel(chunk, "psem", i));
    PutEmitter(chunk, *slots[i]);
  }
}

void PutPsys(ChunkBuilder& chunk, const std::vector<std::optional<ParticleSystemRecord>>& slots) {
  PutParticleTable(chunk, "psys", slots);
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (!slots[i]) continue;
    const ParticleSystemRecord& r = *slots[i];
    chunk.align(4);
    chunk.mark(ParticleLabel(chunk, "psys", i));
    chunk.put_string(NameOf(r.name));
    chunk.put_s32(r.xorigin);
    chunk.put_s32(r.yorigin);
    chunk.put_s32(r.draw_order);
    chunk.put_s32(r.global_space);
    // Six words up to and including this count, then one per emitter: a system with three emitters
    // takes 24 + 12 = 36 bytes.
    chunk.put_u32(r.count.value_or(static_cast<std::uint32_t>(r.emitters.size())));
    for (std::int32_t e : r.emitters) chunk.put_s32(e);
  }
}

} // namespace solvane::gamedata
