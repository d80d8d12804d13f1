#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace solvane::gamedata {

class ChunkBuilder;

// One tagged asset: its key (asset type << 24 | index) and its tags.
struct TaggedAsset {
  std::uint32_t key = 0;
  std::vector<std::string> tags;
};

struct TagsChunk {
  std::uint32_t version = 1;
  std::vector<std::string> tags;  // the distinct tags
  std::vector<TaggedAsset> assets;
};

// The TAGS chunk: u32 version, u32 tag count and the offset of each tag
// string, u32 asset count and the offset of each asset record; a record is
// its u32 key, u32 tag count and the offset of each tag string. Strings are
// pooled, so a record's tags point at the tag list's strings.
void PutTags(ChunkBuilder& chunk, const TagsChunk& tags);

} // namespace solvane::gamedata
