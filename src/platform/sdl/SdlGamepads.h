// SDL's game controllers as the system controllers the gamepad slots read:
// each frame the controllers SDL knows are opened or let go and their
// buttons and axes copied into the controller table.
#pragma once

#include <cstdint>

struct SGamepadMapping;

void SdlGamepads_Open();
void SdlGamepads_Poll();
void SdlGamepads_ApplyMapping(int64_t controller, const SGamepadMapping* mapping);
// Rumble: level 2 when an open controller or a haptic device can rumble,
// else 0; a pulse goes to every open controller that rumbles, else to the
// first haptic device.
int SdlGamepads_HapticLevel();
void SdlGamepads_HapticPulse(float strength, int milliseconds);
// Closes every controller (the window host ends).
void SdlGamepads_Close();
