// A particle-system asset placed on a room layer: the room start makes its
// system under the element's stored id, the room's layer pass draws it at
// the element's place, and the particle-system element functions find,
// change and read the element and the system and asset behind it.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/RunGlobals.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/GraphicsMatrices.h"
#include "gfx/VertexBatch.h"
#include "harness/GameHarness.h"
#include "physics/particles/ParticleModule.h"
#include "room/Layer.h"
#include "room/LayerElements.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "room/RoomDraw.h"
#include "support/BuiltinCaller.h"

namespace {

using testsupport::BuiltinCaller;
using testsupport::Num;
using testsupport::Shown;
using testsupport::Str;

// The description below spells the same number out in the text of element "pe", so the two must
// change together. Element "twin" carries -1 there instead of an id.
constexpr int32_t kStoredId = 8388609;   // an explicit id, as room data stores them

// One green 16 x 16 square (built-in shape 2 at size 0.25) burst at the
// system's origin when the system is made; the element stands at (40, 30).
// On the same layer a sprite element comes first under the name "twin",
// then a particle-system element of that name.
const char* const kGame = R"(
header { version 17; room_order 0 }
sprites { sprite "spr" { size 4 4 } }
rooms {
  room "main" {
    size 128 96
    layer "Fx" { id 5; depth 100
      sprite { name "twin"; sprite 0 }
      particles { name "pe"; system 8388609; asset 0; at 40 30; scale 1 1; colour 0xFFFFFFFF }
      particles { name "twin"; system -1; asset 3 }
    }
  }
}
particle_emitters {
  emitter "dot" {
    mode burst; number 1; region 0 0 0 0; delay 0 0 frames
    particle_shape 2; size 0.25 0.25 0.25 0.25; life 1000 1000
    colours 0xFF00FF00 0xFF00FF00 0xFF00FF00
  }
}
particle_systems { system "ps" { origin 0 0; emitters 0 } }
)";

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
// gtest prints a failed comparison through this operator, so a wrong pixel shows as (r, g, b) and
// not as raw bytes.
std::ostream& operator<<(std::ostream& out, const Rgb& c) { return out << "(" << c.r << ", " << c.g << ", " << c.b << ")"; }

// Alpha is read but dropped. A failed read is reported without stopping the test and gives (0, 0,
// 0), since the buffer starts zeroed.
Rgb PixelAt(int x, int y)
{
    uint8_t p[4] = {};
    // An ASSERT would not compile here, because it returns without a value and this function has
    // to return one.
    EXPECT_TRUE(Graphics::ReadPixels(x, y, 1, 1, p));
    return {p[0], p[1], p[2]};
}

// A result as kind and text; a reference as its type and index.
std::string ShownResult(const RValue& v)
{
    if (v.Kind() != VALUE_REF) return Shown(v);
    char text[64];
    // The high 32 bits hold the type and the low 32 the index. 0x0400000400800001 prints as "ref
    // 4000004 8388609", and a low half of 0xFFFFFFFF as -1 through the signed cast.
    std::snprintf(text, sizeof text, "ref %X %d", unsigned(uint64_t(v.v64) >> 32), int32_t(uint32_t(uint64_t(v.v64))));
    return text;
}

// View port and view area get the same origin and size, so one room unit is one pixel and the
// tests can pass room coordinates straight to PixelAt.
void DrawLayers()
{
    const int w = Graphics_DisplayWidth(), h = Graphics_DisplayHeight();
    GR_D3D_Set_View_Port(0, 0, w, h);
    GR_D3D_Set_View_Area(0, 0, float(w), float(h), 0);
    // Opaque black is what the tests expect wherever the square does not reach.
    Graphics::Clear(0xFF000000u, 1.0f, 0, 7);
    const float everything[4] = {0, 0, 128, 96};
    DrawRoomLayers(everything, -1);
    // PixelAt reads back straight after this, so batched vertices have to be submitted first.
    Graphics::Flush();
}

// Runs the game for one frame and calls the check from inside the tick hook, while the room, its
// layers and the graphics device still exist. An ASSERT that fails in the check leaves only the
// check; the run then ends as usual.
void InRoom(const std::function<void()>& check)
{
    bool done = false;
    solvane::harness::RunOptions options;
    options.frames = 1;
    options.afterTick = [&](int64_t) {
        // Ticks before the room and the device are ready are passed over, and the check runs once
        // at most.
        if (done || !g_RunningRoom || !Graphics::Initialised()) return;
        done = true;
        check();
    };
    const auto run = solvane::harness::RunDescription(kGame, options);
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    // Without this, a run that never reached a ready room would pass with nothing checked.
    EXPECT_TRUE(done) << run.log;
}

TEST(ParticleRoomElement, TheRoomStartMakesTheSystemAndDrawsIt)
{
    InRoom([] {
        const RParticleSystem* s = ParticleSystem_Get(kStoredId);
        // The lines below read through the pointer, so a missing system has to end the check here.
        ASSERT_NE(s, nullptr) << "made under the element's stored id";
        EXPECT_EQ(s->assetIndex, 0);
        EXPECT_TRUE(s->roomOwned);
        ASSERT_EQ(s->emitterCount, 1);
        EXPECT_EQ(ParticleSystem_Particles_Count(kStoredId), 1) << "burst at once";
        EXPECT_EQ(ParticleSystem_GetLayer(kStoredId), 5);
        DrawLayers();
        // The square covers 32..48 x 22..38 about the element's place.
        for (auto [x, y] : {std::pair{40, 30}, {34, 24}, {46, 36}, {46, 24}})
            EXPECT_EQ(PixelAt(x, y), (Rgb{0, 255, 0})) << x << ", " << y;
        // The first three points lie 4 pixels beyond the right, bottom and left edges, so a square
        // too large or out of place shows up. Only the first pair names its type; the loop deduces
        // the others from it.
        for (auto [x, y] : {std::pair{52, 30}, {40, 42}, {28, 30}, {10, 10}})
            EXPECT_EQ(PixelAt(x, y), (Rgb{0, 0, 0})) << x << ", " << y;
    });
}

