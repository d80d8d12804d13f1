#include "data/StandIns.h"

#include <iterator>

void FINALIZE_Function_File() {}

StandInTable DataStandIns()
{
    static constexpr StandIn kEntries[] = {
        SOLVANE_STAND_IN(FINALIZE_Function_File, "nothing"),
    };
    return {"data", kEntries, std::size(kEntries)};
}
