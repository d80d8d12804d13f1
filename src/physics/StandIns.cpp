#include "physics/StandIns.h"

#include <iterator>

void InitPhysicsFunctions() {}

StandInTable PhysicsStandIns()
{
    static constexpr StandIn kEntries[] = {
        SOLVANE_STAND_IN(InitPhysicsFunctions, "nothing: no physics functions are registered"),
    };
    return {"physics", kEntries, std::size(kEntries)};
}
