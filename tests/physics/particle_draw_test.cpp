// Particles drawn on the software GL inside a running game: built-in
// shapes read at interior pixels against the shapes' geometry, blending,
// draw order, the room's layer element with local and global space, and
// the built-in effects' shared systems.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <iterator>
#include <utility>
#include <vector>

#include "core/FrameState.h"
#include "core/RunGlobals.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/GraphicsMatrices.h"
#include "gfx/RenderStates.h"
#include "gfx/VertexBatch.h"
#include "harness/GameHarness.h"
#include "physics/particles/ParticleModule.h"
#include "room/Layer.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "room/RoomDraw.h"

namespace {

const char* const kGame = R"(
header { version 17; speed 60; room_order 0 1 }
rooms {
  room "first" { size 128 96; speed 60 }
  room "second" { size 128 96; speed 60 }
}
)";

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

std::ostream& operator<<(std::ostream& out, const Rgb& c) { return out << "(" << c.r << ", " << c.g << ", " << c.b << ")"; }

Rgb Pixel(int x, int y)
{
    uint8_t p[4] = {};
    EXPECT_TRUE(Graphics::ReadPixels(x, y, 1, 1, p));
    return {p[0], p[1], p[2]};
}

void BeginDraw()
{
    const int w = Graphics_DisplayWidth(), h = Graphics_DisplayHeight();
    GR_D3D_Set_View_Port(0, 0, w, h);
    GR_D3D_Set_View_Area(0, 0, float(w), float(h), 0);
    Graphics::Clear(0xFF000000u, 1.0f, 0, 7);
}

// A still type of that shape and size, living long.
int32_t ShapeType(int shape, float size, bool additive = false)
{
    const int32_t t = ParticleType_Create();
    ParticleType_Shape(t, shape);
    ParticleType_Size(t, size, size, 0, 0);
    ParticleType_Life(t, 1000, 1000);
    ParticleType_Blend(t, additive);
    return t;
}

// Runs the game for `frames` frames and calls `check` once, after the
// first frame, with the graphics up.
void WithGame(const std::function<void()>& check, int frames = 1, bool* ran = nullptr)
{
    bool done = false;
    solvane::harness::RunOptions options;
    options.frames = frames;
    options.afterTick = [&](int64_t) {
        if (done || !Graphics::Initialised() || !g_RunningRoom) return;
        done = true;
        check();
    };
    const auto run = solvane::harness::RunDescription(kGame, options);
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_TRUE(done) << "no EGL device or no room\n" << run.log;
    if (ran) *ran = done;
}

} // namespace

// Shapes drawn at scale 0.5 (32 pixels across) about their centres: each
// pixel checked is well inside or well outside the shape's outline.
TEST(ParticleDraw, BuiltInShapesAtInteriorPixels)
{
    WithGame([] {
        const struct {
            const char* what;
            int shape;
            std::vector<std::pair<int, int>> inside, outside;   // offsets from the centre
        } shapes[] = {
            {"disk", 1, {{0, 0}, {10, 0}, {0, -10}, {7, 7}}, {{14, 14}, {-14, 13}}},
            {"square", 2, {{0, 0}, {14, 14}, {-14, -14}, {14, -14}}, {{18, 0}, {0, 18}}},
            {"star", 4, {{0, 0}, {0, -12}, {3, -3}}, {{-14, -14}, {14, -14}, {0, 12}}},
            {"line", 3, {{-12, 0}, {0, 0}, {12, 0}}, {{0, -4}, {0, 4}}},
            {"pixel", 0, {{0, 0}}, {{0, -4}, {4, 0}}},
        };
        for (const auto& s : shapes) {
            SCOPED_TRACE(s.what);
            INITIALIZE_Particle_Main();
            const int32_t system = ParticleSystem_Create(-1, true, -1);
            ParticleSystem_Particles_Create_Color(system, 40, 40, ShapeType(s.shape, 0.5f), 0x00FF00, 1);
            BeginDraw();
            ParticleSystem_Draw(ParticleSystem_Get(system), 0xFFFFFF, 1);
            Graphics::Flush();
            for (auto [dx, dy] : s.inside) EXPECT_EQ(Pixel(40 + dx, 40 + dy), (Rgb{0, 255, 0})) << dx << ", " << dy;
            for (auto [dx, dy] : s.outside) EXPECT_EQ(Pixel(40 + dx, 40 + dy), (Rgb{0, 0, 0})) << dx << ", " << dy;
        }
        INITIALIZE_Particle_Main();
    });
}

