#include "vm/StandIns.h"

#include <iterator>

void INITIALIZE_Code_Constant() {}
void FINALIZE_Code_Constant() {}
void VM_Init() {}

StandInTable VmStandIns()
{
    static constexpr StandIn kEntries[] = {
        SOLVANE_STAND_IN(INITIALIZE_Code_Constant, "nothing"),
        SOLVANE_STAND_IN(FINALIZE_Code_Constant, "nothing"),
        SOLVANE_STAND_IN(VM_Init, "nothing"),
    };
    return {"vm", kEntries, std::size(kEntries)};
}
