/*
 * Writes shader records behind an offset table, resolving forward references through labels.
 * PutShdr emits the table first, then each record followed directly by its data blocks, while
 * PutText handles the string fields. Overrides replace single words and leave the rest of the
 * layout as it would be without them.
 */
#include "gamedata/chunks/Shdr.h"

#include <string>

#include "gamedata/ChunkBuilder.h"

namespace solvane::gamedata {

namespace {

// Labels private to one chunk: its address keeps two chunks apart, the
// space keeps them apart from description labels.
std::string Label(const ChunkBuilder& chunk, const char* what, std::size_t i, std::size_t j = 0) {
  return std::string("$shdr ") + what + " " + std::to_string(reinterpret_cast<std::uintptr_t>(&chunk)) + " " +
         std::to_string(i) + " " + std::to_string(j);
}

void PutText(ChunkBuilder& chunk, const ShaderText& field) {
  if (field.raw)
    chunk.put_u32(*field.raw);
  else
    chunk.put_string(field.text);
}

} // namespace

void PutShdr(ChunkBuilder& chunk, const ShadersChunk& shaders) {
  const auto& slots = shaders.slots;
  // An override changes this word alone; the table below still gets one entry per slot.
  chunk.put_u32(shaders.count.value_or(static_cast<std::uint32_t>(slots.size())));
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (!slots[i])
      chunk.put_u32(0);
    else if (slots[i]->at)
      chunk.put_u32(*slots[i]->at);
    else
      chunk.put_offset(Label(chunk, "record", i));
  }
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (!slots[i]) continue;
    const ShaderRecord& r = *slots[i];
    chunk.mark(Label(chunk, "record", i));
    PutText(chunk, r.name);
    // Bit 31 follows the extension in both directions: without one, a type of 0x80000001 is
    // written as 1.
    chunk.put_u32(r.extension ? (r.type | 0x80000000u) : (r.type & 0x7FFFFFFFu));
    for (const ShaderText& source : r.sources) PutText(chunk, source);
    chunk.put_u32(r.attribute_count.value_or(static_cast<std::uint32_t>(r.attributes.size())));
    for (const ShaderText& attribute : r.attributes) PutText(chunk, attribute);
    if (!r.extension) continue;
    chunk.put_s32(*r.extension);
    if (*r.extension < 1) continue;
    for (std::size_t b = 0; b < r.blocks.size(); ++b) {
      if (r.blocks[b]) {
        chunk.put_offset(Label(chunk, "block", i, b));
        chunk.put_u32(static_cast<std::uint32_t>(r.blocks[b]->size()));
      } else {
        // A missing block is a zero pair, while a present but empty one keeps a real offset with
        // length 0.
        chunk.put_u32(0);
        chunk.put_u32(0);
      }
    }
    for (std::size_t b = 0; b < r.blocks.size(); ++b) {
      if (!r.blocks[b]) continue;
      chunk.mark(Label(chunk, "block", i, b));
      chunk.put_bytes(*r.blocks[b]);
    }
  }
}

} // namespace solvane::gamedata
