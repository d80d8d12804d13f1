// Births and the step of a particle system: ageing with death and step
// spawns, motion with gravity and wiggles, size, colour, alpha and sprite
// frames, the system transform and the emitters' timers. Every random draw
// comes from the game's generator, in a fixed order, so a seeded game
// makes the same particles on every run.
#pragma once

#include <cstdint>

#include "gfx/Matrix.h"

struct RParticle;
struct RParticleSystem;
struct SEmitter;

// Fills the record for a particle of that type born at (x, y); false (the
// record untouched) when the type does not exist.
bool CreateParticle(RParticleSystem* system, float x, float y, int32_t type, RParticle* particle);
void Compute_Color(RParticle* particle);

void HandleLife(RParticleSystem* system, int32_t emitter);
void HandleMotion(RParticleSystem* system, SEmitter* emitter);
void HandleShape(RParticleSystem* system, SEmitter* emitter);

// One step of one system; of every system whose automatic update is on.
void ParticleSystem_Update(int32_t id);
void ParticleSystem_UpdateAll();
// Replaces the transform until the next update rebuilds it.
void ParticleSystem_SetMatrix(int32_t id, const qxMatrix& matrix);
// Builds the system's transform from its position, origin, angle and its
// element's place, scale and angle.
void ParticleSystem_BuildMatrix(RParticleSystem* system);