TEST(ParticleRoomElement, ElementFunctions)
{
    InRoom([] {
        BuiltinCaller c;
        // The layer is "Fx" and the element "pe": the lookup has to ignore case in both names.
        const double pe = c.CallNumber("layer_particle_get_id", {Str("fx"), Str("PE")});
        ASSERT_GE(pe, 0);
        struct Row {
            const char* name;
            std::vector<RValue> args;
            std::string shown;
            std::string error;
        };
        const auto count = [](const char* name) { return std::string(name) + "() - wrong number of arguments"; };
        // Order matters, as each getter reads what the setter above it stored. Setters give -1
        // even on success, so only the getter proves the change. "twin" gives -1 because the
        // sprite of that name comes first and the search does not go on to the particle element.
        // Blend -1 reads back as unsigned 32 bits, 4294967295, and alpha 3 is not clamped to 1.
        const std::vector<Row> rows = {
            {"layer_particle_get_id", {Num(5), Str("twin")}, "number -1", ""},
            {"layer_particle_get_id", {Str("Fx"), Str("none")}, "number -1", ""},
            {"layer_particle_get_id", {Str("nowhere"), Str("pe")}, "number -1", ""},
            {"layer_particle_get_id", {Str("Fx")}, "number -1", count("layer_particle_get_id")},
            {"layer_particle_get_instance", {Num(pe)}, "ref 4000004 " + std::to_string(kStoredId), ""},
            {"layer_particle_get_system", {Num(pe)}, "ref 100000B 0", ""},
            {"layer_particle_get_instance", {Num(9999)}, "ref 4000004 -1", ""},
            {"layer_particle_get_system", {Num(9999)}, "ref 100000B -1", ""},
            {"layer_particle_xscale", {Num(pe), Num(2)}, "number -1", ""},
            {"layer_particle_get_xscale", {Num(pe)}, "number 2", ""},
            {"layer_particle_yscale", {Num(pe), Num(-3)}, "number -1", ""},
            {"layer_particle_get_yscale", {Num(pe)}, "number -3", ""},
            {"layer_particle_angle", {Num(pe), Num(45)}, "number -1", ""},
            {"layer_particle_get_angle", {Num(pe)}, "number 45", ""},
            {"layer_particle_blend", {Num(pe), Num(-1)}, "number -1", ""},
            {"layer_particle_get_blend", {Num(pe)}, "number 4294967295", ""},
            {"layer_particle_alpha", {Num(pe), Num(3)}, "number -1", ""},
            {"layer_particle_get_alpha", {Num(pe)}, "number 3", ""},
            {"layer_particle_x", {Num(pe), Num(12)}, "number -1", ""},
            {"layer_particle_get_x", {Num(pe)}, "number 12", ""},
            {"layer_particle_y", {Num(pe), Num(-7)}, "number -1", ""},
            {"layer_particle_get_y", {Num(pe)}, "number -7", ""},
            {"layer_particle_get_x", {Num(9999)}, "number -1", ""},
            {"layer_particle_get_alpha", {Num(9999)}, "number -1", ""},
            {"layer_particle_x", {Num(pe)}, "number -1", count("layer_particle_x")},
            {"layer_particle_get_y", {Num(pe), Num(1)}, "number -1", count("layer_particle_get_y")},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            RValue r = c.Call(row.name, row.args);
            EXPECT_EQ(ShownResult(r), row.shown);
            RELEASE_RValue(&r);
            // Rows that expect no error follow rows that raise one, so the caller must not carry
            // errors from one call to the next.
            const std::vector<std::string> errors = c.Errors();
            if (row.error.empty()) {
                // The message is evaluated only on failure, so errors[0] is never read from an
                // empty list.
                EXPECT_TRUE(errors.empty()) << errors[0];
            } else {
                ASSERT_EQ(errors.size(), 1u);
                EXPECT_EQ(errors[0], row.error);
            }
        }
        // A sprite element's id is no particle-system element: nothing changes.
        CLayer* fx = CLayerManager::GetLayerFromID(g_RunningRoom, 5);
        ASSERT_NE(fx, nullptr);
        // The sprite is found by type, which keeps the test independent of the order of the
        // layer's list.
        CLayerElementBase* sprite = fx->m_elements.m_pFirst;
        while (sprite && sprite->m_type != kElementSprite) sprite = sprite->m_next;
        ASSERT_NE(sprite, nullptr);
        const float before = static_cast<CLayerSpriteElement*>(sprite)->m_x;
        // A successful call returns -1 as well, so the comparison of m_x below is the real test.
        EXPECT_EQ(c.CallNumber("layer_particle_x", {Num(sprite->m_id), Num(99)}), -1);
        EXPECT_EQ(static_cast<CLayerSpriteElement*>(sprite)->m_x, before);
        // The system gone: the element keeps its id, the asset reads -1.
        ParticleSystem_Destroy(kStoredId);
        // The same call gave asset 0 in the table: the asset is reached through the live system,
        // not read from the element alone.
        RValue gone = c.Call("layer_particle_get_system", {Num(pe)});
        EXPECT_EQ(ShownResult(gone), "ref 100000B -1");
        EXPECT_TRUE(c.Errors().empty());
    });
}

} // namespace
