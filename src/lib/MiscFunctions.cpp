#include "lib/MiscFamilies.h"
#include "vm/FunctionRegistrars.h"

void InitMiscFunctions()
{
    AddEventFunctions();
    AddVariableFunctions();
    AddCloneFunctions();
    AddDebugFunctions();
    AddDateFunctions();
}
