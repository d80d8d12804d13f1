#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace solvane::gamedata {

class ChunkBuilder;

// A texture group: where its external page files are, how it loads, and
// the pages (numbers in TXTR), sprites, fonts and tilesets it lists.
struct TextureGroup {
  std::string name;
  std::optional<std::string> directory;
  std::string extension;
  std::uint32_t load_type = 0;  // 0 with the game, 1 dynamic as a whole, others one page at a time
  std::vector<std::uint32_t> textures, sprites, fonts, tilesets;
};

// The TGIN chunk: version, count, the records' absolute offsets; each record
// the name, directory and extension offsets, the load type and the offsets
// of four lists (u32 count, then the indices).
void PutTgin(ChunkBuilder& chunk, std::uint32_t version, const std::vector<TextureGroup>& groups);

} // namespace solvane::gamedata
