// The step of a run of particles of one type, several particles at a time
// in vector registers: motion (speed, direction and angle changes, gravity,
// the wiggles) and shape (size, colour over the life, alpha, sprite frame).
// The type's settings are read once for the run and decide which work the
// run takes, so no particle branches on them. Two builds of the same code:
// four lanes for any x86-64 processor, eight lanes for processors with
// AVX2 and FMA. Both leave the same bits: every lane is worked alone with
// the same operations, SLEEF's single-precision functions of the one family
// the processor takes, and the colour blend fused as the scalar blend is.
#pragma once

#include <cstdint>

struct RParticle;

// What a run's type asks of the step, read once for the run.
struct ParticleLaneRule {
    // age: each particle is first a step older; those that reach their life
    // are still worked (they touch nothing else) and counted, for the caller
    // to drop.
    bool age = false, move = false, shape = false;
    // Motion.
    float speedIncr = 0, dirIncr = 0, angIncr = 0, speedWiggle = 0, dirWiggle = 0;
    bool gravity = false;            // gravityX and gravityY are added
    float gravityX = 0, gravityY = 0;
    // Shape.
    float sizeIncrX = 0, sizeIncrY = 0;
    float alpha1 = 0, alpha2 = 0, alpha3 = 0;
    enum class Frame : uint8_t {
        Unchanged,  // no sprite with frames, or frames stepped by a game speed of 0
        Fixed,      // the start frame
        Stretch,    // from the start frame over `frames` across the life
        Add,        // `frameStep` more each step
    } frame = Frame::Unchanged;
    float frames = 0, frameStep = 0;
};

// Steps particles [first, first + n) of one type by the rule; returns how
// many reached their life when the rule ages them (else 0).
int32_t ParticleLanes_Step4(RParticle* first, int32_t n, const ParticleLaneRule& rule);
// The same eight lanes at a time; only on processors with AVX2 and FMA.
int32_t ParticleLanes_Step8(RParticle* first, int32_t n, const ParticleLaneRule& rule);
// Whether this processor runs ParticleLanes_Step8.
bool ParticleLanes_HaveStep8();
