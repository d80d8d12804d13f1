/*
 * Answers the offset lookups of deferred words, and turns a missing label or string into a
 * GameDataError so that no bogus offset reaches the file.
 */
#include "gamedata/Layout.h"

#include "gamedata/GameDataError.h"

namespace solvane::gamedata {

std::uint32_t Layout::offset_of(std::string_view label) const {
  auto it = labels_.find(label);
  if (it == labels_.end()) throw GameDataError("undefined label '" + std::string(label) + "'");
  return it->second;
}

std::uint32_t Layout::string_offset(std::string_view text) const {
  auto it = strings_.find(text);
  if (it == strings_.end()) throw GameDataError("string not in the pool: \"" + std::string(text) + "\"");
  return it->second;
}

} // namespace solvane::gamedata
