/*
 * Registers the miscellaneous script functions in table order. The flex-panel hook must be set
 * before InitMiscFunctions runs, since it is read once, at the very start.
 */
#include "lib/MiscFamilies.h"
#include "lib/PlatformStubs.h"
#include "vm/FunctionRegistrars.h"

void (*g_pInitYogaFunctions)() = nullptr;

void InitMiscFunctions()
{
    if (g_pInitYogaFunctions) g_pInitYogaFunctions();
    AddEventFunctions();
    AddWindowStubFunctions();
    AddDebugFunctions();
    AddGifFunctions();
    AddAlarmFunctions();
    AddVariableFunctions();
    AddCloneFunctions();
    AddCollectorFunctions();
    AddClipboardFunctions();
    AddDateFunctions();
    AddGameSpeedFunctions();
    AddExtensionFunctions();
}
