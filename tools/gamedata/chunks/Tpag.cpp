#include "gamedata/chunks/Tpag.h"

#include <cstdint>

#include "gamedata/ChunkBuilder.h"

namespace solvane::gamedata {

namespace {

// Labels private to one chunk: its address keeps two chunks apart, the
// space keeps them apart from description labels.
std::string EntryLabel(const ChunkBuilder& chunk, std::size_t i) {
  return "$tpag " + std::to_string(reinterpret_cast<std::uintptr_t>(&chunk)) + " " + std::to_string(i);
}

} // namespace

void PutTpag(ChunkBuilder& chunk, const std::vector<TexturePageEntry>& entries) {
  chunk.put_u32(static_cast<std::uint32_t>(entries.size()));
  for (std::size_t i = 0; i < entries.size(); ++i) chunk.put_offset(EntryLabel(chunk, i));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const TexturePageEntry& e = entries[i];
    chunk.align(2);
    chunk.mark(EntryLabel(chunk, i));
    if (e.label) chunk.mark(*e.label);
    for (std::int16_t v : {e.x, e.y, e.width, e.height, e.x_offset, e.y_offset, e.crop_width, e.crop_height,
                           e.frame_width, e.frame_height, e.texture})
      chunk.put_u16(static_cast<std::uint16_t>(v));
  }
}

} // namespace solvane::gamedata
