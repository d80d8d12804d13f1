// Stand-ins for the profiler, the overlay's timing markers and its hold on
// the input, and for the interpreter's breakpoint table, stepping and the
// profiler's pause as the debugger link drives them, not built yet: they
// accept their calls and do nothing.
#pragma once

#include <cstdint>

#include "core/StandInTable.h"

void Profiler_BeginFrame();
void Profiler_EndFrame();
void Profiler_BeginStep();
void Profiler_EndStep();
void Profiler_Init(const char* dumpFile, int interval);
void Profiler_ProfileDump();
void Profiler_Clean();
void GraphicsPerf_Push(uint32_t colour, const char* name);
void GraphicsPerf_Pop();

// The breakpoint table the debugger link fills: a break word at a code
// word, with the compiled condition it keeps (owned from then on).
void DebugVm_SetBreakpoint(uint8_t* word, uint32_t conditionLength, uint8_t* condition);
void DebugVm_ClearBreakpoint(uint8_t* word);
void DebugVm_ResetBreakpoints();
void DebugVm_WriteBreakpointsToMemory();
void DebugVm_ClearBreakpointsFromMemory();
// The interpreter's stop before its next instruction (the pause request).
void DebugVm_ClearBreakAtNext();
void DebugVm_ProfilerPause(bool pause);
void DebugVm_ProfilerEnable(bool enable);

// True while the overlay takes the keyboard, or the mouse, for itself (it
// never does until it exists).
bool KeyboardHeldByOverlay();
bool MouseHeldByOverlay();

StandInTable DebugStandIns();
