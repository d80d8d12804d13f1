#pragma once

#include "gamedata/chunks/Sprt.h"
#include "gamedata/description/Syntax.h"

namespace solvane::gamedata::description {

// A sprite's `vector { ... }` block: frames, shapes of sub-shapes with
// fill styles, line colours and triangulated records, and run-length masks.
VectorData PackVectorBlock(const Statement& statement);
// A `shape ... MINX MAXX MINY MAXY { subshape { ... } ... }` statement, its
// four bounds from atom first_bound on (the caller checks the atom count).
VectorShapeData PackVectorShape(const Statement& statement, std::size_t first_bound);

} // namespace solvane::gamedata::description
