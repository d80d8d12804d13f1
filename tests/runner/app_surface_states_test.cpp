// Copying the application surface to the screen switches blending (and the
// other states it needs off) off for the copy only: a half-transparent
// sprite drawn in a later frame still lets the background show through.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/MemoryManager.h"
#include "core/RunGlobals.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/Surface.h"
#include "harness/GameHarness.h"
#include "object/RoomLink.h"

namespace {

constexpr uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) { return a << 24 | b << 16 | g << 8 | r; }

// Frame "bg": solid blue. Frame "spr": its left half red with alpha 0, its
// right half green.
std::string PageHex()
{
    std::string hex;
    char buf[16];
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            const uint32_t p = x < 4 ? Rgba(0, 0, 255) : x < 6 ? Rgba(255, 0, 0, 0) : Rgba(0, 255, 0);
            std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X", p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF, p >> 24);
            hex += buf;
        }
    return hex;
}

std::string Game()
{
    return R"(
header { version 17; room_order 0 }
texture_pages { page 0 0 0 4 4 label bg; page 0 4 0 4 4 label spr }
textures { texture { raw 8 4 )" +
           PageHex() + R"( } }
sprites { sprite "bg" { size 4 4; frame bg }; sprite "spr" { size 4 4; frame spr } }
objects { object "half" { sprite 1 } }
rooms { room "rm" { size 16 16
  instance { at 4 4; object 0; id 100001; colour 0xFFFFFFFF }
  creation_order 100001
  layer "Bg" { id 1; depth 300; background { sprite 0; tiled on on; colour 0xFFFFFFFF } }
  layer "Instances" { id 2; depth 100; instances 100001 }
} }
)";
}

TEST(AppSurfaceStates, BlendingOutlivesTheCopyToTheScreen)
{
    int drawn = 0;
    uint32_t clear = 0, solid = 0;
    solvane::harness::RunOptions options;
    options.frames = 6;
    options.afterTick = [&](int64_t) {
        if (!Graphics::Initialised() || !RoomLink_HasRoom() || !GR_Surface_Exists(g_Run.applicationSurface)) return;
        // The first frame drew before any copy; the third has two behind it.
        if (++drawn != 3) return;
        uint8_t* pixels = GR_Surface_Screenshot_Part(g_Run.applicationSurface, 0, 0, 16, 16);
        ASSERT_NE(pixels, nullptr);
        auto at = [&](int x, int y) {
            const uint8_t* p = pixels + 4 * (y * 16 + x);
            return Rgba(p[0], p[1], p[2], p[3]);
        };
        clear = at(4, 5);
        solid = at(7, 5);
        MemoryManager::Free(pixels);
    };
    const auto run = solvane::harness::RunDescription(Game(), options);
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    ASSERT_GE(drawn, 3) << "no EGL device or no application surface\n" << run.log;
    EXPECT_EQ(clear, Rgba(0, 0, 255)) << std::hex << "the sprite's transparent half: " << clear;
    EXPECT_EQ(solid, Rgba(0, 255, 0)) << std::hex << "the sprite's solid half: " << solid;
}

} // namespace
