// Stand-ins for the parts of the platform layer not built yet: they accept
// their calls and do no work (extension functions are not bound, the
// gamepad functions' registrar registers nothing, the window back end finds
// no gamepads).
#pragma once

#include <cstdint>

#include "core/StandInTable.h"

void Extension_PrePrepare();
// Hands the keyboard string that game code set to the on-screen keyboard.
void VirtualKeyboardSetUIset(const char* text);

void InitGamepadFunctions();

// The window back end's gamepads (its table points at these): no gamepad is
// looked for.
void SdlPlatform_OpenGamepads();
void SdlPlatform_RestartGamepads();

StandInTable PlatformStandIns();
