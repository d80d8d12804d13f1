// Stand-ins for the debugger link, the overlay's timing markers and its
// hold on the input, not built yet: they accept their
// calls and do nothing.
#pragma once

#include <cstdint>

#include "core/StandInTable.h"

void Debug_BufferOutput(const char* text);
void Debug_InitRemoteInterface();
void Debug_RestartedTarget();
void Debug_AddTag(int type, const char* format, ...);
void TickDebugger();
void GraphicsPerf_Push(uint32_t colour, const char* name);
void GraphicsPerf_Pop();

// True when a debug server was started (none is, until the debugger link exists).
bool DbgServer_CreateDbgServer();

// True while the overlay takes the keyboard, or the mouse, for itself (it
// never does until it exists).
bool KeyboardHeldByOverlay();
bool MouseHeldByOverlay();

StandInTable DebugStandIns();
