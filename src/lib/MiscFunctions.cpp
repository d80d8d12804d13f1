#include "lib/MiscFamilies.h"
#include "vm/FunctionRegistrars.h"

void InitMiscFunctions()
{
    AddEventFunctions();
    AddDebugFunctions();
    AddVariableFunctions();
    AddCloneFunctions();
    AddDateFunctions();
}
