/*
 * Writes font records behind a table of slot offsets, and inside each record the glyphs behind a
 * table of their own. Labels resolve both tables. The layout chosen by the caller applies to the
 * whole chunk and decides how the size is stored and whether four extra metrics are present.
 */
#include "gamedata/chunks/Font.h"

#include "gamedata/ChunkBuilder.h"

namespace solvane::gamedata {

namespace {

// The word and the second number keep a record's label apart from those of its glyphs.
std::string Label(const ChunkBuilder& chunk, std::size_t i, const char* what, std::size_t k = 0) {
  return "$font " + std::to_string(reinterpret_cast<std::uintptr_t>(&chunk)) + " " + std::to_string(i) + " " + what +
         " " + std::to_string(k);
}

void PutRecord(ChunkBuilder& chunk, FontLayout layout, std::size_t i, const FontRecord& r) {
  chunk.mark(Label(chunk, i, "record"));
  chunk.put_string(r.name ? std::optional<std::string_view>(*r.name) : std::nullopt);
  chunk.put_string(r.typeface ? std::optional<std::string_view>(*r.typeface) : std::nullopt);
  if (layout == FontLayout::Current) chunk.put_f32(r.size);
  else chunk.put_s32(static_cast<std::int32_t>(r.size));
  chunk.put_u32(r.bold ? 1 : 0);
  chunk.put_u32(r.italic ? 1 : 0);
  // Stored plus one so that 0 can mean no value: a setting of 0 is written as 1, and 3 as 4.
  const std::uint32_t aa = r.antialias ? static_cast<std::uint32_t>(*r.antialias + 1) & 0xFF : 0;
  // First character 32, charset 1 and antialias 3 pack to 0x04010020.
  chunk.put_u32(std::uint32_t(r.first) | std::uint32_t(r.charset) << 16 | aa << 24);
  chunk.put_u32(r.last);
  if (r.page.label) chunk.put_offset(*r.page.label);
  else chunk.put_u32(r.page.offset);
  chunk.put_f32(r.scale_x);
  chunk.put_f32(r.scale_y);
  if (layout == FontLayout::Current) {
    chunk.put_s32(r.ascender_offset);
    chunk.put_s32(r.ascender);
    chunk.put_s32(r.sdf_spread);
    chunk.put_s32(r.line_height);
  }
  chunk.put_u32(static_cast<std::uint32_t>(r.glyphs.size()));
  for (std::size_t k = 0; k < r.glyphs.size(); ++k) chunk.put_offset(Label(chunk, i, "glyph", k));
  for (std::size_t k = 0; k < r.glyphs.size(); ++k) {
    const FontGlyphRecord& g = r.glyphs[k];
    chunk.mark(Label(chunk, i, "glyph", k));
    chunk.put_u16(g.ch);
    // Negative values keep their 16-bit pattern: -2 is written as 0xFFFE.
    for (std::int16_t v : {g.x, g.y, g.w, g.h, g.shift, g.offset, g.yoffset})
      chunk.put_u16(static_cast<std::uint16_t>(v));
    chunk.put_u16(static_cast<std::uint16_t>(g.kerning.size()));
    // The pairs stand inside the glyph, so glyphs vary in length: 18 bytes without pairs, 26 with
    // two. That is why they need an offset table.
    for (const FontKerning& p : g.kerning) {
      chunk.put_u16(static_cast<std::uint16_t>(p.previous));
      chunk.put_u16(static_cast<std::uint16_t>(p.amount));
    }
  }
}

} // namespace

void PutFont(ChunkBuilder& chunk, FontLayout layout, const std::vector<std::optional<FontRecord>>& slots) {
  chunk.put_u32(static_cast<std::uint32_t>(slots.size()));
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (slots[i]) chunk.put_offset(Label(chunk, i, "record"));
    else chunk.put_u32(0);
  }
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (!slots[i]) continue;
    chunk.align(4);
    PutRecord(chunk, layout, i, *slots[i]);
  }
}

} // namespace solvane::gamedata
