#include "physics/particles/ParticleMotion.h"

#include <emmintrin.h>
#include <sleef.h>

#include <cmath>

#include "physics/particles/ParticleSystem.h"
#include "physics/particles/ParticleTypes.h"
#include "sequence/SpriteSequence.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteTable.h"

namespace {

constexpr int kLanes = 4;

// The triangle wave of the wiggles: phase 0..4 to -1..1.
float Fold(float phase) { return (phase <= 2 ? phase : 4 - phase) - 1; }

// The wiggles' waves at each step of their periods (24 and 20 steps),
// worked out once as the motion would work them out.
struct WiggleWaves {
    float direction[24], speed[20];
    WiggleWaves()
    {
        for (int k = 0; k < 24; ++k) direction[k] = Fold(float(k) / 6);
        for (int k = 0; k < 20; ++k) speed[k] = Fold(float(k) / 5);
    }
};
const WiggleWaves g_WiggleWaves;

float DirectionWiggle(int32_t k) { return k >= 0 ? g_WiggleWaves.direction[k] : Fold(float(k) / 6); }
float SpeedWiggle(int32_t k) { return k >= 0 ? g_WiggleWaves.speed[k] : Fold(float(k) / 5); }

// std::floor without the library call where the answer is plain: below
// 2^23 a float truncates exactly through an int.
float FloorOf(float v)
{
    if (v == 0 || !(std::fabs(v) < 8388608.0f)) return std::floor(v);
    const float t = float(int32_t(v));
    return t > v ? t - 1 : t;
}

// Four lanes at once, each lane alone: a lane's answer does not depend on
// its neighbours, so the cut of a list into fours changes no bit.
void SinCos(const float* angle, float* sine, float* cosine)
{
    const Sleef___m128_2 r = Sleef_sincosf4_u10(_mm_load_ps(angle));
    _mm_store_ps(sine, r.x);
    _mm_store_ps(cosine, r.y);
}

void Atan2(const float* y, const float* x, float* angle)
{
    _mm_store_ps(angle, Sleef_atan2f4_u10(_mm_load_ps(y), _mm_load_ps(x)));
}

// Moves n (1 to 4) particles of one type; the spare lanes work on the
// first particle's numbers and are not stored.
void MoveLanes(RParticle* const* lanes, int n, const ParticleStepType& st)
{
    const RParticleType* t = st.type;
    alignas(16) float speed[kLanes], direction[kLanes], turn[kLanes], sine[kLanes], cosine[kLanes];
    alignas(16) float vx[kLanes], vy[kLanes], heading[kLanes];
    for (int l = 0; l < kLanes; ++l) {
        const RParticle* p = lanes[l < n ? l : 0];
        speed[l] = AtLeastZero(p->speed + t->speedIncr);
        direction[l] = p->direction + t->dirIncr;
    }
    if (t->gravAmount != 0) {
        for (int l = 0; l < kLanes; ++l) turn[l] = direction[l] * kPartDegToRad;
        SinCos(turn, sine, cosine);
        for (int l = 0; l < kLanes; ++l) {
            vx[l] = speed[l] * cosine[l] + st.gravityX;
            vy[l] = st.gravityY - speed[l] * sine[l];
        }
        Atan2(vy, vx, heading);
        for (int l = 0; l < kLanes; ++l) {
            float d;
            if (vx[l] != 0) {
                const float a = heading[l] * kPartRadToDeg;
                d = a <= 0 ? -a : 360 - a;
            } else {
                d = vy[l] > 0 ? 270.0f : 90.0f;
            }
            speed[l] = std::sqrt(vx[l] * vx[l] + vy[l] * vy[l]);
            direction[l] = d - 360 * FloorOf(d / 360);
        }
    }
    float moveSpeed[kLanes];
    for (int l = 0; l < kLanes; ++l) {
        const RParticle* p = lanes[l < n ? l : 0];
        const float w1 = DirectionWiggle((p->age + 3 * p->seed) % 24);
        const float w2 = SpeedWiggle((p->age + 4 * p->seed) % 20);
        turn[l] = (direction[l] + w1 * t->dirWiggle) * kPartDegToRad;
        moveSpeed[l] = speed[l] + w2 * t->speedWiggle;
    }
    SinCos(turn, sine, cosine);
    for (int l = 0; l < n; ++l) {
        RParticle* p = lanes[l];
        p->xprev = p->x;
        p->yprev = p->y;
        p->speed = speed[l];
        p->direction = direction[l];
        p->angle += t->angIncr;
        p->x += moveSpeed[l] * cosine[l];
        p->y -= moveSpeed[l] * sine[l];
    }
}

} // namespace

const ParticleStepType& StepTypeOf(ParticleStepType& cache, int32_t index)
{
    if (index == cache.index) return cache;
    cache = ParticleStepType{};
    cache.index = index;
    const RParticleType* t = ParticleType_Get(index);
    cache.type = t;
    if (!t) return cache;
    if (t->gravAmount != 0) {
        const float g = t->gravDir * kPartDegToRad;
        cache.gravityX = t->gravAmount * std::cos(g);
        cache.gravityY = -t->gravAmount * std::sin(g);
    }
    if (t->sprite >= 0 && Sprite_Exists(t->sprite)) {
        const CSprite* sprite = Sprite_Data(t->sprite);
        if (sprite && sprite->m_numFrames >= 1) {
            cache.sprite = sprite;
            cache.sequence = static_cast<const CSpriteSequence*>(sprite->m_sequence);
        }
    }
    return cache;
}

void MoveParticles(RParticle* particles, int32_t from, int32_t to, ParticleStepType& cache)
{
    RParticle* lanes[kLanes];
    int n = 0;
    for (int32_t i = from; i < to; ++i) {
        RParticle* p = &particles[i];
        // The gathered lanes are moved before the cache turns to another type.
        if (n > 0 && p->type != cache.index) {
            MoveLanes(lanes, n, cache);
            n = 0;
        }
        if (!StepTypeOf(cache, p->type).type) continue;
        lanes[n++] = p;
        if (n == kLanes) {
            MoveLanes(lanes, n, cache);
            n = 0;
        }
    }
    if (n > 0) MoveLanes(lanes, n, cache);
}
