// Stand-ins for the interpreter's start-up work, not built yet: the code
// constants accept their calls and do nothing.
#pragma once

#include "core/StandInTable.h"

void INITIALIZE_Code_Constant();
void FINALIZE_Code_Constant();

StandInTable VmStandIns();
