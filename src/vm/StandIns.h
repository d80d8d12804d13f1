// Stand-ins for the interpreter's start-up work and the extension packages'
// functions, not built yet: code constants and the interpreter's own start
// accept their calls and do nothing, and no extension function is found.
#pragma once

#include "core/StandInTable.h"

void INITIALIZE_Code_Constant();
void FINALIZE_Code_Constant();
void VM_Init();

// The number of the extension function of that name, or -1.
int ExtensionFunctionId(const char* name);

StandInTable VmStandIns();
