// What the runner calls of the particle subsystem: its start and end, the
// links the room's layers reach it through, and the module's parts.
#pragma once

#include "physics/particles/ParticleDraw.h"
#include "physics/particles/ParticleEffects.h"
#include "physics/particles/ParticleEmitters.h"
#include "physics/particles/ParticleSystem.h"
#include "physics/particles/ParticleTypes.h"
#include "physics/particles/ParticleUpdate.h"

// Frees every type and system (start-up and restart).
void INITIALIZE_Particle_Main();
// The same at the game's end, with the shape textures.
void FINALIZE_Particle_Main();
// Hands the room its particle element drawer and the depth changes run
// after each frame stage.
void Particles_ConnectRoom();
// Hands the sequences' particle tracks the systems they run.
void Particles_ConnectSequences();
