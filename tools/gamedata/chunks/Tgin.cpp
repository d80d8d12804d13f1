/*
 * Writes texture groups in two passes after the offset table: first all the records, then all the
 * index lists. A record refers to its lists by labels that are marked only in the second pass, so
 * group and list numbers must mean the same in both.
 */
#include "gamedata/chunks/Tgin.h"

#include "gamedata/ChunkBuilder.h"

namespace solvane::gamedata {

namespace {

std::string TginLabel(const ChunkBuilder& chunk, const char* what, std::size_t i, int list = 0)
{
  return "$tgin " + std::to_string(reinterpret_cast<std::uintptr_t>(&chunk)) + " " + what + " " + std::to_string(i) +
         " " + std::to_string(list);
}

} // namespace

void PutTgin(ChunkBuilder& chunk, std::uint32_t version, const std::vector<TextureGroup>& groups)
{
  chunk.put_u32(version);
  chunk.put_u32(static_cast<std::uint32_t>(groups.size()));
  for (std::size_t i = 0; i < groups.size(); ++i) chunk.put_offset(TginLabel(chunk, "record", i));
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const TextureGroup& g = groups[i];
    chunk.mark(TginLabel(chunk, "record", i));
    chunk.put_string(g.name);
    chunk.put_string(g.directory ? std::optional<std::string_view>(*g.directory) : std::nullopt);
    chunk.put_string(g.extension);
    chunk.put_u32(g.load_type);
    for (int k = 0; k < 4; ++k) chunk.put_offset(TginLabel(chunk, "list", i, k));
  }
  for (std::size_t i = 0; i < groups.size(); ++i) {
    // This order decides which list each record offset reaches: k = 0 textures, 1 sprites, 2
    // fonts, 3 tilesets. An empty list still gets its label and a zero count, so its offset has a
    // target.
    const std::vector<std::uint32_t>* lists[4] = {&groups[i].textures, &groups[i].sprites, &groups[i].fonts,
                                                  &groups[i].tilesets};
    for (int k = 0; k < 4; ++k) {
      chunk.mark(TginLabel(chunk, "list", i, k));
      chunk.put_u32(static_cast<std::uint32_t>(lists[k]->size()));
      for (std::uint32_t v : *lists[k]) chunk.put_u32(v);
    }
  }
}

} // namespace solvane::gamedata
