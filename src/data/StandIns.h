// Stand-ins for the file functions, not built yet: their shut-down hook
// does no work.
#pragma once

#include "core/StandInTable.h"

void FINALIZE_Function_File();

StandInTable DataStandIns();
