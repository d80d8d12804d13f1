// Stand-ins for the overlay's timing markers and its hold on the input,
// not built yet: they accept their calls and do nothing.
#pragma once

#include <cstdint>

#include "core/StandInTable.h"

void GraphicsPerf_Push(uint32_t colour, const char* name);
void GraphicsPerf_Pop();

// True while the overlay takes the keyboard, or the mouse, for itself (it
// never does until it exists).
bool KeyboardHeldByOverlay();
bool MouseHeldByOverlay();

StandInTable DebugStandIns();
