#pragma once

#include "gamedata/chunks/Sprt.h"
#include "gamedata/description/Syntax.h"

namespace solvane::gamedata::description {

// A sprite's `vector { ... }` block: frames, shapes of sub-shapes with
// fill styles, line colours and triangulated records, and run-length masks.
VectorData PackVectorBlock(const Statement& statement);

} // namespace solvane::gamedata::description
