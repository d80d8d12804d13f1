// Stand-ins for buffers and files, not built yet: their shut-down hooks do
// no work.
#pragma once

#include "core/StandInTable.h"

void FreeAllBuffers();
void FINALIZE_Function_File();

StandInTable DataStandIns();
