// Physics and particles as the runner sees them, still without work.
#pragma once

#include <cstdint>

void INITIALIZE_Particle_Main();
void FINALIZE_Particle_Main();
void Part_CreateTextures();
void Part_SetupEmbeddedImages();
bool ParticleSystem_Emitters_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
bool ParticleSystems_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
void ParticleSystem_UpdateAll();
