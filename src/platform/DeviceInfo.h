// What the platform layer knows of the device the game runs on: the window
// size it made, the kind of machine and the operating system's version.
#pragma once

#include <cstdint>

// The size the window was made at (CreateDesktopWindow); 0 before that.
int32_t Platform_WindowWidth();
int32_t Platform_WindowHeight();
void Platform_SetWindowSize(int32_t width, int32_t height);

// The system's machine name ("x86_64"), read once.
const char* Platform_MachineName();
// The kind of machine, from the table of machine identifiers; 1 for a
// machine the table does not name. Read once, like the density.
int32_t Platform_DeviceKind();
// The screen's dots per inch on both axes, as the machine table gives it.
double Platform_Dpi();

// The system's version packed as major << 24 | (minor & 0xFFFF) << 12 |
// (patch & 0xFFF), missing parts 0.
int32_t Platform_OsVersion();
// The packing of a dotted version text ("6.1.0-13-amd64" gives 6, 1, 0).
int32_t Platform_PackVersion(const char* text);
