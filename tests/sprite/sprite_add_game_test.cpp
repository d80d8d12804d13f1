// A packed game that adds a sprite from a PNG placed in its bundle, saves
// one frame of it into the save area with sprite_save, adds that file back
// and draws both from its draw event; read back on the headless device.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "gamedata/ImageEncode.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/VertexBatch.h"
#include "harness/GameHarness.h"
#include "object/EventDispatch.h"
#include "object/RoomLink.h"

namespace {

// Red sits in the lowest byte: Rgba(255, 0, 0) is 0xFF0000FF. On a little-endian machine the pixel
// therefore lies in memory as R, G, B, A, the byte order StripPng hands to the encoder.
constexpr uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) { return a << 24 | b << 16 | g << 8 | r; }

// Two 4 x 4 frames side by side: frame 0 red with a green texel at (1, 2),
// frame 1 blue.
uint32_t Texel(int frame, int x, int y)
{
    if (frame == 1) return Rgba(0, 0, 255);
    // The green texel lies off the diagonal, so swapped axes show: (1, 2) is green while (2, 1),
    // which is probed too, is red.
    return x == 1 && y == 2 ? Rgba(0, 255, 0) : Rgba(255, 0, 0);
}

std::string StripPng()
{
    std::vector<uint32_t> pixels;
    // Rows go top to bottom, and strip column x belongs to frame x / 4 at column x % 4: x = 5 is
    // column 1 of frame 1.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) pixels.push_back(Texel(x / 4, x % 4, y));
    const std::vector<uint8_t> png = solvane::gamedata::EncodePng(8, 4, reinterpret_cast<const uint8_t*>(pixels.data()));
    return std::string(png.begin(), png.end());
}

// The trailing separator lets these pieces be joined in front of any instruction; conv.d.v turns
// the double into the variable type the calls take.
std::string Number(double d) { return "push.d " + std::to_string(d) + "; conv.d.v; "; }
std::string Text(const char* s) { return std::string("push.s \"") + s + "\"; conv.s.v; "; }

// Create: spr = sprite_add("strip.png", 2, 0, 0, 0, 0); sprite_save(spr, 0,
// "saved/frame.png"); copy = sprite_add("saved/frame.png", 1, 0, 0, 0, 0).
// Draw: frame 1 of spr at (10, 10), frame 0 of spr at (20, 10), copy at
// (30, 10).
std::string Game()
{
    // Arguments are pushed last first, so the file name goes on the stack right before the call. A
    // call leaves its result there: sprite_add's is stored in self, and popnull drops the one from
    // sprite_save.
    const std::string add = Number(0) + Number(0) + Number(0) + Number(0) + Number(2) + Text("strip.png") +
                            "call sprite_add, 6; pop.v.v self.spr\n" + Text("saved/frame.png") + Number(0) +
                            "push.v self.spr; call sprite_save, 3; popnull.v\n" + Number(0) + Number(0) + Number(0) +
                            Number(0) + Number(1) + Text("saved/frame.png") +
                            "call sprite_add, 6; pop.v.v self.copy\n";
    // Read each line backwards as sprite, frame, x, y: 10, 20, 0, self.spr draws frame 0 at x 20,
    // y 10.
    const std::string draw = Number(10) + Number(10) + Number(1) + "push.v self.spr; call draw_sprite, 4; popnull.v\n" +
                             Number(10) + Number(20) + Number(0) + "push.v self.spr; call draw_sprite, 4; popnull.v\n" +
                             Number(10) + Number(30) + Number(0) + "push.v self.copy; call draw_sprite, 4; popnull.v\n";
    return R"(
header { version 17; room_order 0 }
code {
  entry "create" { asm {
)" + add + R"(exit
} }
  entry "draw" { asm {
)" + draw + R"(exit
} }
}
objects { object "obj" { event create 0 "create"; event draw 0 "draw" } }
rooms { room "rm" { size 64 48
  instance { at 0 0; object 0; id 100001 }
  creation_order 100001
  layer "Instances" { id 1; depth 0; instances 100001 }
} }
)";
}

// A failed read records a failure and returns 0, whose alpha of 0 matches no probe, since every
// expected colour is opaque.
uint32_t Pixel(int x, int y)
{
    uint8_t p[4] = {};
    EXPECT_TRUE(Graphics::ReadPixels(x, y, 1, 1, p));
    return Rgba(p[0], p[1], p[2], p[3]);
}

TEST(SpriteAddGame, BundleAndSaveAreaImagesDraw)
{
    struct Probe {
        int x, y;
        uint32_t colour;
        const char* what;
    };
    // The expected colours come from the function that painted the strip. With an image drawn at x
    // 10, screen column 14 is the first one past its 4 columns, so a frame cut too wide shows
    // there.
    const std::vector<Probe> probes = {
        {11, 11, Texel(1, 1, 1), "frame 1 from the bundle"},
        {13, 13, Texel(1, 3, 3), "frame 1, its far corner"},
        {14, 11, Rgba(0, 0, 0), "frame 1 ends after 4 columns"},
        {22, 11, Texel(0, 2, 1), "frame 0"},
        {21, 12, Texel(0, 1, 2), "frame 0, its green texel"},
        {32, 11, Texel(0, 2, 1), "the copy from the save area"},
        {31, 12, Texel(0, 1, 2), "the copy's green texel"},
        {34, 12, Rgba(0, 0, 0), "the copy is one frame wide"},
    };
    // Mismatches are collected here and raised after the run, because the log printed with them is
    // only at hand once RunDescription has returned.
    std::vector<std::string> failures;
    bool drawn = false;
    solvane::harness::RunOptions options;
    options.frames = 4;
    options.bundleFiles = {{"games/strip.png", StripPng()}};
    options.afterTick = [&](int64_t) {
        // The draw event needs a device to draw on and a room whose instance runs it, so ticks
        // before both exist are passed over. The flag then limits the check to one tick.
        if (drawn || !Graphics::Initialised() || !RoomLink_HasRoom()) return;
        drawn = true;
        GR_D3D_Set_View_Port(0, 0, 64, 48);
        GR_D3D_Set_View_Area(0, 0, 64, 48, 0);
        Graphics::Clear(Rgba(0, 0, 0), 1.0f, 0, 7);
        // Event 8, 0 is the draw event packed above. The flush has to come before the first
        // ReadPixels, so that what was drawn is in the target when it is read.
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
    // This must stop the test: had nothing been drawn, the list of failures would be empty and the
    // loop below would pass.
    ASSERT_TRUE(drawn) << "no EGL device\n" << run.log;
    for (const std::string& f : failures) ADD_FAILURE() << f << "\n" << run.log;
    EXPECT_FALSE(run.Contains("ERROR")) << run.log;
    EXPECT_FALSE(run.Contains("refused")) << run.log;
}

} // namespace
