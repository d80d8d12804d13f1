/*
 * Writes the page records together, then the image data in a second pass over the same pages.
 * Labels numbered by page link the table to the records and the records to their images.
 */
#include "gamedata/chunks/Txtr.h"

#include <cstdint>
#include <string>

#include "gamedata/ChunkBuilder.h"

namespace solvane::gamedata {

namespace {

std::string Label(const ChunkBuilder& chunk, const char* what, std::size_t i) {
  return "$txtr " + std::to_string(reinterpret_cast<std::uintptr_t>(&chunk)) + " " + what + " " + std::to_string(i);
}

} // namespace

void PutTxtr(ChunkBuilder& chunk, const std::vector<TexturePage>& pages) {
  chunk.put_u32(static_cast<std::uint32_t>(pages.size()));
  for (std::size_t i = 0; i < pages.size(); ++i) chunk.put_offset(Label(chunk, "record", i));
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const TexturePage& page = pages[i];
    chunk.align(4);
    chunk.mark(Label(chunk, "record", i));
    chunk.put_u32(page.flags);
    chunk.put_u32(page.mips);
    // A given length changes only this field; the image bytes are still written whole.
    chunk.put_u32(page.length.value_or(page.image ? static_cast<std::uint32_t>(page.image->size()) : 0));
    chunk.put_u32(page.width);
    chunk.put_u32(page.height);
    chunk.put_u32(page.group_page);
    if (page.image)
      chunk.put_offset(Label(chunk, "image", i));
    else
      chunk.put_u32(0);
  }
  for (std::size_t i = 0; i < pages.size(); ++i) {
    // Matches the zero offset written above. An image that is present but empty is not skipped: it
    // has a label to mark.
    if (!pages[i].image) continue;
    chunk.align(4);
    chunk.mark(Label(chunk, "image", i));
    chunk.put_bytes(*pages[i].image);
  }
}

} // namespace solvane::gamedata
