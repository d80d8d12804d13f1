/*
 * Writes rooms in three passes: a table of offsets, the fixed-size room records, then the lists
 * those records point to. Data is tied together by labels: put_offset refers to a label and a
 * later mark gives it its place, so the two sides must build the same text under the same
 * condition. PutRoomRecord and PutRoomLists are such a pair for a room, PutAssetOffset and
 * PutAssetList for an asset layer. Tile layers pass through EncodeTileCells, which packs cells
 * into bytes and can leave the chunk unaligned; the align calls before later records repair that.
 */
#include "gamedata/chunks/Room.h"

#include <cstdint>
#include <string>

#include "gamedata/ChunkBuilder.h"

namespace solvane::gamedata {

namespace {

// Labels private to one chunk: its address keeps two chunks apart, the
// space keeps them apart from description labels.
class Labels {
public:
  explicit Labels(const ChunkBuilder& chunk)
      : prefix_("$room " + std::to_string(reinterpret_cast<std::uintptr_t>(&chunk))) {}
  // Indices not given count as 0, so label("room", 3) ends in "room 3 0 0". Two labels with the
  // same word and numbers are therefore the same label, even if one was meant as a list and the
  // other as its first record.
  std::string operator()(const std::string& what, std::size_t a, std::size_t b = 0, std::size_t c = 0) const {
    return prefix_ + " " + what + " " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c);
  }

private:
  std::string prefix_;
};

void PutFlag(ChunkBuilder& chunk, bool flag) { chunk.put_u32(flag ? 1 : 0); }

// A list of u32 count and record offsets, then the records.
template <typename T, typename Put>
void PutRecordList(ChunkBuilder& chunk, const Labels& label, const std::string& what, std::size_t room,
                   std::size_t layer, const std::vector<T>& records, Put put) {
  // All offsets come before the first record, so they form an array directly behind the count.
  // Lists that belong to the room itself pass layer 0: instance 2 of room 5 is "instance 5 0 2".
  // An empty list is just a count of 0.
  chunk.put_u32(static_cast<std::uint32_t>(records.size()));
  for (std::size_t i = 0; i < records.size(); ++i) chunk.put_offset(label(what, room, layer, i));
  for (std::size_t i = 0; i < records.size(); ++i) {
    chunk.mark(label(what, room, layer, i));
    put(records[i]);
  }
}

void PutView(ChunkBuilder& chunk, const RoomView& v) {
  PutFlag(chunk, v.enabled);
  // The order in this list is the order in the file; with the flag above, a view takes 14 words or
  // 56 bytes.
  for (std::int32_t word : {v.xview, v.yview, v.wview, v.hview, v.xport, v.yport, v.wport, v.hport, v.hborder,
                            v.vborder, v.hspeed, v.vspeed, v.object})
    chunk.put_s32(word);
}

void PutInstance(ChunkBuilder& chunk, const RoomInstance& r) {
  chunk.put_s32(r.x);
  chunk.put_s32(r.y);
  chunk.put_s32(r.object);
  chunk.put_s32(r.id);
  chunk.put_u32(r.creation_code);
  chunk.put_f32(r.xscale);
  chunk.put_f32(r.yscale);
  chunk.put_f32(r.image_speed);
  chunk.put_s32(r.image_index);
  chunk.put_u32(r.colour);
  chunk.put_f32(r.angle);
  chunk.put_u32(r.pre_create_code);
}

void PutBackground(ChunkBuilder& chunk, const RoomBackground& b) {
  PutFlag(chunk, b.visible);
  PutFlag(chunk, b.foreground);
  chunk.put_s32(b.sprite);
  PutFlag(chunk, b.htiled);
  PutFlag(chunk, b.vtiled);
  PutFlag(chunk, b.stretch);
  chunk.put_u32(b.colour);
  chunk.put_f32(b.image_index);
  chunk.put_f32(b.image_speed);
  chunk.put_s32(b.speed_type);
}

void PutLegacyTile(ChunkBuilder& chunk, const RoomLegacyTile& t) {
  for (std::int32_t word : {t.x, t.y, t.sprite, t.left, t.top, t.width, t.height, t.depth, t.id}) chunk.put_s32(word);
  chunk.put_f32(t.xscale);
  chunk.put_f32(t.yscale);
  chunk.put_u32(t.colour);
}

void PutSprite(ChunkBuilder& chunk, const RoomSprite& s) {
  chunk.put_string(s.name);
  chunk.put_s32(s.sprite);
  chunk.put_s32(s.x);
  chunk.put_s32(s.y);
  chunk.put_f32(s.xscale);
  chunk.put_f32(s.yscale);
  chunk.put_u32(s.colour);
  chunk.put_f32(s.image_speed);
  chunk.put_s32(s.speed_type);
  chunk.put_f32(s.image_index);
  chunk.put_f32(s.angle);
}

void PutSequence(ChunkBuilder& chunk, const RoomSequence& s) {
  chunk.put_string(s.name);
  chunk.put_s32(s.sequence);
  chunk.put_s32(s.x);
  chunk.put_s32(s.y);
  chunk.put_f32(s.xscale);
  chunk.put_f32(s.yscale);
  chunk.put_u32(s.colour);
  chunk.put_f32(s.playback_speed);
  chunk.put_s32(s.speed_type);
  chunk.put_f32(s.head_position);
  chunk.put_f32(s.angle);
}

void PutParticleSystem(ChunkBuilder& chunk, const RoomParticleSystem& p) {
  chunk.put_string(p.name);
  chunk.put_s32(p.system_id);
  chunk.put_s32(p.asset);
  chunk.put_s32(p.x);
  chunk.put_s32(p.y);
  chunk.put_f32(p.xscale);
  chunk.put_f32(p.yscale);
  chunk.put_u32(p.colour);
  chunk.put_f32(p.angle);
}

void PutText(ChunkBuilder& chunk, const RoomText& t) {
  chunk.put_string(t.name);
  chunk.put_s32(t.x);
  chunk.put_s32(t.y);
  chunk.put_s32(t.font);
  chunk.put_f32(t.xscale);
  chunk.put_f32(t.yscale);
  chunk.put_f32(t.angle);
  chunk.put_u32(t.colour);
  chunk.put_f32(t.xorigin);
  chunk.put_f32(t.yorigin);
  chunk.put_string(t.text);
  chunk.put_u32(t.alignment);
  chunk.put_f32(t.char_spacing);
  chunk.put_f32(t.line_spacing);
  chunk.put_f32(t.paragraph_spacing);
  chunk.put_f32(t.frame_width);
  chunk.put_f32(t.frame_height);
  PutFlag(chunk, t.wrap);
  chunk.put_s32(t.wrap_mode);
  chunk.put_s32(t.origin);
}

// A list that is absent gives offset 0, while one that is present but empty gives a real offset to
// a count of 0.
template <typename T>
void PutAssetOffset(ChunkBuilder& chunk, const Labels& label, const std::optional<std::vector<T>>& list,
                    const std::string& what, std::size_t room, std::size_t layer) {
  if (list)
    chunk.put_offset(label(what, room, layer));
  else
    chunk.put_u32(0);
}

// Counterpart of PutAssetOffset: it must get the same word, room and layer, and it skips an absent
// list because no label was referred to.
template <typename T, typename Put>
void PutAssetList(ChunkBuilder& chunk, const Labels& label, const std::optional<std::vector<T>>& list,
                  const std::string& what, std::size_t room, std::size_t layer, Put put) {
  if (!list) return;
  chunk.align(4);
  chunk.mark(label(what, room, layer));
  // The added word keeps the first record apart from the list itself; without it both would be
  // labelled, for example, "tiles 0 2 0".
  PutRecordList(chunk, label, what + " record", room, layer, *list, [&](const T& r) { put(chunk, r); });
}

void PutLayer(ChunkBuilder& chunk, const Labels& label, const RoomLayer& layer, std::size_t room, std::size_t index) {
  chunk.put_string(layer.name);
  chunk.put_s32(layer.id);
  chunk.put_s32(layer.kind);
  chunk.put_s32(layer.depth);
  chunk.put_f32(layer.x_offset);
  chunk.put_f32(layer.y_offset);
  chunk.put_f32(layer.h_speed);
  chunk.put_f32(layer.v_speed);
  PutFlag(chunk, layer.visible);
  PutFlag(chunk, layer.effect_enabled);
  chunk.put_string(layer.effect_type);
  // The properties come before the data of the layer's kind, so that data has no fixed place: it
  // starts 48 bytes into the layer plus 12 per property, at 72 with two properties.
  chunk.put_u32(static_cast<std::uint32_t>(layer.properties.size()));
  for (const RoomEffectProperty& p : layer.properties) {
    chunk.put_s32(p.kind);
    chunk.put_string(p.name);
    chunk.put_string(p.value);
  }
  // The kind was already written above as given. A value without a case here gets the common
  // fields and nothing more.
  switch (layer.kind) {
  case kRoomLayerBackground:
    PutBackground(chunk, layer.background);
    break;
  case kRoomLayerInstances:
    // Only instance ids are listed here; the full instance records are in the room's own instance
    // list.
    chunk.put_u32(static_cast<std::uint32_t>(layer.instances.size()));
    for (std::int32_t id : layer.instances) chunk.put_s32(id);
    break;
  case kRoomLayerAssets: {
    const RoomAssets& a = layer.assets;
    // The five offsets are written for each asset layer, present or not, so each sits at a fixed
    // place. The lists follow only after the last offset.
    PutAssetOffset(chunk, label, a.legacy_tiles, "tiles", room, index);
    PutAssetOffset(chunk, label, a.sprites, "sprites", room, index);
    PutAssetOffset(chunk, label, a.sequences, "sequences", room, index);
    PutAssetOffset(chunk, label, a.particle_systems, "particles", room, index);
    PutAssetOffset(chunk, label, a.texts, "texts", room, index);
    PutAssetList(chunk, label, a.legacy_tiles, "tiles", room, index, PutLegacyTile);
    PutAssetList(chunk, label, a.sprites, "sprites", room, index, PutSprite);
    PutAssetList(chunk, label, a.sequences, "sequences", room, index, PutSequence);
    PutAssetList(chunk, label, a.particle_systems, "particles", room, index, PutParticleSystem);
    PutAssetList(chunk, label, a.texts, "texts", room, index, PutText);
    break;
  }
  case kRoomLayerTiles: {
    const RoomTilemap& t = layer.tilemap;
    chunk.put_s32(t.tileset);
    chunk.put_s32(t.width);
    chunk.put_s32(t.height);
    // Ready-made bytes take precedence over the cells and are written unchanged. Width and height
    // are not compared with the number of cells.
    const std::vector<std::uint8_t> bytes = t.encoded ? *t.encoded : EncodeTileCells(t.cells);
    chunk.put_bytes(bytes);
    break;
  }
  default:
    break;
  }
}

// Versions differ only in whether some offsets are 0, never in the fields present, so a record is
// 25 words or 100 bytes long whatever the room's version.
void PutRoomRecord(ChunkBuilder& chunk, const Labels& label, const Room& r, std::size_t i) {
  chunk.put_string(r.name);
  chunk.put_string(r.caption);
  chunk.put_s32(r.width);
  chunk.put_s32(r.height);
  chunk.put_s32(r.speed);
  PutFlag(chunk, r.persistent);
  chunk.put_u32(0);
  chunk.put_u32(0);
  chunk.put_u32(r.creation_code);
  // Flags fill the low 16 bits and the version the high ones: version 3 with flags 5 gives
  // 0x00030005. The mask stops higher flag bits from changing the version.
  chunk.put_u32((r.flags & 0xFFFFu) | static_cast<std::uint32_t>(r.version) << 16);
  chunk.put_offset(label("backgrounds", i));
  chunk.put_offset(label("views", i));
  chunk.put_offset(label("instances", i));
  chunk.put_offset(label("old tiles", i));
  if (r.version >= 4)
    chunk.put_offset(label("order", i));
  else
    chunk.put_u32(0);
  PutFlag(chunk, r.physics);
  chunk.put_zeros(16);
  chunk.put_f32(r.gravity_x);
  chunk.put_f32(r.gravity_y);
  chunk.put_f32(r.pixels_to_metres);
  if (r.version >= 2)
    chunk.put_offset(label("layers", i));
  else
    chunk.put_u32(0);
  if (r.version >= 3)
    chunk.put_offset(label("room sequences", i));
  else
    chunk.put_u32(0);
}

// Marks the labels PutRoomRecord referred to, so the version tests must match the ones there. The
// lists are found by offset, so their order here is free and differs from the order of the
// offsets.
void PutRoomLists(ChunkBuilder& chunk, const Labels& label, const Room& r, std::size_t i) {
  chunk.mark(label("backgrounds", i));
  chunk.put_u32(r.background_count);
  // One zero offset per counted background: a count of 8 writes 4 + 32 bytes and no background
  // records.
  chunk.put_zeros(4 * std::size_t{r.background_count});
  chunk.mark(label("views", i));
  PutRecordList(chunk, label, "view", i, 0, r.views, [&](const RoomView& v) { PutView(chunk, v); });
  chunk.mark(label("instances", i));
  PutRecordList(chunk, label, "instance", i, 0, r.instances, [&](const RoomInstance& v) { PutInstance(chunk, v); });
  chunk.mark(label("old tiles", i));
  chunk.put_u32(r.tile_count);
  chunk.put_zeros(4 * std::size_t{r.tile_count});
  if (r.version >= 4) {
    chunk.mark(label("order", i));
    chunk.put_u32(static_cast<std::uint32_t>(r.creation_order.size()));
    for (std::int32_t id : r.creation_order) chunk.put_s32(id);
  }
  if (r.version >= 3) {
    // The room's sequences: a count and the sequence indices.
    chunk.mark(label("room sequences", i));
    chunk.put_u32(static_cast<std::uint32_t>(r.sequences.size()));
    for (std::int32_t index : r.sequences) chunk.put_s32(index);
  }
  if (r.version >= 2) {
    chunk.mark(label("layers", i));
    chunk.put_u32(static_cast<std::uint32_t>(r.layers.size()));
    for (std::size_t k = 0; k < r.layers.size(); ++k) chunk.put_offset(label("layer", i, k));
    for (std::size_t k = 0; k < r.layers.size(); ++k) {
      chunk.align(4);
      chunk.mark(label("layer", i, k));
      PutLayer(chunk, label, r.layers[k], i, k);
    }
  }
}

} // namespace

