#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gamedata/chunks/Sprt.h"

namespace solvane::gamedata {

class ChunkBuilder;

// A background (tileset) record: name, flags, page entry, version, and from
// version 2 on the tile grid, the animation and the tile ids.
struct TilesetRecord {
  std::optional<std::string> name = std::string();  // nullopt: offset 0
  bool transparent = false, smooth = false, preload = false;
  SpriteFrameRef page;                              // the image's texture-page entry
  std::int32_t version = 2;
  std::int32_t tile_width = 0, tile_height = 0;
  std::int32_t separator_x = 0, separator_y = 0;
  std::int32_t border_x = 0, border_y = 0;
  std::int32_t columns = 0;
  std::int32_t sprite = -1;                         // the collision-mask sprite
  std::int64_t frame_length = 0;                    // microseconds
  // One row per tile: the tile ids it shows in turn. Every row as long as
  // the first; the frame count is that length.
  std::vector<std::vector<std::uint32_t>> tiles;
  // Broken files: written instead of the real counts.
  std::optional<std::int32_t> frame_count, tile_count;
};

// The frame count a record writes: the override, else the rows' length.
std::int32_t TilesetFrameCount(const TilesetRecord& record);

// The BGND chunk: u32 count, each slot's record offset (0: empty), the
// records, 4-byte aligned.
void PutBgnd(ChunkBuilder& chunk, const std::vector<std::optional<TilesetRecord>>& slots);

} // namespace solvane::gamedata
