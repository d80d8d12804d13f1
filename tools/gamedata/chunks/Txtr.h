#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace solvane::gamedata {

class ChunkBuilder;

// A texture page: seven u32 fields and, when stored in the file, its image data.
struct TexturePage {
  std::uint32_t flags = 0;       // bit 0: the page may be scaled down
  std::uint32_t mips = 0;        // mip level count
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t group_page = 0;  // number of the page in its texture group
  // The image bytes; nullopt: the page is not in the file (data offset 0)
  // and loads later from an external file.
  std::optional<std::vector<std::uint8_t>> image;
  // The data length field; by default the image size (0 without an image).
  std::optional<std::uint32_t> length;
};

// The TXTR chunk: u32 count, the records' absolute offsets, the records
// (flags, mips, data length, width, height, group page, data offset), then
// the image data, 4-byte aligned.
void PutTxtr(ChunkBuilder& chunk, const std::vector<TexturePage>& pages);

} // namespace solvane::gamedata
