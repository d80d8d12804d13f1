#include "lib/MiscFamilies.h"
#include "vm/FunctionRegistrars.h"

void InitMiscFunctions()
{
    AddEventFunctions();
    AddDebugFunctions();
    AddAlarmFunctions();
    AddVariableFunctions();
    AddCloneFunctions();
    AddCollectorFunctions();
    AddDateFunctions();
    AddGameSpeedFunctions();
    AddExtensionFunctions();
}
