#include "physics/StandIns.h"

#include <iterator>

bool ParticleSystem_Emitters_Load(const uint8_t*, uint32_t, const uint8_t*) { return true; }
bool ParticleSystems_Load(const uint8_t*, uint32_t, const uint8_t*) { return true; }
void InitPhysicsFunctions() {}
void InitParticlesFunctions() {}

StandInTable PhysicsStandIns()
{
    static constexpr StandIn kEntries[] = {
        SOLVANE_STAND_IN(ParticleSystem_Emitters_Load, "true, the chunk unread"),
        SOLVANE_STAND_IN(ParticleSystems_Load, "true, the chunk unread"),
        SOLVANE_STAND_IN(InitPhysicsFunctions, "nothing: no physics functions are registered"),
        SOLVANE_STAND_IN(InitParticlesFunctions, "nothing: no particle functions are registered"),
    };
    return {"physics", kEntries, std::size(kEntries)};
}
