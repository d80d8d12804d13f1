#include "debug/StandIns.h"

#include <cstdlib>
#include <iterator>

void Profiler_BeginFrame() {}
void Profiler_EndFrame() {}
void Profiler_BeginStep() {}
void Profiler_EndStep() {}
void Profiler_Init(const char*, int) {}
void Profiler_ProfileDump() {}
void Profiler_Clean() {}
void GraphicsPerf_Push(uint32_t, const char*) {}
void GraphicsPerf_Pop() {}
// The condition is handed over; with no table to keep it, it goes.
void DebugVm_SetBreakpoint(uint8_t*, uint32_t, uint8_t* condition) { free(condition); }
void DebugVm_ClearBreakpoint(uint8_t*) {}
void DebugVm_ResetBreakpoints() {}
void DebugVm_WriteBreakpointsToMemory() {}
void DebugVm_ClearBreakpointsFromMemory() {}
void DebugVm_ClearBreakAtNext() {}
void DebugVm_ProfilerPause(bool) {}
void DebugVm_ProfilerEnable(bool) {}
bool KeyboardHeldByOverlay() { return false; }
bool MouseHeldByOverlay() { return false; }

StandInTable DebugStandIns()
{
    static constexpr StandIn kEntries[] = {
        SOLVANE_STAND_IN(Profiler_BeginFrame, "nothing"),
        SOLVANE_STAND_IN(Profiler_EndFrame, "nothing"),
        SOLVANE_STAND_IN(Profiler_BeginStep, "nothing"),
        SOLVANE_STAND_IN(Profiler_EndStep, "nothing"),
        SOLVANE_STAND_IN(Profiler_Init, "nothing: nothing is measured"),
        SOLVANE_STAND_IN(Profiler_ProfileDump, "nothing"),
        SOLVANE_STAND_IN(Profiler_Clean, "nothing"),
        SOLVANE_STAND_IN(GraphicsPerf_Push, "nothing"),
        SOLVANE_STAND_IN(GraphicsPerf_Pop, "nothing"),
        SOLVANE_STAND_IN(DebugVm_SetBreakpoint, "nothing: the game never stops at a breakpoint"),
        SOLVANE_STAND_IN(DebugVm_ClearBreakpoint, "nothing"),
        SOLVANE_STAND_IN(DebugVm_ResetBreakpoints, "nothing"),
        SOLVANE_STAND_IN(DebugVm_WriteBreakpointsToMemory, "nothing: no break word is written"),
        SOLVANE_STAND_IN(DebugVm_ClearBreakpointsFromMemory, "nothing"),
        SOLVANE_STAND_IN(DebugVm_ClearBreakAtNext, "nothing"),
        SOLVANE_STAND_IN(DebugVm_ProfilerPause, "nothing"),
        SOLVANE_STAND_IN(DebugVm_ProfilerEnable, "nothing"),
        SOLVANE_STAND_IN(KeyboardHeldByOverlay, "false: the keyboard events always reach the game"),
        SOLVANE_STAND_IN(MouseHeldByOverlay, "false: the mouse events always reach the game"),
    };
    return {"debug", kEntries, std::size(kEntries)};
}
