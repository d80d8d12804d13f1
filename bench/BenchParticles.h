// The particle set-up the particles and scale families time (and
// bench/particles/main.lua mirrors): one type, one system, one emitter over
// the lower half of the room.
#pragma once

#include <cstdint>

#include "core/Random.h"
#include "physics/particles/ParticleModule.h"

struct BenchParticles {
    int32_t type, system, emitter;
};

inline BenchParticles MakeBenchParticles(int width, int height)
{
    InitRandom(1);
    const int32_t type = ParticleType_Create();
    ParticleType_Shape(type, 1);
    ParticleType_Size(type, 0.03f, 0.08f, 0, 0);
    ParticleType_Speed(type, 1, 4, 0, 0);
    ParticleType_Direction(type, 60, 120, 0, 0);
    ParticleType_Gravity(type, 0.05f, 270);
    ParticleType_Color2(type, 0xFF8000, 0x0040FF);
    ParticleType_Alpha2(type, 1, 0.2f);
    // Lives long enough that none dies while timed.
    ParticleType_Life(type, 100000, 100000);
    const int32_t system = ParticleSystem_Create(-1, true, -1);
    const int32_t emitter = ParticleSystem_Emitter_Create(system);
    ParticleSystem_Emitter_Region(system, emitter, 0, width, height / 2, height, 0, 0);
    return {type, system, emitter};
}
