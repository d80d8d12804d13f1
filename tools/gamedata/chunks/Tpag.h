#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace solvane::gamedata {

class ChunkBuilder;

// A texture-page entry: a rectangle of a texture page, eleven s16 fields.
// `texture` is the page's number in the TXTR chunk; the runner replaces it
// with the page's texture id when it loads the textures.
struct TexturePageEntry {
  std::int16_t x = 0, y = 0, width = 0, height = 0;
  std::int16_t x_offset = 0, y_offset = 0;     // where the trimmed image sits in the frame
  std::int16_t crop_width = 0, crop_height = 0;
  std::int16_t frame_width = 0, frame_height = 0;
  std::int16_t texture = 0;
  std::optional<std::string> label;            // file label at the entry (sprites point here)
};

// Byte offset of the texture field inside an entry.
inline constexpr std::size_t kTexturePageTextureField = 20;

// The TPAG chunk: u32 count, the entries' absolute offsets, the entries.
void PutTpag(ChunkBuilder& chunk, const std::vector<TexturePageEntry>& entries);

} // namespace solvane::gamedata