// Additive particles add up where they overlap; normal ones cover; the
// caller's blend states are back afterwards; with old-to-new off the
// first-born particle ends on top.
TEST(ParticleDraw, BlendingAndDrawOrder)
{
    WithGame([] {
        INITIALIZE_Particle_Main();
        const int32_t system = ParticleSystem_Create(-1, true, -1);
        const int32_t add = ShapeType(2, 0.25f, true), cover = ShapeType(2, 0.25f);
        // Two additive halves of blue at (20, 20); a normal red over an
        // additive blue at (60, 20); then additive again, last.
        ParticleSystem_Particles_Create_Color(system, 20, 20, add, 0x800000, 2);
        ParticleSystem_Particles_Create_Color(system, 60, 20, add, 0x800000, 1);
        ParticleSystem_Particles_Create_Color(system, 60, 20, cover, 0x0000FF, 1);
        ParticleSystem_Particles_Create_Color(system, 100, 20, add, 0x008000, 1);
        BeginDraw();
        GR_D3D_Set_Blend(0);
        const int states[4] = {6, 7, 34, 35};
        uint32_t before[4], after[4];
        for (int i = 0; i < 4; ++i) before[i] = g_States.GetRenderState(states[i]);
        ParticleSystem_Draw(ParticleSystem_Get(system), 0xFFFFFF, 1);
        for (int i = 0; i < 4; ++i) after[i] = g_States.GetRenderState(states[i]);
        Graphics::Flush();
        for (int i = 0; i < 4; ++i) EXPECT_EQ(after[i], before[i]) << "state " << states[i];
        const Rgb twice = Pixel(20, 20);
        EXPECT_GE(twice.b, 254) << twice;
        EXPECT_EQ(Pixel(60, 20), (Rgb{255, 0, 0})) << "the normal particle covers";
        const Rgb green = Pixel(100, 20);
        EXPECT_NEAR(green.g, 128, 2) << green;

        // Draw order: red born first, green second, at one place.
        ParticleSystem_Particles_Clear(system);
        ParticleSystem_Particles_Create_Color(system, 30, 60, cover, 0x0000FF, 1);
        ParticleSystem_Particles_Create_Color(system, 30, 60, cover, 0x00FF00, 1);
        for (bool oldToNew : {true, false}) {
            ParticleSystem_DrawOrder(system, oldToNew);
            BeginDraw();
            ParticleSystem_Draw(ParticleSystem_Get(system), 0xFFFFFF, 1);
            Graphics::Flush();
            EXPECT_EQ(Pixel(30, 60), oldToNew ? (Rgb{0, 255, 0}) : (Rgb{255, 0, 0})) << "old to new " << oldToNew;
        }
        INITIALIZE_Particle_Main();
    });
}

// A square 16 pixels across is drawn wherever a part of it reaches the
// target, however little (its centre a pixel or 7 beyond any edge, or on a
// corner), also under a turned and scaled transform; squares a few pixels
// or more beyond an edge make no vertices at all.
int g_ParticleDrawVertices = 0;

