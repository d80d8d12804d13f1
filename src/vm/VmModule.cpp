#include "vm/VmModule.h"

#include "vm/Breakpoints.h"
#include "vm/DebugInfo.h"

// Line tables are keyed by the address of source texts that go with the game.
void VM_Quit()
{
    VM::Quit();
    VM_FreeSourceLineTables();
}
