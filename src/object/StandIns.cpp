#include "object/StandIns.h"

#include <iterator>

void FINALIZE_Motion_Grid() {}

StandInTable ObjectStandIns()
{
    static constexpr StandIn kEntries[] = {
        SOLVANE_STAND_IN(FINALIZE_Motion_Grid, "nothing"),
    };
    return {"object", kEntries, std::size(kEntries)};
}
