// The step of a list's particles once their ages are settled: motion and
// shape, through the lane kernels (ParticleStepLanes.h), one run of
// particles of a type at a time. Every step path goes through here, so that
// they all leave the same bits whatever runs their lists are cut into.
#pragma once

#include <cstdint>

#include "physics/particles/ParticleStepLanes.h"

class CSprite;
struct CSpriteSequence;
struct RParticle;
struct RParticleType;

constexpr float kPartDegToRad = 3.1415927f / 180.0f;
constexpr float kPartRadToDeg = 57.295776f;

// What the step reads of a particle's type, looked up again only when the
// type changes from one particle to the next (particles of one type come
// in runs). Valid for one pass in which no game code runs: nothing else
// changes a type, a sprite or the game's speed meanwhile.
struct ParticleStepType {
    int32_t index = -1;
    const RParticleType* type = nullptr;
    // The sprite whose frames the particles step through; null when none
    // or it has no frame.
    const CSprite* sprite = nullptr;
    const CSpriteSequence* sequence = nullptr;
    // The type's settings as the lane kernels take them (move and shape
    // are set by each step).
    ParticleLaneRule rule;
    // The game's speed, read once a pass when a sequence's frames need it.
    double fps;
    ParticleStepType();
};

// std::fmax(0, v) without the library call: v when v >= 0 (a negative
// zero kept, as the library's keeps it), else 0 (also for NaN).
inline float AtLeastZero(float v) { return v >= 0 ? v : 0.0f; }

const ParticleStepType& StepTypeOf(ParticleStepType& cache, int32_t index);

// What StepParticles does. With kStepAge each particle is first a step
// older; those that reach their life are worked all the same and left in
// place for the caller to drop.
enum ParticleStepWork : unsigned { kStepMotion = 1, kStepShape = 2, kStepAll = 3, kStepAge = 4 };

// Steps particles [from, to) of the list; those whose type is gone are
// only aged (with kStepAge). Returns how many reached their life (0
// without kStepAge).
int32_t StepParticles(RParticle* particles, int32_t from, int32_t to, ParticleStepType& cache, unsigned work);
