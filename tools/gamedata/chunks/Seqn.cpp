/*
 * Writes sequences as one nested stream behind a table of offsets. PutSeqn lays down the table and
 * gives each filled slot to PutSeqnRecord, which writes the fixed fields and passes keyframe lists
 * to PutSeqnKeyframes and tracks to PutSeqnTrack, which calls itself for sub-tracks. The parts of
 * a record have no offsets of their own, so the order of the put calls is the format, and each
 * list needs its count ahead of it.
 */
#include "gamedata/chunks/Seqn.h"

#include "gamedata/ChunkBuilder.h"

namespace solvane::gamedata {

namespace {

// The table and the record must build the same label, so the chunk object has to stay at one
// address until its records are marked.
std::string SeqnLabel(const ChunkBuilder& chunk, std::size_t slot) {
  return "$sequence " + std::to_string(reinterpret_cast<std::uintptr_t>(&chunk)) + " " + std::to_string(slot);
}

void PutSeqnWord(ChunkBuilder& chunk, const SeqnWord& w) {
  switch (w.kind) {
  case SeqnWord::Kind::Number: chunk.put_u32(w.number); break;
  case SeqnWord::Kind::Float: chunk.put_f32(w.real); break;
  case SeqnWord::Kind::String:
    chunk.put_string(w.text ? std::optional<std::string_view>(*w.text) : std::nullopt);
    break;
  }
}

void PutSeqnKeyframes(ChunkBuilder& chunk, const std::vector<SeqnKeyframe>& keys) {
  chunk.put_u32(static_cast<std::uint32_t>(keys.size()));
  for (const SeqnKeyframe& k : keys) {
    chunk.put_f32(k.key);
    chunk.put_f32(k.length);
    chunk.put_u32(k.stretch);
    chunk.put_u32(k.disabled);
    chunk.put_u32(static_cast<std::uint32_t>(k.channels.size()));
    for (const SeqnChannel& c : k.channels) {
      for (const SeqnWord& w : c.words) PutSeqnWord(chunk, w);
      if (c.curve) PutEmbeddedCurve(chunk, *c.curve);
    }
  }
}

void PutSeqnTrack(ChunkBuilder& chunk, const SeqnTrack& t) {
  chunk.put_string(t.type_name ? std::optional<std::string_view>(*t.type_name) : std::nullopt);
  chunk.put_string(t.name ? std::optional<std::string_view>(*t.name) : std::nullopt);
  chunk.put_s32(t.builtin);
  chunk.put_s32(t.traits);
  chunk.put_u32(t.creation ? 1 : 0);
  // All three counts come before the first list, so a reader knows every length before it meets
  // the entries.
  chunk.put_u32(static_cast<std::uint32_t>(t.overrides.size()));
  chunk.put_u32(static_cast<std::uint32_t>(t.curves.size()));
  chunk.put_u32(static_cast<std::uint32_t>(t.tracks.size()));
  for (const SeqnOverride& o : t.overrides) {
    chunk.put_s32(o.kind);
    // Only kind 0 has the second word: an entry takes 8 bytes for a link and 4 for any other kind.
    if (o.kind == 0) chunk.put_s32(o.link);
  }
  for (const SeqnCurveEntry& e : t.curves) {
    chunk.put_string(e.tag ? std::optional<std::string_view>(*e.tag) : std::nullopt);
    if (e.curve) PutEmbeddedCurve(chunk, *e.curve);
  }
  // Each sub-track writes its own key data inside this call, so this track's keys land after those
  // of all its descendants.
  for (const SeqnTrack& sub : t.tracks) PutSeqnTrack(chunk, sub);
  if (!t.has_keys) return;
  chunk.align(4);
  if (t.interpolation) chunk.put_s32(*t.interpolation);
  PutSeqnKeyframes(chunk, t.keys);
}

void PutSeqnRecord(ChunkBuilder& chunk, const SeqnSequence& s) {
  chunk.put_string(s.name ? std::optional<std::string_view>(*s.name) : std::nullopt);
  chunk.put_s32(s.loop);
  chunk.put_f32(s.speed);
  chunk.put_s32(s.speed_type);
  chunk.put_f32(s.length);
  chunk.put_s32(s.origin_x);
  chunk.put_s32(s.origin_y);
  chunk.put_f32(s.volume);
  chunk.put_u32(s.extra[0]);
  chunk.put_u32(s.extra[1]);
  PutSeqnKeyframes(chunk, s.messages);
  chunk.put_u32(static_cast<std::uint32_t>(s.tracks.size()));
  for (const SeqnTrack& t : s.tracks) PutSeqnTrack(chunk, t);
  chunk.put_u32(static_cast<std::uint32_t>(s.events.size()));
  for (const SeqnEvent& e : s.events) {
    chunk.put_s32(e.event);
    chunk.put_string(e.function ? std::optional<std::string_view>(*e.function) : std::nullopt);
  }
  PutSeqnKeyframes(chunk, s.moments);
}

} // namespace

void PutSeqn(ChunkBuilder& chunk, const std::vector<std::optional<SeqnSequence>>& slots) {
  chunk.put_u32(1);
  chunk.put_u32(static_cast<std::uint32_t>(slots.size()));
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (slots[i]) chunk.put_offset(SeqnLabel(chunk, i));
    else chunk.put_u32(0);
  }
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (!slots[i]) continue;
    chunk.align(4);
    // The shift goes between align and mark, so the table points at the moved record: a shift of 2
    // starts it two bytes past the boundary.
    if (slots[i]->shift) chunk.put_zeros(*slots[i]->shift);
    chunk.mark(SeqnLabel(chunk, i));
    PutSeqnRecord(chunk, *slots[i]);
  }
}

} // namespace solvane::gamedata
