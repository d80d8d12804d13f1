// A packed game's instance drawing itself and its sprite from its draw
// event: draw_self with the instance's frame, scale, blend and alpha, a
// negative sub-image naming the instance's frame, and a frame tiled over the
// room, read back on the headless device.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "gfx/GraphicsDevice.h"
#include "gfx/VertexBatch.h"
#include "harness/GameHarness.h"
#include "object/EventDispatch.h"
#include "object/RoomLink.h"

namespace {

constexpr uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) { return a << 24 | b << 16 | g << 8 | r; }

// Four 4 x 4 frames side by side, every texel its own colour.
uint32_t Texel(int frame, int x, int y)
{
    return Rgba(30 + 50 * uint32_t(frame), 30 + 60 * uint32_t(x), 30 + 60 * uint32_t(y));
}

std::string PageHex()
{
    std::string hex;
    char buf[16];
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 16; ++x) {
            const uint32_t p = Texel(x / 4, x % 4, y);
            std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X", p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF, p >> 24);
            hex += buf;
        }
    return hex;
}

// The room is 64 x 48. The draw event tiles frame 1 over the room through
// (1, 2), then draws the instance (frame 2, scale 2, at (20, 12)
// with origin (1, 1)), then its frame once more with sub-image -1 at (50, 40).
std::string Game()
{
    return R"(
header { version 17; room_order 0 }
texture_pages { page 0 0 0 4 4 label f0; page 0 4 0 4 4 label f1; page 0 8 0 4 4 label f2; page 0 12 0 4 4 label f3 }
textures { texture { raw 16 4 )" +
           PageHex() + R"( } }
sprites { sprite "spr" { size 4 4; origin 1 1; frame f0 f1 f2 f3 } }
code { entry "draw" { asm {
  push.d 2; conv.d.v; push.d 1; conv.d.v; push.d 1; conv.d.v; push.d 0; conv.d.v; call draw_sprite_tiled, 4; popnull.v
  call draw_self, 0; popnull.v
  push.d 40; conv.d.v; push.d 50; conv.d.v; push.d -1; conv.d.v; push.d 0; conv.d.v; call draw_sprite, 4; popnull.v
  exit
} } }
objects { object "obj" { sprite 0; event draw 0 "draw" } }
rooms { room "rm" { size 64 48
  instance { at 20 12; object 0; id 100001; scale 2 2; image_speed 0; image_index 2; colour 0xFFFFFFFF }
  creation_order 100001
  layer "Instances" { id 1; depth 0; instances 100001 }
} }
)";
}

uint32_t Pixel(int x, int y)
{
    uint8_t p[4] = {};
    EXPECT_TRUE(Graphics::ReadPixels(x, y, 1, 1, p));
    return Rgba(p[0], p[1], p[2], p[3]);
}

TEST(SpriteDrawGame, DrawEventDrawsTheInstanceItsFrameAndTheTiledRoom)
{
    struct Probe {
        int x, y;
        uint32_t colour;
        const char* what;
    };
    const std::vector<Probe> probes = {
        {18, 10, Texel(2, 0, 0), "draw_self: the origin's texel scaled about (20, 12)"},
        {25, 17, Texel(2, 3, 3), "draw_self: the far corner"},
        {20, 12, Texel(2, 1, 1), "draw_self: the origin"},
        {49, 39, Texel(2, 0, 0), "draw_sprite -1: the instance's frame"},
        {52, 42, Texel(2, 3, 3), "draw_sprite -1: unscaled"},
        // Tiled page entries repeat from (x, y) itself: their origin is not
        // applied.
        {1, 2, Texel(1, 0, 0), "tiled: the copy at (1, 2)"},
        {0, 1, Texel(1, 3, 3), "tiled: the copy left of and above it"},
        {63, 47, Texel(1, 2, 1), "tiled: the room's last pixel"},
        {40, 20, Texel(1, 3, 2), "tiled: the middle of the room"},
    };
    std::vector<std::string> failures;
    bool drawn = false;
    solvane::harness::RunOptions options;
    options.frames = 4;
    options.afterTick = [&](int64_t) {
        // The room starts a tick or two after the runner does.
        if (drawn || !Graphics::Initialised() || !RoomLink_HasRoom()) return;
        drawn = true;
        // The room one to one in the screen's top-left corner.
        GR_D3D_Set_View_Port(0, 0, 64, 48);
        GR_D3D_Set_View_Area(0, 0, 64, 48, 0);
        Graphics::Clear(Rgba(0, 0, 0), 1.0f, 0, 7);
        Perform_Event_All(8, 0);
        Graphics::Flush();
        for (const Probe& p : probes) {
            const uint32_t got = Pixel(p.x, p.y);
            if (got != p.colour) {
                char buf[160];
                std::snprintf(buf, sizeof buf, "%s at (%d, %d): %08x, expected %08x", p.what, p.x, p.y, got, p.colour);
                failures.emplace_back(buf);
            }
        }
    };
    const auto run = solvane::harness::RunDescription(Game(), options);
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    ASSERT_TRUE(drawn) << "no EGL device\n" << run.log;
    for (const std::string& f : failures) ADD_FAILURE() << f;
    EXPECT_FALSE(run.Contains("ERROR")) << run.log;
}

} // namespace
