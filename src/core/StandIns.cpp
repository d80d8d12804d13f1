#include "core/StandIns.h"

#include <iterator>

void INITIALIZE_Support_File() {}
void FINALIZE_Support_File() {}

ResourceNameHook g_ResourceGetNameHook = nullptr;

StandInTable CoreStandIns()
{
    static constexpr StandIn kEntries[] = {
        SOLVANE_STAND_IN(INITIALIZE_Support_File, "nothing"),
        SOLVANE_STAND_IN(FINALIZE_Support_File, "nothing"),
        SOLVANE_STAND_IN(g_ResourceGetNameHook, "unset: asset references print their index"),
    };
    return {"core", kEntries, std::size(kEntries)};
}
