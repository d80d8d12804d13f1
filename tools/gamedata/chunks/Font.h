#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gamedata/chunks/Sprt.h"

namespace solvane::gamedata {

class ChunkBuilder;

struct FontKerning {
  std::int16_t previous = 0;  // the character placed before the glyph
  std::int16_t amount = 0;
};

// A glyph record: nine 16-bit words (character, x, y, w, h, shift, offset,
// y offset, pair count), then the pairs.
struct FontGlyphRecord {
  std::uint16_t ch = 0;
  std::int16_t x = 0, y = 0, w = 0, h = 0;
  std::int16_t shift = 0, offset = 0, yoffset = 0;
  std::vector<FontKerning> kerning;
};

// Current: the layout with the ascender, SDF spread and line height (read
// when the header version is above 16); Old: the earlier one, integer size.
enum class FontLayout { Current, Old };

struct FontRecord {
  std::optional<std::string> name = std::string();  // asset name
  std::optional<std::string> typeface;              // nullopt: offset 0
  float size = 12;                                  // Old: written as an integer
  bool bold = false, italic = false;
  std::uint16_t first = 32;
  std::uint8_t charset = 0;                         // 0: the runner keeps its own
  std::optional<std::uint8_t> antialias;            // written + 1; nullopt: 0
  std::uint32_t last = 127;
  SpriteFrameRef page;                              // the glyphs' texture-page entry
  float scale_x = 1, scale_y = 1;
  std::int32_t ascender_offset = 0, ascender = 0;   // Current only
  std::int32_t sdf_spread = 0, line_height = 0;     // Current only
  std::vector<FontGlyphRecord> glyphs;              // written in the order given
};

// The FONT chunk: u32 count, each slot's record offset (0: empty), the
// records, each followed by its glyph offsets and then its glyphs.
void PutFont(ChunkBuilder& chunk, FontLayout layout, const std::vector<std::optional<FontRecord>>& slots);

} // namespace solvane::gamedata
