#include "physics/PhysicsModule.h"

void INITIALIZE_Particle_Main() {}
void FINALIZE_Particle_Main() {}
void Part_CreateTextures() {}
void Part_SetupEmbeddedImages() {}
bool ParticleSystem_Emitters_Load(const uint8_t* data, uint32_t length, const uint8_t* base) { return true; }
bool ParticleSystems_Load(const uint8_t* data, uint32_t length, const uint8_t* base) { return true; }
void ParticleSystem_UpdateAll() {}
