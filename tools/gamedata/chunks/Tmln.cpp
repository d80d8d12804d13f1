/*
 * Writes a table of timeline slots, then each filled slot's record followed directly by its event
 * records. Labels join the offsets to places marked later.
 */
#include "gamedata/chunks/Tmln.h"

#include "gamedata/ChunkBuilder.h"

namespace solvane::gamedata {

namespace {

std::string Label(const ChunkBuilder& chunk, const std::string& what) {
  return "$timeline " + std::to_string(reinterpret_cast<std::uintptr_t>(&chunk)) + " " + what;
}

} // namespace

void PutTmln(ChunkBuilder& chunk, const std::vector<std::optional<TimelineRecord>>& slots) {
  chunk.put_u32(static_cast<std::uint32_t>(slots.size()));
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (slots[i]) chunk.put_offset(Label(chunk, std::to_string(i)));
    else chunk.put_u32(0);
  }
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (!slots[i]) continue;
    const TimelineRecord& r = *slots[i];
    chunk.align(4);
    // Marked after the alignment, so the table points at the name offset and not at padding.
    chunk.mark(Label(chunk, std::to_string(i)));
    chunk.put_string(r.name ? std::optional<std::string_view>(*r.name) : std::nullopt);
    // An override changes only this number; the moments are still all written.
    chunk.put_s32(r.count.value_or(static_cast<std::int32_t>(r.moments.size())));
    for (std::size_t j = 0; j < r.moments.size(); ++j) {
      chunk.put_s32(r.moments[j].step);
      // The space keeps slot 1, moment 12 ("1 12") apart from slot 11, moment 2 ("11 2").
      if (r.moments[j].has_event) chunk.put_offset(Label(chunk, std::to_string(i) + " " + std::to_string(j)));
      else chunk.put_u32(0);
    }
    for (std::size_t j = 0; j < r.moments.size(); ++j) {
      if (!r.moments[j].has_event) continue;
      chunk.mark(Label(chunk, std::to_string(i) + " " + std::to_string(j)));
      chunk.put_zeros(32);
      chunk.put_s32(r.moments[j].code);
    }
  }
}

} // namespace solvane::gamedata
