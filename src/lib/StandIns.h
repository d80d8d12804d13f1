// Stand-ins for the operating-system functions' per-step update and
// shut-down, not built yet: they do no work.
#pragma once

#include "core/StandInTable.h"

void UpdateTamloFunctions();
void QuitTamloFunctions();

StandInTable LibStandIns();
