// Stand-ins for motion grids, not built yet: they accept their calls and do
// no work.
#pragma once

#include <cstdint>

#include "core/StandInTable.h"

void FINALIZE_Motion_Grid();

StandInTable ObjectStandIns();
