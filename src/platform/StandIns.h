// Stand-ins for the parts of the platform layer not built yet: they accept
// their calls and do no work (extension functions are not bound).
#pragma once

#include <cstdint>

#include "core/StandInTable.h"

void Extension_PrePrepare();
void CleanGestures();
// Hands the keyboard string that game code set to the on-screen keyboard.
void VirtualKeyboardSetUIset(const char* text);

StandInTable PlatformStandIns();
