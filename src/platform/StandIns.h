// Stand-ins for the parts of the platform layer not built yet: they accept
// their calls and do no work (no platform extension class exists, the
// gamepad functions' registrar registers nothing, the window back end finds
// no gamepads).
#pragma once

#include <cstdint>
#include <string>

#include "core/StandInTable.h"

// Calls a method of a platform extension class; none exists here, so the
// call is logged and both results keep their preset values.
void CallExtensionFunction(const char* className, const char* externalName, int argc, const char* const* texts,
                           const double* numbers, const int32_t* argTypes, double& number, std::string& text,
                           bool& gaveText);
// Hands the keyboard string that game code set to the on-screen keyboard.
void VirtualKeyboardSetUIset(const char* text);

void InitGamepadFunctions();

// The window back end's gamepads (its table points at these): no gamepad is
// looked for.
void SdlPlatform_OpenGamepads();
void SdlPlatform_RestartGamepads();

StandInTable PlatformStandIns();
