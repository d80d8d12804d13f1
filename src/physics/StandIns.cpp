#include "physics/StandIns.h"

#include <iterator>

void InitPhysicsFunctions() {}
void InitParticlesFunctions() {}

StandInTable PhysicsStandIns()
{
    static constexpr StandIn kEntries[] = {
        SOLVANE_STAND_IN(InitPhysicsFunctions, "nothing: no physics functions are registered"),
        SOLVANE_STAND_IN(InitParticlesFunctions, "nothing: no particle functions are registered"),
    };
    return {"physics", kEntries, std::size(kEntries)};
}
