#include "lib/EncodingFunctions.h"
#include "lib/PlatformStubs.h"
#include "lib/TamloFunctions.h"
#include "platform/OsPause.h"
#include "platform/VideoPlayback.h"
#include "vm/FunctionRegistrars.h"
#include "vm/JavaScriptFunctions.h"

// Registers the operating-system family; it ends with the built-ins that
// compiled code uses for language constructs.
void InitTamloFunctions()
{
    AddOsFunctions();
    AddVirtualKeyFunctions();
    AddRawMouseFunctions();
    AddGuiSizeFunctions();
    AddApplicationSurfaceFunctions();
    AddDebugInputFunctions();
    AddUrlFunctions();
    AddVideoFunctions();
    AddDeviceMouseFunctions();
    AddEncodingFunctions();
    AddPlatformStubFunctions();
    InitJavaScriptFunctions();
}

// Once per step, from the frame's input handling.
void UpdateTamloFunctions()
{
    Video_Update();
    OSPause_Update();
}

void QuitTamloFunctions() { QuitVideoFunctions(); }
