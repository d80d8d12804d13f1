#include "vm/StandIns.h"

#include <iterator>

#include "core/RValue.h"

void INITIALIZE_Code_Constant() {}
void FINALIZE_Code_Constant() {}
void VM_Init() {}

bool GV_NotBuilt(CInstance*, int32_t, RValue* out)
{
    SetUndefined(out);
    return true;
}

bool SV_NotBuilt(CInstance*, int32_t, RValue*) { return true; }

StandInTable VmStandIns()
{
    static constexpr StandIn kEntries[] = {
        SOLVANE_STAND_IN(INITIALIZE_Code_Constant, "nothing"),
        SOLVANE_STAND_IN(FINALIZE_Code_Constant, "nothing"),
        SOLVANE_STAND_IN(VM_Init, "nothing"),
        SOLVANE_STAND_IN(GV_NotBuilt, "undefined, for every built-in variable whose subsystem is not built"),
        SOLVANE_STAND_IN(SV_NotBuilt, "nothing: the value written is not applied"),
    };
    return {"vm", kEntries, std::size(kEntries)};
}
