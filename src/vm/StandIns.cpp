#include "vm/StandIns.h"

#include <iterator>

void INITIALIZE_Code_Constant() {}
void FINALIZE_Code_Constant() {}
void VM_Init() {}
int ExtensionFunctionId(const char*) { return -1; }

StandInTable VmStandIns()
{
    static constexpr StandIn kEntries[] = {
        SOLVANE_STAND_IN(INITIALIZE_Code_Constant, "nothing"),
        SOLVANE_STAND_IN(FINALIZE_Code_Constant, "nothing"),
        SOLVANE_STAND_IN(VM_Init, "nothing"),
        SOLVANE_STAND_IN(ExtensionFunctionId, "-1: extension packages are not loaded, so no name is theirs"),
    };
    return {"vm", kEntries, std::size(kEntries)};
}
