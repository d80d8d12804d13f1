/*
 * Steps lists of particles by cutting them into runs of one type and passing each run to a lane
 * kernel. StepTypeOf turns a type into the kernel's rule and caches it until the type changes, and
 * StepParticles adds the work flags before the call. The kernel is chosen once, at start-up, by
 * what the processor supports.
 */
#include "physics/particles/ParticleMotion.h"

#include <cmath>

#include "core/Timing.h"
#include "physics/particles/ParticleSystem.h"
#include "physics/particles/ParticleTypes.h"
#include "sequence/SpriteSequence.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteTable.h"

namespace {

using LanesStep = int32_t (*)(RParticle*, int32_t, const ParticleLaneRule&);

LanesStep PickLanesStep() { return ParticleLanes_HaveStep8() ? ParticleLanes_Step8 : ParticleLanes_Step4; }

const LanesStep g_LanesStep = PickLanesStep();

// The frame rule of the type's sprite (frames stepped by the game's speed
// read once a pass).
void FrameRule(ParticleStepType& st)
{
    const RParticleType* t = st.type;
    ParticleLaneRule& r = st.rule;
    if (!st.sprite) return;
    if (!t->animate) {
        r.frame = ParticleLaneRule::Frame::Fixed;
    } else if (t->stretch) {
        // The animation is spread over the particle's life, so the kernel needs the frame total:
        // the sequence's length, or the sprite's frame count without one.
        r.frame = ParticleLaneRule::Frame::Stretch;
        r.frames = st.sequence ? st.sequence->length : float(st.sprite->m_numFrames);
    } else if (!st.sequence) {
        r.frame = ParticleLaneRule::Frame::Add;
        r.frameStep = 1;
    } else {
        // NaN marks a speed not yet read in this pass.
        if (std::isnan(st.fps)) st.fps = g_GameTimer.GetFPS();
        if (st.fps > 0) {
            r.frame = ParticleLaneRule::Frame::Add;
            // At 50 steps a second each step adds 0.02.
            r.frameStep = float(1 / st.fps);
        }
    }
}

} // namespace

bool ParticleLanes_HaveStep8()
{
    // This can run during static initialisation, before the compiler's processor data is sure to
    // be set up.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

ParticleStepType::ParticleStepType() : fps(std::nan("")) {}

const ParticleStepType& StepTypeOf(ParticleStepType& cache, int32_t index)
{
    if (index == cache.index) return cache;
    // The speed belongs to the pass and not to the type, so it survives the reset of the cache.
    const double fps = cache.fps;
    cache = ParticleStepType{};
    cache.fps = fps;
    cache.index = index;
    const RParticleType* t = ParticleType_Get(index);
    cache.type = t;
    if (!t) return cache;
    ParticleLaneRule& r = cache.rule;
    r.speedIncr = t->speedIncr;
    r.dirIncr = t->dirIncr;
    r.angIncr = t->angIncr;
    r.speedWiggle = t->speedWiggle;
    r.dirWiggle = t->dirWiggle;
    if (t->gravAmount != 0) {
        const float g = t->gravDir * kPartDegToRad;
        r.gravity = true;
        r.gravityX = t->gravAmount * std::cos(g);
        // The sine is negated because y grows downwards: direction 270 with amount 0.1 gives a
        // gravityY of about +0.1.
        r.gravityY = -t->gravAmount * std::sin(g);
    }
    r.sizeIncrX = t->sizeIncrX;
    r.sizeIncrY = t->sizeIncrY;
    r.alpha1 = t->alpha1;
    r.alpha2 = t->alpha2;
    r.alpha3 = t->alpha3;
    if (t->sprite >= 0 && Sprite_Exists(t->sprite)) {
        const CSprite* sprite = Sprite_Data(t->sprite);
        if (sprite && sprite->m_numFrames >= 1) {
            cache.sprite = sprite;
            cache.sequence = static_cast<const CSpriteSequence*>(sprite->m_sequence);
        }
    }
    FrameRule(cache);
    return cache;
}

int32_t StepParticles(RParticle* particles, int32_t from, int32_t to, ParticleStepType& cache, unsigned work)
{
    int32_t died = 0;
    for (int32_t i = from; i < to;) {
        const int32_t type = particles[i].type;
        int32_t end = i + 1;
        while (end < to && particles[end].type == type) ++end;
        StepTypeOf(cache, type);
        if (cache.type) {
            // The flags are set for every run, since a change of type resets the rule and the work
            // can differ between calls.
            cache.rule.age = (work & kStepAge) != 0;
            cache.rule.move = (work & kStepMotion) != 0;
            cache.rule.shape = (work & kStepShape) != 0;
            died += g_LanesStep(particles + i, end - i, cache.rule);
        } else if (work & kStepAge) {
            // With life 10, a particle going from age 9 to 10 counts as dead.
            for (int32_t k = i; k < end; ++k) died += ++particles[k].age >= particles[k].life;
        }
        i = end;
    }
    return died;
}
