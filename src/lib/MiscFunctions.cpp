#include "lib/DebugFunctions.h"
#include "vm/FunctionRegistrars.h"
#include "vm/FunctionTable.h"

// Registers this family's script functions (only the debug output so far).
void InitMiscFunctions() { Function_Add("show_debug_message", F_ShowDebugMessage, -1, true); }
