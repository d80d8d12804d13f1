/*
 * Writes animation curves in two passes: first a table with one offset per slot, then the records
 * those offsets point at. Labels join the passes, because a record's position is not yet known
 * when the table is written. Both the chunk form and the embedded form end in the same channel
 * writer, so a change there alters both.
 */
#include "gamedata/chunks/Acrv.h"

#include "gamedata/ChunkBuilder.h"

namespace solvane::gamedata {

namespace {

// The chunk's address is part of the label, so slot 0 of two chunks that exist together gets two
// different labels.
std::string AcrvLabel(const ChunkBuilder& chunk, std::size_t i) {
  return "$acrv " + std::to_string(reinterpret_cast<std::uintptr_t>(&chunk)) + " " + std::to_string(i);
}

void PutCurveChannels(ChunkBuilder& chunk, const AnimCurveRecord& curve) {
  // An override changes the number only: with count 5 and two channels, 5 is stored and two
  // channels follow.
  chunk.put_s32(curve.count.value_or(static_cast<std::int32_t>(curve.channels.size())));
  for (const CurveChannelRecord& c : curve.channels) {
    chunk.put_string(c.name ? std::optional<std::string_view>(*c.name) : std::nullopt);
    chunk.put_s32(c.type);
    chunk.put_s32(c.iterations);
    chunk.put_s32(c.count.value_or(static_cast<std::int32_t>(c.points.size())));
    for (const CurvePointRecord& p : c.points) {
      chunk.put_f32(p.x);
      chunk.put_f32(p.value);
      chunk.put_f32(p.in_dx);
      chunk.put_f32(p.in_dy);
      chunk.put_f32(p.out_dx);
      chunk.put_f32(p.out_dy);
    }
  }
}

} // namespace

void PutAcrv(ChunkBuilder& chunk, const std::vector<std::optional<AnimCurveRecord>>& slots) {
  chunk.put_u32(1);
  chunk.put_u32(static_cast<std::uint32_t>(slots.size()));
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (slots[i]) chunk.put_offset(AcrvLabel(chunk, i));
    else chunk.put_u32(0);
  }
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (!slots[i]) continue;
    const AnimCurveRecord& r = *slots[i];
    chunk.align(4);
    chunk.mark(AcrvLabel(chunk, i));
    chunk.put_string(r.name ? std::optional<std::string_view>(*r.name) : std::nullopt);
    chunk.put_u32(0);
    PutCurveChannels(chunk, r);
  }
}

void PutEmbeddedCurve(ChunkBuilder& chunk, const AnimCurveRecord& curve) {
  chunk.put_u32(0);
  PutCurveChannels(chunk, curve);
}

} // namespace solvane::gamedata
