// Stand-ins for the core services not built yet: the job manager and the
// support files accept their calls and do no work.
#pragma once

#include <cstdint>

#include "core/StandInTable.h"

void INITIALIZE_Support_File();
void FINALIZE_Support_File();
void JobManager_Start();
int64_t JobManager_Process(int64_t budgetMicros);
bool JobManager_Exists();

StandInTable CoreStandIns();
