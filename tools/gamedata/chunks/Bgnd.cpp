/*
 * Writes tileset records behind a table of slot offsets, which labels resolve once the records are
 * placed. An empty slot keeps its place in the table as 0 and gets no record, so the slots after
 * it keep their index.
 */
#include "gamedata/chunks/Bgnd.h"

#include "gamedata/ChunkBuilder.h"

namespace solvane::gamedata {

namespace {

std::string Label(const ChunkBuilder& chunk, std::size_t i) {
  return "$bgnd " + std::to_string(reinterpret_cast<std::uintptr_t>(&chunk)) + " " + std::to_string(i);
}

void PutRecord(ChunkBuilder& chunk, std::size_t i, const TilesetRecord& r) {
  chunk.mark(Label(chunk, i));
  chunk.put_string(r.name ? std::optional<std::string_view>(*r.name) : std::nullopt);
  chunk.put_u32(r.transparent ? 1 : 0);
  chunk.put_u32(r.smooth ? 1 : 0);
  chunk.put_u32(r.preload ? 1 : 0);
  // A label takes precedence over the number; the plain offset is written only when no label is
  // set.
  if (r.page.label) chunk.put_offset(*r.page.label);
  else chunk.put_u32(r.page.offset);
  chunk.put_s32(r.version);
  // Below version 2 the record ends here, so grid, animation and tile ids are dropped even if they
  // are set.
  if (r.version < 2) return;
  for (std::int32_t v : {r.tile_width, r.tile_height, r.separator_x, r.separator_y, r.border_x, r.border_y, r.columns})
    chunk.put_s32(v);
  chunk.put_s32(TilesetFrameCount(r));
  chunk.put_s32(r.tile_count.value_or(static_cast<std::int32_t>(r.tiles.size())));
  chunk.put_s32(r.sprite);
  chunk.put_s64(r.frame_length);
  // Three tiles of two ids each give frame count 2, tile count 3 and six ids, row after row.
  for (const auto& row : r.tiles)
    for (std::uint32_t id : row) chunk.put_u32(id);
}

} // namespace

std::int32_t TilesetFrameCount(const TilesetRecord& r) {
  if (r.frame_count) return *r.frame_count;
  return r.tiles.empty() ? 0 : static_cast<std::int32_t>(r.tiles.front().size());
}

void PutBgnd(ChunkBuilder& chunk, const std::vector<std::optional<TilesetRecord>>& slots) {
  chunk.put_u32(static_cast<std::uint32_t>(slots.size()));
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (slots[i]) chunk.put_offset(Label(chunk, i));
    else chunk.put_u32(0);
  }
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (!slots[i]) continue;
    chunk.align(4);
    PutRecord(chunk, i, *slots[i]);
  }
}

} // namespace solvane::gamedata
