// Reading a CSV file of the game's into a new ds_grid.
#pragma once

#include <cstdint>

// The file is looked for in the save area, then in the bundle; a name that
// would leave both is refused as missing. Every field becomes a string in
// cell (field, line); the first line's fields give the width, later fields
// past it are dropped and cells a short line does not reach keep 0. The
// index of the new grid, or -1 (no grid made) for a file that is missing,
// does not read, holds no line or needs a grid too large to make.
int32_t LoadCSV(const char* name);
