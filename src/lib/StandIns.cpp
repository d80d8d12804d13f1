#include "lib/StandIns.h"

#include <iterator>

void UpdateTamloFunctions() {}
void QuitTamloFunctions() {}

StandInTable LibStandIns()
{
    static constexpr StandIn kEntries[] = {
        SOLVANE_STAND_IN(UpdateTamloFunctions, "nothing"),
        SOLVANE_STAND_IN(QuitTamloFunctions, "nothing"),
    };
    return {"lib", kEntries, std::size(kEntries)};
}
