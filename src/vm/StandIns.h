// Stand-ins for the interpreter's start-up work, the extension packages'
// functions and natively compiled script code, not built yet: code constants
// and the interpreter's own start accept their calls and do nothing, and no
// name or function is found.
#pragma once

#include "core/StandInTable.h"

class CScript;

void INITIALIZE_Code_Constant();
void FINALIZE_Code_Constant();
void VM_Init();

// The number of the extension function of that name, or -1.
int ExtensionFunctionId(const char* name);
// The script whose natively compiled function that is, or null.
CScript* Script_FindCallQXC(const void* function);

StandInTable VmStandIns();
