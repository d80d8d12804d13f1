// One frame on software GL of a room whose creation code made a
// background, a sprite element and a text element through the layer
// element functions: each is drawn where and how the calls placed it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/MemoryManager.h"
#include "core/RunGlobals.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/Surface.h"
#include "harness/GameHarness.h"
#include "object/RoomLink.h"
#include "support/GameScript.h"

namespace {

constexpr uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) { return a << 24 | b << 16 | g << 8 | r; }

constexpr uint32_t kBlue = Rgba(0, 0, 255), kRed = Rgba(255, 0, 0), kYellow = Rgba(255, 255, 0);
// Red at alpha 0.5 over blue; the surface's alpha is blended the same way.
constexpr uint32_t kHalfRed = Rgba(127, 0, 128, 191);

// A 12 x 4 page: a blue, a red and a yellow 4 x 4 square.
std::string PageHex()
{
    std::string hex;
    char buf[16];
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 12; ++x) {
            const uint32_t p = x < 4 ? kBlue : x < 8 ? kRed : kYellow;
            std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X", p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF, p >> 24);
            hex += buf;
        }
    return hex;
}

// The room's creation code: a stretched background of the blue sprite on
// layer "Back"; the red sprite at (20, 4) scaled by 2 and, again at
// (4, 4), at half alpha; the text "H" (one solid yellow glyph) at (4, 20).
std::string CreationCode()
{
    testsupport::Script s;
    s.Num(0).Text("Back").Call("layer_background_create", 2).Store("bg");
    s.Num(1).Var("bg").Call("layer_background_stretch", 2).Drop();
    s.Num(1).Num(4).Num(20).Text("Things").Call("layer_sprite_create", 4).Store("spr");
    s.Num(2).Var("spr").Call("layer_sprite_xscale", 2).Drop();
    s.Num(2).Var("spr").Call("layer_sprite_yscale", 2).Drop();
    s.Num(1).Num(4).Num(4).Text("Things").Call("layer_sprite_create", 4).Store("half");
    s.Num(0.5).Var("half").Call("layer_sprite_alpha", 2).Drop();
    s.Text("H").Num(0).Num(20).Num(4).Text("Things").Call("layer_text_create", 5).Drop();
    return s.Asm();
}

std::string Game()
{
    return R"(
header { version 17; room_order 0 }
texture_pages { page 0 0 0 4 4 label blue; page 0 4 0 4 4 label red; page 0 8 0 4 4 label yellow }
textures { texture { raw 12 4 )" +
           PageHex() + R"( } }
sprites {
  sprite "blue" { size 4 4; frame blue }
  sprite "red" { size 4 4; frame red }
}
fonts { font "f" { size 4; page yellow; glyph "H" 0 0 4 4 4 0 0 } }
code { entry "make" { locals 8; asm {
)" + CreationCode() +
           R"(exit
} } }
rooms { room "rm" { size 32 32; creation_code "make"
  layer "Things" { id 1; depth 100; assets }
  layer "Back" { id 2; depth 300; assets }
} }
)";
}

TEST(LayerElementsFrame, CreatedElementsAreDrawn)
{
    struct Probe {
        int x, y;
        uint32_t colour;
        const char* what;
    };
    const std::vector<Probe> probes = {
        {1, 1, kBlue, "the background stretched over the room"},
        {30, 30, kBlue, "the background at the far corner"},
        {21, 5, kRed, "the sprite's first texel"},
        {27, 11, kRed, "the sprite scaled by 2, last texel"},
        {29, 13, kBlue, "past the scaled sprite"},
        {5, 5, kHalfRed, "the sprite at half alpha"},
        {5, 21, kYellow, "the text's glyph"},
        {7, 23, kYellow, "the text's glyph, last texel"},
        {9, 25, kBlue, "past the glyph"},
    };
    std::vector<std::string> failures;
    bool read = false;
    solvane::harness::RunOptions options;
    options.frames = 3;
    options.afterTick = [&](int64_t) {
        if (read || !Graphics::Initialised() || !RoomLink_HasRoom() || !GR_Surface_Exists(g_Run.applicationSurface))
            return;
        read = true;
        uint8_t* pixels = GR_Surface_Screenshot_Part(g_Run.applicationSurface, 0, 0, 32, 32);
        ASSERT_NE(pixels, nullptr);
        for (const Probe& p : probes) {
            const uint8_t* at = pixels + 4 * (p.y * 32 + p.x);
            const uint32_t got = Rgba(at[0], at[1], at[2], at[3]);
            if (got != p.colour) {
                char buf[160];
                std::snprintf(buf, sizeof buf, "%s at (%d, %d): %08x, expected %08x", p.what, p.x, p.y, got, p.colour);
                failures.emplace_back(buf);
            }
        }
        MemoryManager::Free(pixels);
    };
    const auto run = solvane::harness::RunDescription(Game(), options);
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    ASSERT_TRUE(read) << "no EGL device or no application surface\n" << run.log;
    for (const std::string& f : failures) ADD_FAILURE() << f;
    EXPECT_FALSE(run.Contains("ERROR")) << run.log;
}

} // namespace
