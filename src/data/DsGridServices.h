// What the ds_grid functions ask of the motion-planning grids, which are
// built on top of the containers: the objects' side hands it over once at
// start-up (MotionGrid_ConnectDsGrids).
#pragma once

#include <cstdint>

struct RValue;

// Sets the cells of a motion grid from a ds_grid of the same size: blocked
// where the cell is not 0, or where the function (called with the cell's
// value, column and row) answers true. Raises
// "ds_grid_to_mp_grid :: Invalid source or destination grid" for a missing
// grid and "ds_grid_to_mp_grid :: Error, grid sizes do not match" for sizes
// that differ.
using MotionGridFromDsGridHook = void (*)(int32_t mpGrid, int32_t dsGrid, RValue* method);
// Until it is set there are no motion grids: every destination is missing.
void DsGrid_SetMotionGridHook(MotionGridFromDsGridHook hook);
