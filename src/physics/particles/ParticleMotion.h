// Particle motion four particles at a time: speed, direction and angle
// changes, gravity and the wiggles, with the sines, cosines and arc
// tangents of four particles taken together by the vector maths library.
// Every step path moves its particles through here, so that they all leave
// the same bits whatever runs their lists are cut into.
#pragma once

#include <cstdint>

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
    // The gravity's two terms, gravAmount × cos and -gravAmount × sin of
    // its direction, as the motion adds them.
    float gravityX = 0, gravityY = 0;
    // The sprite whose frames the particles step through; null when none
    // or it has no frame.
    const CSprite* sprite = nullptr;
    const CSpriteSequence* sequence = nullptr;
};

// std::fmax(0, v) without the library call: v when v >= 0 (a negative
// zero kept, as the library's keeps it), else 0 (also for NaN).
inline float AtLeastZero(float v) { return v >= 0 ? v : 0.0f; }

const ParticleStepType& StepTypeOf(ParticleStepType& cache, int32_t index);

// Moves particles [from, to) of the list; those whose type is gone stay.
void MoveParticles(RParticle* particles, int32_t from, int32_t to, ParticleStepType& cache);
