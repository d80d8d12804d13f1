/*
 * Gives the runner's platform hooks fixed answers, so start-up and shutdown can call them without
 * conditions, and lists each with its answer in a table.
 */
#include "runner/StandIns.h"

#include <iterator>

bool ShouldDisplaySplash() { return false; }
void DrawLogo() {}
void ProcessMessages() {}
void DrawSplash() {}
void INITIALIZE_PlatformSpecific() {}
void FINALIZE_PlatformSpecific() {}
void SetUp(IniFile*) {}

StandInTable RunnerStandIns()
{
    // Static, because the array is handed out with its length and must outlive the call.
    static constexpr StandIn kEntries[] = {
        SOLVANE_STAND_IN(ShouldDisplaySplash, "false: no splash screen"),
        SOLVANE_STAND_IN(DrawLogo, "nothing"),
        SOLVANE_STAND_IN(ProcessMessages, "nothing: no window messages"),
        SOLVANE_STAND_IN(DrawSplash, "nothing"),
        SOLVANE_STAND_IN(INITIALIZE_PlatformSpecific, "nothing"),
        SOLVANE_STAND_IN(FINALIZE_PlatformSpecific, "nothing"),
        SOLVANE_STAND_IN(SetUp, "nothing read"),
    };
    return {"runner", kEntries, std::size(kEntries)};
}
