// The twelve built-in effects and the fourteen built-in shapes drawn on the
// software GL inside a running game, from a fixed random seed, compared
// with golden images kept beside this test (tests/physics/golden): every
// pixel of a picture's smooth interior exactly, the whole frame within a
// bound. The goldens are written again only on purpose, after a change
// meant to alter the pictures, and looked at before they are committed:
// SOLVANE_REGENERATE_GOLDEN=1 build/asan/tests/solvane_physics_tests --gtest_filter='ParticleGolden.*'
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/Random.h"
#include "core/RunGlobals.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/GraphicsMatrices.h"
#include "gfx/VertexBatch.h"
#include "harness/GameHarness.h"
#include "physics/particles/ParticleModule.h"
#include "room/RoomDraw.h"
#include "support/GoldenImage.h"

namespace {

constexpr int kSide = 128;

// 30 steps a second: the effects' own timing, no rescaling.
const char* const kGoldenGame = R"(
header { version 17; speed 30; room_order 0 }
rooms { room "only" { size 128 128; speed 30 } }
)";

// Edges may land a pixel apart; away from them the pictures must agree.
constexpr solvane::test::GoldenBounds kParticleBounds = {0.5, 6};

void WithGoldenGame(const std::function<void()>& draw)
{
    bool done = false;
    solvane::harness::RunOptions options;
    options.frames = 1;
    options.afterTick = [&](int64_t) {
        if (done || !Graphics::Initialised() || !g_RunningRoom) return;
        done = true;
        draw();
    };
    const auto run = solvane::harness::RunDescription(kGoldenGame, options);
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_TRUE(done) << "no EGL device or no room\n" << run.log;
}

// The room's layers drawn over black, read back whole (rows from the top).
std::vector<uint32_t> DrawRoomFrame()
{
    GR_D3D_Set_View_Port(0, 0, kSide, kSide);
    GR_D3D_Set_View_Area(0, 0, float(kSide), float(kSide), 0);
    Graphics::Clear(0xFF000000u, 1.0f, 0, 7);
    const float everything[4] = {0, 0, float(kSide), float(kSide)};
    DrawRoomLayers(everything, -1);
    Graphics::Flush();
    std::vector<uint32_t> frame(size_t(kSide) * kSide);
    EXPECT_TRUE(Graphics::ReadPixels(0, 0, kSide, kSide, reinterpret_cast<uint8_t*>(frame.data())));
    return frame;
}

// Pixels that are not black: a picture that lost its particles shows none.
int LitPixels(const std::vector<uint32_t>& frame)
{
    int lit = 0;
    for (uint32_t p : frame) lit += (p & 0xFFFFFF) != 0;
    return lit;
}

} // namespace

// Each effect made by one call at (x, y) (rain and snow: one call a step,
// as a game makes weather), stepped, then drawn by the room as a player
// sees it.
TEST(ParticleGolden, TheTwelveBuiltInEffects)
{
    const struct {
        const char* name;
        int kind, size;
        float x, y;
        uint32_t colour;   // blue, green, red bytes from the top
        int steps;
        bool everyStep;
    } effects[] = {
        {"effect_explosion.png", 0, 1, 64, 64, 0x0080FF, 6, false},
        {"effect_ring.png", 1, 1, 64, 64, 0x00FFFF, 4, false},
        {"effect_ellipse.png", 2, 1, 64, 64, 0xFFFF00, 4, false},
        {"effect_firework.png", 3, 1, 64, 48, 0xFF40FF, 8, false},
        {"effect_smoke.png", 4, 1, 64, 64, 0xC0C0C0, 8, false},
        {"effect_smoke_up.png", 5, 1, 64, 104, 0xC0C0C0, 8, false},
        {"effect_star.png", 6, 1, 64, 64, 0x40FFFF, 5, false},
        {"effect_spark.png", 7, 1, 64, 64, 0xFFC040, 5, false},
        {"effect_flare.png", 8, 1, 64, 64, 0x4080FF, 5, false},
        {"effect_cloud.png", 9, 0, 64, 64, 0xFFFFFF, 40, false},
        {"effect_rain.png", 10, 2, 0, 0, 0xFF8040, 12, true},
        {"effect_snow.png", 11, 2, 0, 0, 0xFFFFFF, 30, true},
    };
    WithGoldenGame([&] {
        for (const auto& e : effects) {
            SCOPED_TRACE(e.name);
            INITIALIZE_Particle_Main();
            InitRandom(1234);
            Eff_Check_Systems();
            const int32_t below = Effect_BelowSystem();
            Effect_Create(below, e.kind, e.x, e.y, e.size, e.colour);
            for (int step = 0; step < e.steps; ++step) {
                ParticleSystem_Update(below);
                if (e.everyStep) Effect_Create(below, e.kind, e.x, e.y, e.size, e.colour);
            }
            ASSERT_GT(ParticleSystem_Particles_Count(below), 0);
            const std::vector<uint32_t> frame = DrawRoomFrame();
            EXPECT_GT(LitPixels(frame), 40) << "the effect is drawn";
            solvane::test::CompareWithGolden(frame, kSide, kSide, solvane::test::GoldenPath("physics", e.name),
                                             kParticleBounds);
        }
        INITIALIZE_Particle_Main();
    });
}

// The fourteen shapes at 0.45 of their size (29 pixels across), each
// tinted, one to a cell of a 4 x 4 grid in shape order; the last two cells
// hold the star turned by 30 degrees and the line by 45 degrees.
TEST(ParticleGolden, TheFourteenBuiltInShapes)
{
    WithGoldenGame([] {
        INITIALIZE_Particle_Main();
        const int32_t system = ParticleSystem_Create(-1, false, -1);
        const uint32_t tints[4] = {0xFFFFFF, 0x40FFFF, 0xFFC040, 0x80FF80};
        for (int cell = 0; cell < 16; ++cell) {
            const int shape = cell < 14 ? cell : (cell == 14 ? 4 : 3);
            const int32_t t = ParticleType_Create();
            ParticleType_Shape(t, shape);
            ParticleType_Size(t, 0.45f, 0.45f, 0, 0);
            ParticleType_Life(t, 1000, 1000);
            const float degrees = cell == 14 ? 30.0f : (cell == 15 ? 45.0f : 0.0f);
            ParticleType_Orientation(t, degrees, degrees, 0, 0, false);
            ParticleSystem_Particles_Create_Color(system, float(16 + 32 * (cell % 4)), float(16 + 32 * (cell / 4)), t,
                                                  tints[cell % 4], 1);
        }
        const std::vector<uint32_t> frame = DrawRoomFrame();
        EXPECT_GT(LitPixels(frame), 16 * 20) << "the shapes are drawn";
        solvane::test::CompareWithGolden(frame, kSide, kSide, solvane::test::GoldenPath("physics", "shapes.png"),
                                         kParticleBounds);
        INITIALIZE_Particle_Main();
    });
}
