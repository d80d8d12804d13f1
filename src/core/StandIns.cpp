#include "core/StandIns.h"

#include <iterator>

ResourceNameHook g_ResourceGetNameHook = nullptr;

StandInTable CoreStandIns()
{
    // Static, because the returned table points into this array.
    static constexpr StandIn kEntries[] = {
        SOLVANE_STAND_IN(g_ResourceGetNameHook, "unset: asset references print their index"),
    };
    return {"core", kEntries, std::size(kEntries)};
}
