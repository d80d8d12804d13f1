// A system's step takes one pass over each emitter's list unless some type
// spawns its own kind (whose error may run game code mid-step); then it
// takes the separate ageing, motion and shape passes. Both must leave the
// same particles, bit for bit, and draw the same random numbers: the same
// seeded emissions are stepped once with and once without such a type in
// the table (it has no particles, so it raises nothing). Where no type
// spawns, a long list is stepped in parts on the job manager's workers: that
// too must leave the particles of one pass; and where several systems are
// updated together, their lists are stepped on the workers at once and their
// timers run afterwards in order: that must leave the particles, and draw
// the random numbers, of one system after another.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/JobManager.h"
#include "core/Random.h"
#include "physics/particles/ParticleModule.h"

namespace {

struct StepPathRun {
    std::vector<RParticle> particles;
    uint32_t nextWord = 0;

    // Every particle of the system's emitters, in order.
    void Take(int32_t system)
    {
        const RParticleSystem* s = ParticleSystem_Get(system);
        for (int32_t i = 0; i < s->emitterCount; ++i)
            particles.insert(particles.end(), s->emitters[i]->particles,
                             s->emitters[i]->particles + s->emitters[i]->count);
    }
};

StepPathRun RunStepPath(bool withSelfSpawningType)
{
    INITIALIZE_Particle_Main();
    InitRandom(77);
    // Sparks die into smoke and shed embers each step; embers fall with
    // gravity and wiggle; smoke takes random RGB and HSV colours at birth,
    // drawn when it is spawned mid-pass.
    const int32_t spark = ParticleType_Create(), ember = ParticleType_Create(), smoke = ParticleType_Create();
    ParticleType_Speed(spark, 1, 3, -0.05f, 0.5f);
    ParticleType_Direction(spark, 0, 360, 2, 15);
    ParticleType_Gravity(spark, 0.2f, 250);
    ParticleType_Life(spark, 3, 12);
    ParticleType_Color3(spark, 0x0000FF, 0x00FF00, 0xFF0000);
    ParticleType_Alpha3(spark, 1, 0.5f, 0);
    ParticleType_Step(spark, -3, ember);
    ParticleType_Death(spark, 2, smoke);
    ParticleType_Speed(ember, 0.5f, 1, 0, 0.3f);
    ParticleType_Direction(ember, 80, 100, 0, 30);
    ParticleType_Gravity(ember, 0.1f, 270);
    ParticleType_Size(ember, 0.1f, 0.3f, -0.01f, 0.05f);
    ParticleType_Life(ember, 4, 9);
    ParticleType_Color_RGB(smoke, 10, 200, 0, 255, 50, 60);
    ParticleType_Life(smoke, 2, 6);
    ParticleType_Step(smoke, 1, ember);
    const int32_t hsv = ParticleType_Create();
    ParticleType_Color_HSV(hsv, 0, 255, 100, 200, 0, 255);
    ParticleType_Life(hsv, 5, 5);
    ParticleType_Death(ember, -2, hsv);
    if (withSelfSpawningType) {
        const int32_t itself = ParticleType_Create();
        ParticleType_Step(itself, 1, itself);
    }
    const int32_t system = ParticleSystem_Create(-1, true, -1);
    const int32_t emitter = ParticleSystem_Emitter_Create(system);
    ParticleSystem_Emitter_Region(system, emitter, 0, 100, 0, 50, 0, 0);
    ParticleSystem_Emitter_Burst(system, emitter, spark, 40);
    for (int step = 0; step < 25; ++step) {
        ParticleSystem_Update(system);
        if (step % 5 == 0) ParticleSystem_Emitter_Burst(system, emitter, spark, 10);
    }
    StepPathRun run;
    run.Take(system);
    run.nextWord = QXRandom();
    INITIALIZE_Particle_Main();
    return run;
}

// Tens of thousands of particles of types that spawn nothing, dying at many
// ages in every part of the list; a type that spawns on death, with no
// particles of its own, keeps the step to one pass.
StepPathRun RunPartsPath(bool withSpawningType)
{
    INITIALIZE_Particle_Main();
    InitRandom(78);
    const int32_t drop = ParticleType_Create(), mote = ParticleType_Create();
    ParticleType_Speed(drop, 1, 4, -0.02f, 0.4f);
    ParticleType_Direction(drop, 0, 360, 1.5f, 10);
    ParticleType_Gravity(drop, 0.15f, 270);
    ParticleType_Life(drop, 2, 90);
    ParticleType_Color3(drop, 0xFF0000, 0x00FF00, 0x0000FF);
    ParticleType_Alpha3(drop, 1, 0.6f, 0.1f);
    ParticleType_Size(mote, 0.2f, 0.5f, -0.01f, 0);
    ParticleType_Speed(mote, 0.5f, 2, 0, 0);
    ParticleType_Life(mote, 1, 50);
    if (withSpawningType) ParticleType_Death(ParticleType_Create(), 1, mote);
    const int32_t system = ParticleSystem_Create(-1, true, -1);
    const int32_t emitter = ParticleSystem_Emitter_Create(system);
    ParticleSystem_Emitter_Region(system, emitter, 0, 300, 0, 200, 0, 0);
    ParticleSystem_Emitter_Burst(system, emitter, drop, 30000);
    ParticleSystem_Emitter_Burst(system, emitter, mote, 20000);
    for (int step = 0; step < 30; ++step) {
        ParticleSystem_Update(system);
        if (step % 10 == 0) ParticleSystem_Emitter_Burst(system, emitter, drop, 5000);
    }
    StepPathRun run;
    run.Take(system);
    run.nextWord = QXRandom();
    INITIALIZE_Particle_Main();
    return run;
}

// Particles of random birth colours (RGB, HSV, a mix) whose lives end in
// their first step (lives of 0 or less), among long-lived ones: where no
// type spawns they are aged with the rest of the step and dropped after it,
// and must draw no birth colour again; a type that spawns on death, with no
// particles of its own, keeps the step to the one pass that drops them first.
StepPathRun RunShortLives(bool withSpawningType)
{
    INITIALIZE_Particle_Main();
    InitRandom(80);
    const int32_t rgb = ParticleType_Create(), hsv = ParticleType_Create(), mix = ParticleType_Create();
    const int32_t lasting = ParticleType_Create();
    ParticleType_Color_RGB(rgb, 0, 255, 10, 200, 0, 255);
    ParticleType_Life(rgb, -4, 1);
    ParticleType_Color_HSV(hsv, 0, 255, 0, 255, 0, 255);
    ParticleType_Life(hsv, 0, 0);
    ParticleType_Color_Mix(mix, 0x102030, 0xF0E0D0);
    ParticleType_Life(mix, -1, 0);
    ParticleType_Speed(lasting, 1, 2, 0, 0);
    ParticleType_Life(lasting, 100, 100);
    if (withSpawningType) ParticleType_Death(ParticleType_Create(), 1, lasting);
    const int32_t system = ParticleSystem_Create(-1, true, -1);
    const int32_t emitter = ParticleSystem_Emitter_Create(system);
    ParticleSystem_Emitter_Region(system, emitter, 0, 100, 0, 100, 0, 0);
    for (int step = 0; step < 4; ++step) {
        for (const int32_t type : {lasting, rgb, hsv, lasting, mix}) ParticleSystem_Emitter_Burst(system, emitter, type, 100);
        ParticleSystem_Update(system);
    }
    StepPathRun run;
    run.Take(system);
    run.nextWord = QXRandom();
    INITIALIZE_Particle_Main();
    return run;
}

// Four systems, each with a stream of particles in random colours (its
// timer draws every step) and a list long enough to be cut into parts in
// one of them, updated as a frame updates every system; with no job manager
// they are updated one after another.
StepPathRun RunSystemsTogether(bool withWorkers)
{
    JobManager* was = g_pJobManager;
    JobManager jobs;
    if (withWorkers) jobs.Init(6);
    g_pJobManager = withWorkers ? &jobs : nullptr;
    INITIALIZE_Particle_Main();
    InitRandom(79);
    const int32_t flake = ParticleType_Create(), glow = ParticleType_Create();
    ParticleType_Speed(flake, 0.5f, 3, 0, 0.2f);
    ParticleType_Direction(flake, 200, 340, 0, 20);
    ParticleType_Gravity(flake, 0.05f, 270);
    ParticleType_Life(flake, 5, 60);
    ParticleType_Color_RGB(flake, 0, 255, 0, 255, 0, 255);
    ParticleType_Size(glow, 0.1f, 0.9f, 0.01f, 0);
    ParticleType_Life(glow, 3, 40);
    ParticleType_Color2(glow, 0x102030, 0xF0E0D0);
    std::vector<int32_t> systems;
    for (int k = 0; k < 4; ++k) {
        const int32_t system = ParticleSystem_Create(-1, true, -1);
        const int32_t stream = ParticleSystem_Emitter_Create(system), big = ParticleSystem_Emitter_Create(system);
        ParticleSystem_Emitter_Region(system, stream, 0, 50, 0, 50, 1, 1);
        ParticleSystem_Emitter_Stream(system, stream, k % 2 ? flake : glow, float(5 + k));
        ParticleSystem_Emitter_Region(system, big, 0, 400, 0, 300, 0, 0);
        ParticleSystem_Emitter_Burst(system, big, flake, k == 2 ? 30000.0f : 3000.0f);
        systems.push_back(system);
    }
    for (int step = 0; step < 20; ++step) ParticleSystem_UpdateAll();
    StepPathRun run;
    for (const int32_t system : systems) run.Take(system);
    run.nextWord = QXRandom();
    INITIALIZE_Particle_Main();
    g_pJobManager = was;
    return run;
}

void ExpectSameParticles(const StepPathRun& one, const StepPathRun& other)
{
    ASSERT_EQ(one.particles.size(), other.particles.size());
    for (size_t i = 0; i < one.particles.size(); ++i) {
        const RParticle &a = one.particles[i], &b = other.particles[i];
        // Field by field (the record's padding is not compared).
        EXPECT_TRUE(a.alive == b.alive && a.type == b.type && a.age == b.age && a.life == b.life) << i;
        for (const auto& [x, y] : {std::pair{a.x, b.x}, {a.y, b.y}, {a.xprev, b.xprev}, {a.yprev, b.yprev},
                                   {a.speed, b.speed}, {a.direction, b.direction}, {a.angle, b.angle},
                                   {a.alpha, b.alpha}, {a.xsize, b.xsize}, {a.ysize, b.ysize}, {a.frame, b.frame}})
            EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0) << "particle " << i << ": " << x << " and " << y;
        EXPECT_TRUE(a.currentColour == b.currentColour && a.seed == b.seed && a.startFrame == b.startFrame &&
                    a.colourMode == b.colourMode)
            << i;
    }
    EXPECT_EQ(one.nextWord, other.nextWord) << "the same random numbers were drawn";
}

} // namespace

