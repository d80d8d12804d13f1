/*
 * Defines the native-variable hook as null and lists it, with the reason, under "lib".
 */
#include "lib/StandIns.h"

#include <iterator>

SetNativeVariableHook g_pSetLLVMVar = nullptr;

StandInTable LibStandIns()
{
    static constexpr StandIn kEntries[] = {
        SOLVANE_STAND_IN(g_pSetLLVMVar, "unset: native code is never run, so no epsilon is passed on"),
    };
    return {"lib", kEntries, std::size(kEntries)};
}
