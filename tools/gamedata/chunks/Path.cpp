/*
 * Writes path records behind a table of offsets, one per slot. The first loop refers to a label
 * for each filled slot and the second marks it, so both must skip the same empty slots.
 */
#include "gamedata/chunks/Path.h"

#include "gamedata/ChunkBuilder.h"

namespace solvane::gamedata {

namespace {

std::string Label(const ChunkBuilder& chunk, std::size_t i) {
  return "$path " + std::to_string(reinterpret_cast<std::uintptr_t>(&chunk)) + " " + std::to_string(i);
}

} // namespace

void PutPath(ChunkBuilder& chunk, const std::vector<std::optional<PathRecord>>& slots) {
  chunk.put_u32(static_cast<std::uint32_t>(slots.size()));
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (slots[i]) chunk.put_offset(Label(chunk, i));
    else chunk.put_u32(0);
  }
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (!slots[i]) continue;
    const PathRecord& r = *slots[i];
    chunk.align(4);
    chunk.mark(Label(chunk, i));
    chunk.put_string(r.name ? std::optional<std::string_view>(*r.name) : std::nullopt);
    chunk.put_s32(r.kind);
    chunk.put_s32(r.closed ? 1 : 0);
    chunk.put_s32(r.precision);
    // An overriding count changes only this number; the loop below still writes the real points,
    // 12 bytes each.
    chunk.put_u32(r.count.value_or(static_cast<std::uint32_t>(r.points.size())));
    for (const PathPointRecord& p : r.points) {
      chunk.put_f32(p.x);
      chunk.put_f32(p.y);
      chunk.put_f32(p.speed);
    }
  }
}

} // namespace solvane::gamedata
