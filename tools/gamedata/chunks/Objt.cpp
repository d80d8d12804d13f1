/*
 * Writes object records that refer forward by label: a table holds an offset or 0 per slot, and
 * the records that follow mark those labels. PutObjt writes the fixed fields and calls PutPhysics,
 * when the version has physics, and then PutEvents, which repeats the same pattern for type lists,
 * entries and actions. Each label offset needs a mark with the same text, so the conditions around
 * the two must stay in step.
 */
#include "gamedata/chunks/Objt.h"

#include <algorithm>
#include <string>

#include "gamedata/ChunkBuilder.h"

namespace solvane::gamedata {

namespace {

constexpr std::int32_t kEventTypeCount = 15;

// Labels private to one chunk: its address keeps two chunks apart, the
// space keeps them apart from description labels.
std::string Label(const ChunkBuilder& chunk, const std::string& what) {
  return "$objt " + std::to_string(reinterpret_cast<std::uintptr_t>(&chunk)) + " " + what;
}

std::string Key(std::size_t object) { return std::to_string(object); }
std::string Key(std::size_t object, std::int32_t type) { return Key(object) + " " + std::to_string(type); }
// The event number is the index in the object's whole event list, so two events with equal type
// and subtype still get separate labels. The spaces matter too: object 1 type 12 and object 11
// type 2 would otherwise both read 112.
std::string Key(std::size_t object, std::int32_t type, std::size_t event) {
  return Key(object, type) + " " + std::to_string(event);
}

void PutPhysics(ChunkBuilder& chunk, const ObjectPhysics& p, int version) {
  chunk.put_s32(p.enabled ? 1 : 0);
  chunk.put_s32(p.sensor ? 1 : 0);
  chunk.put_s32(p.shape);
  chunk.put_f32(p.density);
  chunk.put_f32(p.restitution);
  chunk.put_s32(p.group);
  chunk.put_f32(p.linear_damping);
  chunk.put_f32(p.angular_damping);
  chunk.put_s32(p.point_count.value_or(static_cast<std::int32_t>(p.points.size())));
  // These three sit between the point count and the points, so in versions 6 to 8 the points
  // follow the count directly.
  if (version >= 9) {
    chunk.put_f32(p.friction);
    chunk.put_s32(p.awake ? 1 : 0);
    chunk.put_s32(p.kinematic ? 1 : 0);
  }
  for (const auto& [x, y] : p.points) {
    chunk.put_f32(x);
    chunk.put_f32(y);
  }
}

// The event part: the type list, then per type its entry list, entries and
// action records. Every type up to the highest one used gets a list.
void PutEvents(ChunkBuilder& chunk, std::size_t object, const std::vector<ObjectEvent>& events) {
  std::int32_t types = kEventTypeCount;
  // Fifteen lists is the minimum; an event of type 17 raises it to 18, with empty lists for the
  // unused types. A negative type matches no list, so such an event is not written.
  for (const ObjectEvent& e : events) types = std::max(types, e.type + 1);
  chunk.put_u32(static_cast<std::uint32_t>(types));
  for (std::int32_t type = 0; type < types; ++type) chunk.put_offset(Label(chunk, "list " + Key(object, type)));
  for (std::int32_t type = 0; type < types; ++type) {
    std::vector<std::size_t> ofType;
    for (std::size_t i = 0; i < events.size(); ++i)
      if (events[i].type == type) ofType.push_back(i);
    chunk.mark(Label(chunk, "list " + Key(object, type)));
    chunk.put_u32(static_cast<std::uint32_t>(ofType.size()));
    for (std::size_t i : ofType) chunk.put_offset(Label(chunk, "entry " + Key(object, type, i)));
    for (std::size_t i : ofType) {
      const ObjectEvent& e = events[i];
      chunk.mark(Label(chunk, "entry " + Key(object, type, i)));
      chunk.put_s32(e.subtype);
      chunk.put_u32(0);
      if (e.has_action)
        chunk.put_offset(Label(chunk, "action " + Key(object, type, i)));
      else
        chunk.put_u32(0);
    }
    for (std::size_t i : ofType) {
      // Must test the same flag as the entry loop above, which wrote 0 instead of a label for
      // these events.
      if (!events[i].has_action) continue;
      chunk.mark(Label(chunk, "action " + Key(object, type, i)));
      chunk.put_zeros(32);
      chunk.put_s32(events[i].code);
    }
  }
}

} // namespace

void PutObjt(ChunkBuilder& chunk, const std::vector<std::optional<ObjectRecord>>& slots, int version) {
  chunk.put_u32(static_cast<std::uint32_t>(slots.size()));
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (slots[i])
      chunk.put_offset(Label(chunk, "record " + Key(i)));
    else
      chunk.put_u32(0);
  }
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (!slots[i]) continue;
    const ObjectRecord& r = *slots[i];
    // Aligning before marking makes the table offset point at the record and not at the padding.
    chunk.align(4);
    chunk.mark(Label(chunk, "record " + Key(i)));
    chunk.put_string(r.name);
    chunk.put_s32(r.sprite);
    chunk.put_s32(r.visible ? 1 : 0);
    chunk.put_s32(r.managed ? 1 : 0);
    chunk.put_s32(r.solid ? 1 : 0);
    chunk.put_s32(r.depth);
    chunk.put_s32(r.persistent ? 1 : 0);
    chunk.put_s32(r.parent);
    chunk.put_s32(r.mask);
    if (version >= 6) PutPhysics(chunk, r.physics, version);
    PutEvents(chunk, i, r.events);
  }
}

} // namespace solvane::gamedata
