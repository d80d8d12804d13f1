// tags { version N; tag "TEXT" ...; asset KIND INDEX "TEXT" ... }
// KIND is an asset type's word (object .. tileset) or its number. Tags an
// asset names that no tag statement gave join the tag list after the others.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "gamedata/GameDataWriter.h"
#include "gamedata/chunks/Tags.h"
#include "gamedata/description/PackContext.h"
#include "gamedata/description/Syntax.h"
#include "gamedata/description/Values.h"

namespace solvane::gamedata::description {

namespace {

std::uint32_t TagAssetType(const Atom& atom) {
  static constexpr std::string_view kTypes[] = {"object",   "sprite",   "sound",    "room",    "path",
                                                "script",   "font",     "timeline", "shader",  "sequence",
                                                "animcurve", "particle_system", "tilemap", "tileset"};
  // A leading digit selects the number form, which also admits types that have no word here. The
  // limit of 255 is the most that the top eight bits of an asset key can hold.
  if (!atom.is_word() || (atom.text[0] >= '0' && atom.text[0] <= '9'))
    return static_cast<std::uint32_t>(IntegerArg(atom, 0, 255));
  const auto* found = std::find(std::begin(kTypes), std::end(kTypes), atom.text);
  if (found == std::end(kTypes)) throw DescriptionError(atom.line, "unknown asset type '" + atom.text + "'");
  // The position in kTypes is the type's number, so the order of that table must not change:
  // "object" gives 0, "sprite" 1 and "tileset" 13.
  return static_cast<std::uint32_t>(found - std::begin(kTypes));
}

void AddDistinctTag(TagsChunk& chunk, const std::string& tag) {
  // Keeps the place of the first occurrence; a repeated tag is dropped silently.
  if (std::find(chunk.tags.begin(), chunk.tags.end(), tag) == chunk.tags.end()) chunk.tags.push_back(tag);
}

} // namespace

void PackTags(PackContext& context, const Statement& statement) {
  ExpectArgs(statement, 0, 0);
  ExpectBlock(statement);
  context.Once(statement);
  TagsChunk tags;
  std::vector<std::string> named;  // tags first met in asset statements
  for (const Statement& s : statement.block) {
    ExpectNoBlock(s);
    const Atom& key = s.atoms.front();
    if (key.is_word("version")) {
      ExpectArgs(s, 1, 1);
      tags.version = static_cast<std::uint32_t>(IntegerArg(s.atoms[1], 0, UINT32_MAX));
    } else if (key.is_word("tag")) {
      ExpectArgs(s, 1, SIZE_MAX);
      for (std::size_t i = 1; i < s.atoms.size(); ++i) AddDistinctTag(tags, StringArg(s.atoms[i]));
    } else if (key.is_word("asset")) {
      ExpectArgs(s, 2, SIZE_MAX);
      TaggedAsset asset;
      const std::uint32_t type = TagAssetType(s.atoms[1]);
      const auto index = static_cast<std::uint32_t>(IntegerArg(s.atoms[2], 0, 0xFFFFFF));
      // The index is limited to 24 bits so that it cannot run into the type above it: sprite 5
      // becomes 0x01000005.
      asset.key = type << 24 | index;
      for (std::size_t i = 3; i < s.atoms.size(); ++i) {
        // The asset's own list keeps its tags as written, repeats included; only the chunk's list
        // is made distinct.
        asset.tags.push_back(StringArg(s.atoms[i]));
        named.push_back(asset.tags.back());
      }
      tags.assets.push_back(std::move(asset));
    } else {
      throw DescriptionError(s.line, "unknown statement '" + key.text + "' in tags");
    }
  }
  // Added after the whole block is read, so tags from tag statements come first even when they are
  // written later: an asset naming "b" followed by tag "a" gives a, b.
  for (const std::string& tag : named) AddDistinctTag(tags, tag);
  PutTags(context.writer().add_chunk("TAGS"), tags);
}

} // namespace solvane::gamedata::description
