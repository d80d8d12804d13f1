// Stand-ins for physics and particles, not built yet: they accept their
// calls and do no work (the registrars of their script functions register
// nothing).
#pragma once

#include <cstdint>

#include "core/StandInTable.h"

void INITIALIZE_Particle_Main();
void FINALIZE_Particle_Main();
void Part_CreateTextures();
void Part_SetupEmbeddedImages();
void ParticleSystem_UpdateAll();

void InitPhysicsFunctions();
void InitParticlesFunctions();

StandInTable PhysicsStandIns();
