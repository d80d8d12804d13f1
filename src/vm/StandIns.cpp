/*
 * Two empty functions and a static table naming them, which outlives the VmStandIns call that
 * returns it.
 */
#include "vm/StandIns.h"

#include <iterator>

void INITIALIZE_Code_Constant() {}
void FINALIZE_Code_Constant() {}

StandInTable VmStandIns()
{
    static constexpr StandIn kEntries[] = {
        SOLVANE_STAND_IN(INITIALIZE_Code_Constant, "nothing"),
        SOLVANE_STAND_IN(FINALIZE_Code_Constant, "nothing"),
    };
    return {"vm", kEntries, std::size(kEntries)};
}
