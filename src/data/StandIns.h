// Stand-ins for filling motion-planning grids, not built yet.
#pragma once

#include <cstdint>

#include "core/StandInTable.h"

struct RValue;

// Fills a motion-planning grid from a ds_grid; there are no motion-planning
// grids yet, so every destination is invalid and the call raises
// "ds_grid_to_mp_grid :: Invalid source or destination grid".
void Motion_Grid_from_dsGrid(int32_t mpGrid, int32_t dsGrid, RValue* method);

StandInTable DataStandIns();
