// SDL's game controllers as the system controllers the gamepad slots read:
// each frame the controllers SDL knows are opened or let go and their
// buttons and axes copied into the controller table.
#pragma once

#include <cstdint>

struct SGamepadMapping;

void SdlGamepads_Open();
void SdlGamepads_Poll();
void SdlGamepads_ApplyMapping(int64_t controller, const SGamepadMapping* mapping);
// Closes every controller (the window host ends).
void SdlGamepads_Close();
