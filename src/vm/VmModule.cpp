#include "vm/VmModule.h"

#include "vm/DebugInfo.h"

void INITIALIZE_Code_Constant() {}
void FINALIZE_Code_Constant() {}
void VM_Init() {}
// Line tables are keyed by the address of source texts that go with the game.
void VM_Quit() { VM_FreeSourceLineTables(); }