TEST(ParticleStepPaths, OnePassAndSeparatePassesLeaveTheSameParticles)
{
    const StepPathRun onePass = RunStepPath(false), separate = RunStepPath(true);
    ASSERT_GT(onePass.particles.size(), 40u) << "spawning kept the system busy";
    ExpectSameParticles(onePass, separate);
}

TEST(ParticleStepPaths, PartsOnWorkersAndOnePassLeaveTheSameParticles)
{
    JobManager* was = g_pJobManager;
    JobManager jobs;
    jobs.Init(6);
    g_pJobManager = &jobs;
    const StepPathRun parts = RunPartsPath(false), onePass = RunPartsPath(true);
    g_pJobManager = was;
    // Some died in every step, and enough live that the last step too went
    // in parts: the parts were joined over gaps.
    ASSERT_GT(parts.particles.size(), 2u * 8192u);
    ASSERT_LT(parts.particles.size(), 65000u);
    ExpectSameParticles(parts, onePass);
}

TEST(ParticleStepPaths, ParticlesEndingInTheirFirstStepDrawNoColourAgain)
{
    const StepPathRun aged = RunShortLives(false), onePass = RunShortLives(true);
    // Only the long-lived ones are left.
    ASSERT_EQ(aged.particles.size(), 4u * 200u);
    ExpectSameParticles(aged, onePass);
}

TEST(ParticleStepPaths, SystemsSteppedTogetherLeaveTheParticlesOfOneAfterAnother)
{
    const StepPathRun together = RunSystemsTogether(true), inTurn = RunSystemsTogether(false);
    // The streams kept making particles and the long list still had parts.
    ASSERT_GT(together.particles.size(), 2u * 8192u + 200u);
    ExpectSameParticles(together, inTurn);
}
