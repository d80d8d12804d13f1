#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "gamedata/chunks/Sprt.h"
#include "gamedata/description/Syntax.h"

namespace solvane::gamedata::description {

// A sprite's `swf { ... }` block: the dictionary of shapes and bitmaps, the
// timeline's frames of placed objects, and run-length masks.
SwfData PackSwfBlock(const Statement& statement);

// The bytes of a sprite file from the text of one `swf { ... }` block.
std::vector<std::uint8_t> PackSwfFile(std::string_view text);

} // namespace solvane::gamedata::description