// Packs cells as groups of a count byte and 4-byte words. With the top bit set, the low seven bits
// plus one say how often the single word that follows repeats; otherwise the byte is the number of
// separate words that follow. Cells 5, 5, 5, 7, 8 become 0x82 with one word, then 0x02 with two
// words, 14 bytes instead of 20. No cells give no bytes.
std::vector<std::uint8_t> EncodeTileCells(const std::vector<std::uint32_t>& cells) {
  std::vector<std::uint8_t> out;
  auto word = [&out](std::uint32_t w) {
    // Low byte first: 0x01020304 is stored as 04 03 02 01.
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<std::uint8_t>(w >> (8 * b)));
  };
  std::size_t i = 0;
  while (i < cells.size()) {
    std::size_t run = 1;
    while (i + run < cells.size() && run < 128 && cells[i + run] == cells[i]) ++run;
    if (run >= 2) {
      // Runs stop at 128 because 127 is the largest value the low seven bits hold. 300 equal cells
      // become runs of 128, 128 and 44, with count bytes 0xFF, 0xFF and 0xAB.
      out.push_back(static_cast<std::uint8_t>(0x80 | (run - 1)));
      word(cells[i]);
      i += run;
      continue;
    }
    // Literal words up to the next run of two or more.
    std::size_t n = 0;
    while (i + n < cells.size() && n < 127 && !(i + n + 1 < cells.size() && cells[i + n + 1] == cells[i + n])) ++n;
    if (n == 0) n = 1;
    // The limit of 127 keeps the top bit clear; a count of 128 would be 0x80 and read as a run.
    out.push_back(static_cast<std::uint8_t>(n));
    for (std::size_t k = 0; k < n; ++k) word(cells[i + k]);
    i += n;
  }
  return out;
}

void PutRoom(ChunkBuilder& chunk, const std::vector<std::optional<Room>>& rooms) {
  const Labels label(chunk);
  chunk.put_u32(static_cast<std::uint32_t>(rooms.size()));
  for (std::size_t i = 0; i < rooms.size(); ++i) {
    if (rooms[i])
      chunk.put_offset(label("room", i));
    else
      chunk.put_u32(0);
  }
  for (std::size_t i = 0; i < rooms.size(); ++i) {
    if (!rooms[i]) continue;
    chunk.align(4);
    chunk.mark(label("room", i));
    PutRoomRecord(chunk, label, *rooms[i], i);
  }
  // Lists start only after the last room record, so the records stay together. Empty slots are
  // skipped as in the pass above, since nothing refers to labels for them.
  for (std::size_t i = 0; i < rooms.size(); ++i) {
    if (!rooms[i]) continue;
    // The previous room may have ended in packed tile bytes, for example 5 for a single run, so
    // alignment has to be restored here.
    chunk.align(4);
    PutRoomLists(chunk, label, *rooms[i], i);
  }
}

} // namespace solvane::gamedata
