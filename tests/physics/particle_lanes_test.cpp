// The particle step's lane kernels come in two widths, four lanes for any
// processor and eight for processors with AVX2 and FMA, picked at start-up.
// A game must look the same on either: both widths must leave the same
// bits in every particle, for every rule a type can make (gravity or none,
// wiggles, each frame rule, colours blended in lanes or one by one) and
// for runs that end inside a group of lanes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "physics/particles/ParticleStepLanes.h"
#include "physics/particles/ParticleSystem.h"

namespace {

// Particles of every colour mode with lives, ages, speeds and directions
// spread wide (negative speeds, directions far outside a turn, ages at the
// end of the life), from a fixed seed of the test's own generator.
std::vector<RParticle> MixedParticles(int count, uint32_t seed, bool oneMode, int mode)
{
    std::mt19937 draw(seed);
    std::uniform_real_distribution<float> unit(0, 1);
    std::vector<RParticle> list(static_cast<size_t>(count));
    for (RParticle& p : list) {
        std::memset(&p, 0, sizeof p);
        p.alive = true;
        p.life = 1 + int32_t(draw() % 400);
        p.age = 1 + int32_t(draw() % uint32_t(p.life));  // up to the life itself
        p.x = unit(draw) * 2000 - 1000;
        p.y = unit(draw) * 2000 - 1000;
        p.speed = unit(draw) * 12 - 2;
        p.direction = unit(draw) * 1440 - 720;
        p.angle = unit(draw) * 360;
        p.colourMode = oneMode ? mode : int32_t(draw() % 6);
        for (uint32_t& c : p.colour) c = draw() & 0xFFFFFF;
        p.currentColour = draw();
        p.alpha = unit(draw);
        p.xsize = unit(draw) * 2 - 0.5f;
        p.ysize = unit(draw) * 2 - 0.5f;
        p.startFrame = int32_t(draw() % 10000);
        p.frame = unit(draw) * 50;
        p.seed = int32_t(draw() % 100000);
    }
    return list;
}

ParticleLaneRule Rule(bool gravity, ParticleLaneRule::Frame frame, bool wiggles, bool ageing)
{
    ParticleLaneRule r;
    r.age = ageing;
    r.move = r.shape = true;
    r.speedIncr = -0.03f;
    r.dirIncr = 1.7f;
    r.angIncr = 2.5f;
    r.speedWiggle = wiggles ? 0.4f : 0;
    r.dirWiggle = wiggles ? 25 : 0;
    r.gravity = gravity;
    r.gravityX = 0.01f;
    r.gravityY = 0.2f;
    r.sizeIncrX = -0.01f;
    r.sizeIncrY = 0.02f;
    r.alpha1 = 1;
    r.alpha2 = 0.45f;
    r.alpha3 = 0.05f;
    r.frame = frame;
    r.frames = 7.5f;
    r.frameStep = 1 / 60.0f;
    return r;
}

void ExpectSameBits(const std::vector<RParticle>& a, const std::vector<RParticle>& b, const char* what)
{
    ASSERT_EQ(a.size(), b.size());
    int differing = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const RParticle &p = a[i], &q = b[i];
        // Field by field: the record's padding is not compared.
        const bool same = p.alive == q.alive && p.age == q.age && p.life == q.life &&
                          std::memcmp(&p.x, &q.x, offsetof(RParticle, colourMode) - offsetof(RParticle, x)) == 0 &&
                          std::memcmp(&p.colour, &q.colour, sizeof p - offsetof(RParticle, colour)) == 0;
        if (!same && ++differing <= 5)
            ADD_FAILURE() << what << ": particle " << i << " (mode " << p.colourMode << "): x " << p.x << "/" << q.x
                          << ", direction " << p.direction << "/" << q.direction << ", colour " << std::hex
                          << p.currentColour << "/" << q.currentColour << std::dec << ", alpha " << p.alpha << "/"
                          << q.alpha << ", frame " << p.frame << "/" << q.frame;
    }
    EXPECT_EQ(differing, 0) << what;
}

} // namespace

TEST(ParticleLanes, BothWidthsLeaveTheSameBits)
{
    if (!ParticleLanes_HaveStep8()) GTEST_SKIP() << "this processor runs only the four-lane kernel";
    using Frame = ParticleLaneRule::Frame;
    struct Case {
        const char* what;
        bool gravity;
        Frame frame;
        bool oneMode;
        int mode;
        bool wiggles = true, ageing = false;
    };
    const Case cases[] = {
        {"gravity, colours of every mode", true, Frame::Stretch, false, 0},
        {"no gravity, two colours in lanes", false, Frame::Add, true, 1},
        {"gravity, three colours in lanes", true, Frame::Fixed, true, 2},
        {"no gravity, one colour", false, Frame::Unchanged, true, 0},
        // Without wiggles gravity's velocity moves the particle directly;
        // aged in the step, some reach their life and take no colour.
        {"gravity without wiggles, aged, every mode", true, Frame::Stretch, false, 0, false, true},
        {"gravity without wiggles, aged, two colours", true, Frame::Add, true, 1, false, true},
    };
    uint32_t seed = 1;
    for (const Case& c : cases) {
        // 203 particles: runs of 8 and of 4 both end inside a group.
        const std::vector<RParticle> start = MixedParticles(203, seed++, c.oneMode, c.mode);
        std::vector<RParticle> four = start, eight = start;
        const ParticleLaneRule rule = Rule(c.gravity, c.frame, c.wiggles, c.ageing);
        int32_t diedFour = 0, diedEight = 0, dead = 0;
        // Several steps, run lengths 1 to 203, so that lanes past a run's
        // end are never stored and every offset within a group is met.
        for (int step = 0; step < 6; ++step) {
            const int32_t run = step == 0 ? 203 : 1 + step * 13;
            for (int32_t i = 0; i < 203; i += run) {
                const int32_t n = std::min<int32_t>(run, 203 - i);
                diedFour += ParticleLanes_Step4(four.data() + i, n, rule);
                diedEight += ParticleLanes_Step8(eight.data() + i, n, rule);
            }
            // Counted here: the particles whose age has reached their life.
            if (c.ageing)
                for (const RParticle& p : four) dead += p.age >= p.life;
        }
        ExpectSameBits(four, eight, c.what);
        EXPECT_EQ(diedFour, dead) << c.what;
        EXPECT_EQ(diedEight, dead) << c.what;
        if (c.ageing) {
            EXPECT_GT(dead, 0) << c.what;
        }
        // The step did change them.
        EXPECT_NE(std::memcmp(&start[0].x, &four[0].x, sizeof(float)), 0) << c.what;
    }
}
