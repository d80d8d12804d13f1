// Input, window, dialogs and extensions as the runner sees them: the device
// calls, which go to the host's platform back end, the input life cycle and
// the stand-ins for the rest. Input is whatever the host delivers.
#pragma once

#include "platform/ExtensionBinding.h"
#include "platform/Extensions.h"
#include "platform/Gamepads.h"
#include "platform/PlatformDevice.h"
#include "platform/StandIns.h"
#include "platform/VirtualKeys.h"

// Input life cycle (InputState.cpp): IO_Init at start-up, IO_Setup once the
// options are read, IO_Start_Step at the start of every step, IO_Clear
// wherever held input must not carry over (dialogs, room changes), IO_Quit
// at game end.
void IO_Init();
void IO_Quit();
void IO_Setup(class IniFile* options);
void IO_Start_Step();
void IO_Clear();
