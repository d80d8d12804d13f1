// Stand-ins for the parts of physics and particles not built yet: they
// accept their calls and do no work (the particle chunks are accepted
// unread, the registrars of their script functions register nothing).
#pragma once

#include <cstdint>

#include "core/StandInTable.h"

bool ParticleSystem_Emitters_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
bool ParticleSystems_Load(const uint8_t* data, uint32_t length, const uint8_t* base);

void InitPhysicsFunctions();
void InitParticlesFunctions();

StandInTable PhysicsStandIns();