TEST(ParticleDraw, QuadsReachingTheTargetAreDrawnThoseBeyondItAreNot)
{
    WithGame([] {
        INITIALIZE_Particle_Main();
        const int w = Graphics_DisplayWidth(), h = Graphics_DisplayHeight();
        const int32_t system = ParticleSystem_Create(-1, true, -1);
        const int32_t type = ShapeType(2, 0.25f);
        const struct {
            float x, y;
            int px, py;   // a target pixel the square covers
        } reaching[] = {
            {-7, 40, 0, 40}, {float(w + 7), 40, w - 1, 40}, {40, -7, 40, 0}, {40, float(h + 7), 40, h - 1},
            {-7, -7, 0, 0}, {float(w + 7), float(h + 7), w - 1, h - 1}, {-1, 60, 0, 60}, {60, float(h), 60, h - 1},
        };
        for (const auto& r : reaching) ParticleSystem_Particles_Create_Color(system, r.x, r.y, type, 0x00FF00, 1);
        for (float far : {-20.0f, -60.0f})
            for (const auto& [x, y] : std::vector<std::pair<float, float>>{
                     {far, 20}, {float(w) - far, 20}, {20, far}, {20, float(h) - far}, {far, far}})
                ParticleSystem_Particles_Create_Color(system, x, y, type, 0x0000FF, 1);
        g_ParticleDrawVertices = 0;
        Graphics_SetDrawHook([](int, int count) { g_ParticleDrawVertices += count; });
        BeginDraw();
        ParticleSystem_Draw(ParticleSystem_Get(system), 0xFFFFFF, 1);
        Graphics::Flush();
        Graphics_SetDrawHook(nullptr);
        for (const auto& r : reaching) EXPECT_EQ(Pixel(r.px, r.py), (Rgb{0, 255, 0})) << r.x << ", " << r.y;
        EXPECT_EQ(g_ParticleDrawVertices, 6 * int(std::size(reaching))) << "only the squares reaching the target";

        // The target seen halved and turned by 90 degrees about its centre
        // (c): a room point c + (-d, 0) lands on c + (0, d / 2). With d = 80
        // a square wholly left of the room shows near the bottom middle.
        ParticleSystem_Particles_Clear(system);
        const float cx = float(w) / 2, cy = float(h) / 2, d = 80;
        ParticleSystem_Particles_Create_Color(system, cx - d, cy, type, 0x00FF00, 1);
        ParticleSystem_Particles_Create_Color(system, float(w) * 3, float(h) * 3, type, 0x0000FF, 1);
        qxMatrix turn, move, back, scale, t1, t2, t3;
        qxMatrix::Identity(&move);
        move.m[12] = -cx, move.m[13] = -cy;
        qxMatrix::Identity(&scale);
        scale.m[0] = scale.m[5] = 0.5f;
        qxMatrix::SetZRotation(&turn, 90);
        qxMatrix::Identity(&back);
        back.m[12] = cx, back.m[13] = cy;
        qxMatrix::Multiply(&t1, &move, &scale);
        qxMatrix::Multiply(&t2, &t1, &turn);
        qxMatrix::Multiply(&t3, &t2, &back);
        BeginDraw();
        Graphics::SetMatrix(MATRIX_WORLD, t3.m);
        g_ParticleDrawVertices = 0;
        Graphics_SetDrawHook([](int, int count) { g_ParticleDrawVertices += count; });
        ParticleSystem_Draw(ParticleSystem_Get(system), 0xFFFFFF, 1);
        Graphics::Flush();
        Graphics_SetDrawHook(nullptr);
        qxMatrix identity;
        qxMatrix::Identity(&identity);
        Graphics::SetMatrix(MATRIX_WORLD, identity.m);
        EXPECT_EQ(Pixel(int(cx), int(cy + d / 2)), (Rgb{0, 255, 0})) << "drawn where the turned view shows it";
        EXPECT_EQ(g_ParticleDrawVertices, 6) << "the square far outside is left out";
        INITIALIZE_Particle_Main();
    });
}

// A system's element on a layer of the running room: drawn by the room's
// layer pass under the system transform; moving a local-space system moves
// its particles, a global-space system's particles stay; a depth change
// moves the element once the stage ends.
TEST(ParticleDraw, TheRoomDrawsTheSystemOnItsLayer)
{
    WithGame([] {
        INITIALIZE_Particle_Main();
        const int32_t type = ShapeType(2, 0.125f);   // 8 x 8
        const int32_t local = ParticleSystem_Create(-1, false, -1), global = ParticleSystem_Create(-1, false, -1);
        ParticleSystem_GlobalSpace(global, true);
        ParticleSystem_Particles_Create_Color(local, 20, 20, type, 0x0000FF, 1);
        ParticleSystem_Particles_Create_Color(global, 20, 60, type, 0x00FF00, 1);
        EXPECT_GE(ParticleSystem_GetLayer(local), 0) << "the element stands on a layer";
        for (int32_t s : {local, global}) {
            ParticleSystem_Position(s, 40, 0);
            ParticleSystem_Update(s);
        }
        const float everything[4] = {0, 0, 128, 96};
        BeginDraw();
        DrawRoomLayers(everything, -1);
        Graphics::Flush();
        EXPECT_EQ(Pixel(60, 20), (Rgb{255, 0, 0})) << "local space: moved with the system";
        EXPECT_EQ(Pixel(20, 20), (Rgb{0, 0, 0}));
        EXPECT_EQ(Pixel(20, 60), (Rgb{0, 255, 0})) << "global space: stays";

        ParticleSystem_AutomaticDraw(local, false);
        BeginDraw();
        DrawRoomLayers(everything, -1);
        Graphics::Flush();
        EXPECT_EQ(Pixel(60, 20), (Rgb{0, 0, 0})) << "automatic drawing off";

        const int32_t layerBefore = ParticleSystem_GetLayer(local);
        ParticleSystem_Depth(local, 300);
        ParticleSystem_Depth(local, 400);
        EXPECT_EQ(ParticleSystem_GetLayer(local), layerBefore) << "moved only after the stage";
        ParticleSystem_ApplyDepthChanges();
        CLayer* layer = CLayerManager::GetLayerFromID(g_RunningRoom, ParticleSystem_GetLayer(local));
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->m_depth, 400);
        ParticleSystem_Clear(local, true);
        layer = CLayerManager::GetLayerFromID(g_RunningRoom, ParticleSystem_GetLayer(local));
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->m_depth, 0) << "cleared, the system is back at depth 0";
        INITIALIZE_Particle_Main();
    });
}

