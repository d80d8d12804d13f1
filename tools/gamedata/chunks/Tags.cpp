/*
 * Writes the distinct tags, a table with one offset per asset, then the asset records in the same
 * order. A table entry is tied to its record only by a label, which the second loop marks just
 * before the key.
 */
#include "gamedata/chunks/Tags.h"

#include "gamedata/ChunkBuilder.h"

namespace solvane::gamedata {

namespace {

// The chunk's address keeps equal asset numbers in two chunks from sharing a label.
std::string TagsLabel(const ChunkBuilder& chunk, std::size_t asset) {
  return "$tags " + std::to_string(reinterpret_cast<std::uintptr_t>(&chunk)) + " " + std::to_string(asset);
}

} // namespace

void PutTags(ChunkBuilder& chunk, const TagsChunk& tags) {
  chunk.put_u32(tags.version);
  chunk.put_u32(static_cast<std::uint32_t>(tags.tags.size()));
  for (const std::string& tag : tags.tags) chunk.put_string(tag);
  chunk.put_u32(static_cast<std::uint32_t>(tags.assets.size()));
  for (std::size_t i = 0; i < tags.assets.size(); ++i) chunk.put_offset(TagsLabel(chunk, i));
  for (std::size_t i = 0; i < tags.assets.size(); ++i) {
    const TaggedAsset& asset = tags.assets[i];
    chunk.mark(TagsLabel(chunk, i));
    chunk.put_u32(asset.key);
    chunk.put_u32(static_cast<std::uint32_t>(asset.tags.size()));
    for (const std::string& tag : asset.tags) chunk.put_string(tag);
  }
}

} // namespace solvane::gamedata
