// What the ds_grid functions ask of the motion-planning grids, which are
// built on top of the containers and provide it.
#pragma once

#include <cstdint>

struct RValue;

// Sets the cells of a motion grid from a ds_grid of the same size: blocked
// where the cell is not 0, or where the function (called with the cell's
// value, column and row) answers true. Raises
// "ds_grid_to_mp_grid :: Invalid source or destination grid" for a missing
// grid and "ds_grid_to_mp_grid :: Error, grid sizes do not match" for sizes
// that differ.
void Motion_Grid_from_dsGrid(int32_t mpGrid, int32_t dsGrid, RValue* method);
