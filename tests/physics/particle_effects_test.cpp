// The built-in effects without a room: the shared systems and private
// types made on first use, lives and speeds rescaled for the game's speed
// (lives rounded half to even), and the scattered placement of smoke.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "core/FrameState.h"
#include "core/Timing.h"
#include "physics/particles/ParticleModule.h"

namespace {

// The game's speed and the frames counted over the last second, put back
// afterwards.
struct GameSpeed {
    // Default member initialisers run before the constructor body, so the old rate, step mode and
    // frame count are saved before they are overwritten. A new setting changed in the body needs
    // its saved copy declared here too.
    double savedRate = g_GameTimer.GetFrameRate();
    bool savedFixed = g_GameTimer.IsFixedStep();
    int savedFps = g_fps;
    GameSpeed(double rate, int fps)
    {
        // The reset leaves no shared effect systems behind, so each GameSpeed starts a test or a
        // table case from index -1 for them.
        INITIALIZE_Particle_Main();
        g_GameTimer.SetFixedStep(true);
        g_GameTimer.SetFrameRate(rate);
        g_fps = fps;
    }
    // Restoring in the destructor also covers a test that a failed ASSERT leaves early, so later
    // tests in the process don't inherit the speed.
    ~GameSpeed()
    {
        g_GameTimer.SetFrameRate(savedRate);
        g_GameTimer.SetFixedStep(savedFixed);
        g_fps = savedFps;
        INITIALIZE_Particle_Main();
    }
};

// Copies the particles of every emitter of the system, emitter by emitter, into one list. An index
// with no system skips the loop and gives an empty list.
std::vector<RParticle> Particles(int32_t system)
{
    std::vector<RParticle> out;
    const RParticleSystem* s = ParticleSystem_Get(system);
    for (int32_t i = 0; s && i < s->emitterCount; ++i)
        out.insert(out.end(), s->emitters[i]->particles, s->emitters[i]->particles + s->emitters[i]->count);
    return out;
}

} // namespace

TEST(ParticleEffects, TheFirstEffectMakesTheSharedSystemsAndTypes)
{
    GameSpeed speed(30, 30);
    EXPECT_EQ(Effect_BelowSystem(), -1);
    Eff_Check_Systems();
    const int32_t below = Effect_BelowSystem(), above = Effect_AboveSystem();
    ASSERT_TRUE(ParticleSystem_Exists(below));
    ASSERT_TRUE(ParticleSystem_Exists(above));
    EXPECT_EQ(ParticleSystem_Get(below)->depth, 50.0f);
    EXPECT_EQ(ParticleSystem_Get(above)->depth, -15000.0f);
    EXPECT_FALSE(ParticleSystem_Get(below)->roomOwned);
    EXPECT_EQ(ParticleType_Number(), 35);
    Effect_Create(below, 1, 10, 10, 1, 0xFF);
    Effect_Create(above, 6, 0, 0, 0, 0xFF00);
    EXPECT_EQ(ParticleType_Number(), 35) << "the types are made once";
    EXPECT_EQ(ParticleSystem_Particles_Count(above), 1);
    // A system apart from the shared pair, used to show that Effect_Clear empties just those two:
    // its single particle must survive the clear.
    const int32_t other = ParticleSystem_Create(-1, true, -1);
    Effect_Create(other, 9, 0, 0, 0, 0xFF00);
    Effect_Create(below, 99, 0, 0, 0, 0xFF00);   // no such kind: nothing
    Effect_Clear();
    EXPECT_EQ(ParticleSystem_Particles_Count(below), 0);
    EXPECT_EQ(ParticleSystem_Particles_Count(above), 0);
    EXPECT_EQ(ParticleSystem_Particles_Count(other), 1) << "other systems keep their effects";
    ParticleSystem_Destroy(below);
    // The effect goes to `other`, yet the destroyed below system comes back: creating an effect
    // checks the shared systems whichever system it targets.
    Effect_Create(other, 9, 0, 0, 0, 0xFF00);
    EXPECT_TRUE(ParticleSystem_Exists(Effect_BelowSystem())) << "made again when gone";
}

TEST(ParticleEffects, LivesAndSpeedsFollowTheGameSpeed)
{
    const struct {
        const char* what;
        double rate;
        int fps;
        int lifeMin, lifeMax;
        float speed;
    } cases[] = {
        {"30 steps a second", 30, 30, 15, 20, 7},
        {"60 steps a second, running at speed", 60, 60, 30, 40, 3.5f},
        {"60 a second set, 40 counted: the counted rate", 60, 40, 20, 27, 7 * 0.75f},
        {"60 set, 31 counted: the counted rate again", 60, 31, 16, 21, 7 * 30.0f / 31},
        {"not above 30 counted: unscaled", 60, 30, 15, 20, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case and destroyed at the end of the iteration, so no particles or
        // shared systems carry over to the next rate.
        GameSpeed speed(c.rate, c.fps);
        Eff_Check_Systems();
        Effect_Create(Effect_BelowSystem(), 0, 50, 60, 2, 0x00FF00);
        const std::vector<RParticle> made = Particles(Effect_BelowSystem());
        ASSERT_EQ(made.size(), 21u) << "20 pieces, then one black puff";
        for (size_t i = 0; i < 20; ++i) {
            EXPECT_GE(made[i].life, c.lifeMin);
            EXPECT_LE(made[i].life, c.lifeMax);
            EXPECT_NEAR(made[i].speed, c.speed, 1e-4);
            EXPECT_EQ(made[i].currentColour, 0x00FF00u);
        }
        EXPECT_EQ(made[20].currentColour, 0u);
        EXPECT_EQ(made[20].speed, 0.0f);
    }
    // 25 steps at 39 a second: 32.5, rounded half to even.
    GameSpeed speed(39, 39);
    Eff_Check_Systems();
    Effect_Create(Effect_BelowSystem(), 4, 0, 0, 0, 0xFF);
    // 25 * 39 / 30 is exactly 32.5; rounding halves upwards would give 33 and fail here.
    for (const RParticle& p : Particles(Effect_BelowSystem())) EXPECT_EQ(p.life, 32);
}

TEST(ParticleEffects, SmokeIsScatteredAroundThePoint)
{
    GameSpeed speed(30, 30);
    Eff_Check_Systems();
    // The spreads are half-widths around the point, and the counts are 6 + 5 * size. Size 0 allows
    // whole x values from 95 to 104, as the upper bound is excluded.
    const int spreads[3] = {5, 15, 30}, counts[3] = {6, 11, 16};
    for (int size = 0; size < 3; ++size) {
        Effect_Clear();
        Effect_Create(Effect_AboveSystem(), 5, 100, 200, size, 0xFF);
        const std::vector<RParticle> made = Particles(Effect_AboveSystem());
        ASSERT_EQ(int(made.size()), counts[size]);
        // A set folds equal positions together, so more than one entry shows that the puffs don't
        // all share one x.
        std::set<float> xs;
        for (const RParticle& p : made) {
            const int h = spreads[size];
            EXPECT_GE(p.x, 100.0f - float(h));
            EXPECT_LT(p.x, 100.0f + float(h));
            EXPECT_EQ(p.x, std::floor(p.x)) << "whole offsets";
            EXPECT_GE(p.y, 200.0f - float(h));
            EXPECT_LT(p.y, 200.0f + float(h));
            EXPECT_EQ(p.direction, 90.0f) << "rising smoke";
            xs.insert(p.x);
        }
        EXPECT_GT(xs.size(), 1u);
    }
}
