#include "lib/StandIns.h"

#include <iterator>

void QuitTamloFunctions() {}

SetNativeVariableHook g_pSetLLVMVar = nullptr;
void InitMetroFunctions() {}

StandInTable LibStandIns()
{
    static constexpr StandIn kEntries[] = {
        SOLVANE_STAND_IN(QuitTamloFunctions, "nothing"),
        SOLVANE_STAND_IN(g_pSetLLVMVar, "unset: native code is never run, so no epsilon is passed on"),
        SOLVANE_STAND_IN(InitMetroFunctions, "nothing: no live-tile or app-bar names are registered"),
    };
    return {"lib", kEntries, std::size(kEntries)};
}
