#include "lib/MiscFamilies.h"
#include "lib/PlatformStubs.h"
#include "vm/FunctionRegistrars.h"

void InitMiscFunctions()
{
    AddEventFunctions();
    AddWindowStubFunctions();
    AddDebugFunctions();
    AddGifFunctions();
    AddAlarmFunctions();
    AddVariableFunctions();
    AddCloneFunctions();
    AddCollectorFunctions();
    AddDateFunctions();
    AddGameSpeedFunctions();
    AddExtensionFunctions();
}