// Across a room change: a room-owned system goes; a persistent one on an
// authored layer lands on the next room's layer of that name (made at its
// depth when the room has none); the effects' shared systems live on with
// their particles cleared.
TEST(ParticleDraw, SystemsAcrossARoomChange)
{
    const std::string game = R"(
header { version 17; speed 60; room_order 0 1 }
rooms {
  room "first" { size 128 96; speed 60
    layer "Sky" { id 1; depth 100 }
    layer "Ground" { id 2; depth 200 } }
  room "second" { size 128 96; speed 60
    layer "Ground" { id 3; depth 50 } }
}
)";
    int32_t owned = -1, onSky = -1, onGround = -1;
    bool checked = false, started = false;
    solvane::harness::RunOptions options;
    options.frames = 4;
    options.afterTick = [&](int64_t) {
        if (!g_RunningRoom) return;
        if (!started) {
            started = true;
            const int32_t type = ShapeType(2, 0.1f);
            owned = ParticleSystem_Create(1, false, -1);
            onSky = ParticleSystem_Create(1, true, -1);
            onGround = ParticleSystem_Create(2, true, -1);
            EXPECT_EQ(ParticleSystem_Get(onGround)->depth, 200.0f);
            Effect_Create(Effect_BelowSystem(), 1, 10, 10, 1, 0xFF);
            ParticleSystem_Particles_Create(onSky, 0, 0, type, 3);
            g_PendingRoom = 1;
        } else if (!checked && g_CurrentRoomIndex == 1) {
            checked = true;
            EXPECT_FALSE(ParticleSystem_Exists(owned));
            ASSERT_TRUE(ParticleSystem_Exists(onSky));
            ASSERT_TRUE(ParticleSystem_Exists(onGround));
            const CLayer* sky = CLayerManager::GetLayerFromID(g_RunningRoom, ParticleSystem_GetLayer(onSky));
            const CLayer* ground = CLayerManager::GetLayerFromID(g_RunningRoom, ParticleSystem_GetLayer(onGround));
            ASSERT_NE(sky, nullptr);
            ASSERT_NE(ground, nullptr);
            EXPECT_STREQ(sky->m_name, "Sky");
            EXPECT_EQ(sky->m_depth, 100) << "made at the system's depth";
            EXPECT_EQ(ground->m_id, 3) << "the room's own layer of that name";
            EXPECT_EQ(ParticleSystem_Particles_Count(onSky), 3);
            EXPECT_TRUE(ParticleSystem_Exists(Effect_BelowSystem()));
            EXPECT_EQ(ParticleSystem_Particles_Count(Effect_BelowSystem()), 0);
            EXPECT_GE(ParticleSystem_GetLayer(Effect_BelowSystem()), 0);
        }
    };
    const auto run = solvane::harness::RunDescription(game, options);
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_TRUE(checked) << run.log;
}

// Rain and snow cover the running room's width and a fifth more, starting
// above its top edge; without a room they make nothing.
TEST(ParticleDraw, RainAndSnowSpanTheRoom)
{
    INITIALIZE_Particle_Main();
    Eff_Check_Systems();
    Effect_Create(Effect_BelowSystem(), 10, 0, 0, 2, 0xFF);
    EXPECT_EQ(ParticleSystem_Particles_Count(Effect_BelowSystem()), 0) << "no room";
    WithGame([] {
        INITIALIZE_Particle_Main();
        Eff_Check_Systems();
        const struct {
            int kind, count;
            float left;
        } cases[] = {{10, 9, 0}, {11, 7, -60}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.kind);
            Effect_Clear();
            Effect_Create(Effect_BelowSystem(), c.kind, 500, 500, 2, 0xFF);
            const RParticleSystem* s = ParticleSystem_Get(Effect_BelowSystem());
            ASSERT_EQ(s->emitterCount, 1);
            ASSERT_EQ(s->emitters[0]->count, c.count);
            for (int32_t i = 0; i < c.count; ++i) {
                const RParticle& p = s->emitters[0]->particles[i];
                EXPECT_GE(p.x, c.left);
                EXPECT_LT(p.x, c.left + 1.2f * 128);
                EXPECT_GE(p.y, -30.0f);
                EXPECT_LT(p.y, -10.0f);
                EXPECT_EQ(p.life, c.kind == 10 ? 19 : 48) << "a fifth or a half of the room's height";
            }
        }
        INITIALIZE_Particle_Main();
    });
}
