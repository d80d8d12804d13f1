#include "physics/StandIns.h"

#include <iterator>

void INITIALIZE_Particle_Main() {}
void FINALIZE_Particle_Main() {}
void Part_CreateTextures() {}
void Part_SetupEmbeddedImages() {}
void ParticleSystem_UpdateAll() {}
void InitPhysicsFunctions() {}
void InitParticlesFunctions() {}

StandInTable PhysicsStandIns()
{
    static constexpr StandIn kEntries[] = {
        SOLVANE_STAND_IN(INITIALIZE_Particle_Main, "nothing"),
        SOLVANE_STAND_IN(FINALIZE_Particle_Main, "nothing"),
        SOLVANE_STAND_IN(Part_CreateTextures, "nothing"),
        SOLVANE_STAND_IN(Part_SetupEmbeddedImages, "nothing"),
        SOLVANE_STAND_IN(ParticleSystem_UpdateAll, "nothing: no particles step"),
        SOLVANE_STAND_IN(InitPhysicsFunctions, "nothing: no physics functions are registered"),
        SOLVANE_STAND_IN(InitParticlesFunctions, "nothing: no particle functions are registered"),
    };
    return {"physics", kEntries, std::size(kEntries)};
}
