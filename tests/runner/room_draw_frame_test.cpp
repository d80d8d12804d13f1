// One frame of a packed room drawn by the runner through two views into the
// application surface: a tiled background, a sprite element, text, an
// instance drawing itself by default and one drawing a primitive from its
// draw event. Interior pixels are read back from the application surface.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/MemoryManager.h"
#include "core/RunGlobals.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/ImageDecode.h"
#include "gfx/ImageWrite.h"
#include "gfx/Surface.h"
#include "harness/GameHarness.h"
#include "object/RoomLink.h"

namespace {

constexpr uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) { return a << 24 | b << 16 | g << 8 | r; }

constexpr uint32_t kBlue = Rgba(0, 0, 255), kGreen = Rgba(0, 160, 0), kRed = Rgba(255, 0, 0);
constexpr uint32_t kWhite = Rgba(255, 255, 255), kYellow = Rgba(255, 255, 0);

// Frame "bg": a 4 x 4 tile, its top-left and bottom-right quarters blue,
// the rest green. Frame "spr": solid red. Frame "hero": solid yellow.
uint32_t BackgroundTexel(int x, int y) { return (x < 2) == (y < 2) ? kBlue : kGreen; }

std::string PageHex()
{
    std::string hex;
    char buf[16];
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 12; ++x) {
            const uint32_t p = x < 4 ? BackgroundTexel(x, y) : x < 8 ? kRed : kYellow;
            std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X", p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF, p >> 24);
            hex += buf;
        }
    return hex;
}

// A 64 x 48 room seen through view 0 (room 0..32 at port 0..32) and view 1
// (room 16..48 at port 32..64).
std::string Game()
{
    return R"(
header { version 17; room_order 0 }
texture_pages { page 0 0 0 4 4 label bg; page 0 4 0 4 4 label spr; page 0 8 0 4 4 label hero }
textures { texture { raw 12 4 )" +
           PageHex() + R"( } }
sprites {
  sprite "bg" { size 4 4; origin 3 3; frame bg }
  sprite "spr" { size 4 4; origin 0 0; frame spr }
  sprite "hero" { size 4 4; origin 2 2; frame hero }
}
code { entry "rect" { asm {
  push.d 0; conv.d.v; push.d 16777215; conv.d.v; push.d 16777215; conv.d.v; push.d 16777215; conv.d.v
  push.d 16777215; conv.d.v; push.d 7; conv.d.v; push.d 27; conv.d.v; push.d 4; conv.d.v; push.d 24; conv.d.v
  call draw_rectangle_colour, 9; popnull.v
  exit
} } }
objects { object "hero" { sprite 2 }; object "painter" { event draw 0 "rect" } }
rooms { room "rm" { size 64 48
  flags views
  view { visible on; view 0 0 32 48; port 0 0 32 48 }
  view { visible on; view 16 0 32 48; port 32 0 32 48 }
  instance { at 10 10; object 0; id 100001; colour 0xFFFFFFFF }
  instance { at 0 0; object 1; id 100002 }
  creation_order 100001 100002
  layer "Bg" { id 1; depth 300; background { sprite 0; tiled on on; colour 0xFFFFFFFF } }
  layer "Assets" { id 2; depth 200
    sprite { name "s"; sprite 1; at 20 20; colour 0xFFFFFFFF }
    text { name "t"; font 0; text "HI"; at 2 34; colour 0xFFFFFFFF }
  }
  layer "Instances" { id 3; depth 100; instances 100001 100002 }
} }
)";
}

struct Probe {
    int x, y;
    uint32_t colour;
    const char* what;
};

// Runs the game and reads its application surface (64 x 48) once the room
// has been drawn; `more` looks at the pixels too.
void CheckFrame(const std::string& game, const std::vector<Probe>& probes,
                const std::function<void(const std::function<uint32_t(int, int)>&)>& more = {})
{
    std::vector<std::string> failures;
    bool read = false;
    solvane::harness::RunOptions options;
    options.frames = 4;
    options.afterTick = [&](int64_t) {
        if (read || !Graphics::Initialised() || !RoomLink_HasRoom() || !GR_Surface_Exists(g_Run.applicationSurface))
            return;
        read = true;
        uint8_t* pixels = GR_Surface_Screenshot_Part(g_Run.applicationSurface, 0, 0, 64, 48);
        ASSERT_NE(pixels, nullptr);
        const std::function<uint32_t(int, int)> at = [&](int x, int y) {
            const uint8_t* p = pixels + 4 * (y * 64 + x);
            return Rgba(p[0], p[1], p[2], p[3]);
        };
        for (const Probe& p : probes)
            if (at(p.x, p.y) != p.colour) {
                char buf[160];
                std::snprintf(buf, sizeof buf, "%s at (%d, %d): %08x, expected %08x", p.what, p.x, p.y, at(p.x, p.y),
                              p.colour);
                failures.emplace_back(buf);
            }
        if (more) more(at);
        MemoryManager::Free(pixels);
    };
    const auto run = solvane::harness::RunDescription(game, options);
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    ASSERT_TRUE(read) << "no EGL device or no application surface\n" << run.log;
    for (const std::string& f : failures) ADD_FAILURE() << f;
    EXPECT_FALSE(run.Contains("ERROR")) << run.log;
}

TEST(RoomDrawFrame, TwoViewsIntoTheApplicationSurface)
{
    const std::vector<Probe> probes = {
        // The background is tiled from the layer's offset with the
        // sprite's origin ignored; view 1 shows it from room x 16.
        {1, 1, BackgroundTexel(1, 1), "view 0: background tile corner"},
        {2, 1, BackgroundTexel(2, 1), "view 0: background texel (2, 1)"},
        {6, 5, BackgroundTexel(2, 1), "view 0: next tile"},
        {33, 1, BackgroundTexel(1, 1), "view 1: background at room (17, 1)"},
        {35, 2, BackgroundTexel(3, 2), "view 1: background at room (19, 2)"},
        // The sprite element at (20, 20) in both views.
        {21, 21, kRed, "view 0: sprite element"},
        {37, 21, kRed, "view 1: sprite element"},
        {24, 24, BackgroundTexel(0, 0), "view 0: past the sprite element"},
        // The hero draws itself (no draw event) around its origin at (10, 10).
        {8, 8, kYellow, "view 0: hero, top-left"},
        {11, 11, kYellow, "view 0: hero, bottom-right"},
        {12, 12, BackgroundTexel(0, 0), "view 0: past the hero"},
        // The painter's draw event: a white rectangle over (24, 4)-(27, 7).
        {25, 5, kWhite, "view 0: rectangle"},
        {41, 5, kWhite, "view 1: rectangle"},
    };
    int textPixels = -1;
    std::vector<uint32_t> frame;
    CheckFrame(Game(), probes, [&](const std::function<uint32_t(int, int)>& at) {
        // The text "HI" at (2, 34): some pixels of its box differ from the
        // background beneath it.
        textPixels = 0;
        for (int y = 34; y < 48; ++y)
            for (int x = 2; x < 16; ++x)
                if (at(x, y) != BackgroundTexel(x % 4, y % 4)) ++textPixels;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) frame.push_back(at(x, y));
    });
    EXPECT_GT(textPixels, 0) << "no text drawn";
    ASSERT_EQ(frame.size(), size_t(64 * 48));

    // The whole frame against the golden image kept beside this test. Only
    // on purpose, after a change meant to alter the picture, is it written
    // again: SOLVANE_REGENERATE_GOLDEN=1 ctest --test-dir build/asan -R RoomDrawFrame
    const std::filesystem::path golden =
        std::filesystem::path(SOLVANE_SOURCE_DIR) / "tests" / "runner" / "golden" / "room_two_views.png";
    if (std::getenv("SOLVANE_REGENERATE_GOLDEN")) {
        std::filesystem::create_directories(golden.parent_path());
        ASSERT_TRUE(WritePNG32(golden.c_str(), frame.data(), 64, 48));
        return;
    }
    std::ifstream in(golden, std::ios::binary);
    ASSERT_TRUE(in) << "no golden image at " << golden;
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int width = 0, height = 0;
    const uint32_t* expected = ReadPNGFile(bytes.data(), uint32_t(bytes.size()), &width, &height, false);
    ASSERT_NE(expected, nullptr);
    ASSERT_EQ(width, 64);
    ASSERT_EQ(height, 48);
    // Text edges may differ by a shade between software renderers; a bound
    // of one per cent of the largest possible difference catches any shape
    // drawn in the wrong place or colour.
    uint64_t total = 0;
    for (size_t i = 0; i < frame.size(); ++i)
        for (int c = 0; c < 32; c += 8)
            total += uint64_t(std::abs(int((frame[i] >> c) & 0xFF) - int((expected[i] >> c) & 0xFF)));
    FreePNGFile();
    EXPECT_LE(total, uint64_t(64 * 48 * 4 * 255) / 100) << "the frame differs from " << golden;
}

// A background without a sprite fills each view whatever its camera; a
// legacy tile mirrored by a negative scale is drawn where its true extent
// meets a view, though its position lies outside it.
TEST(RoomDrawFrame, ColourBackgroundAndMirroredTile)
{
    const std::string game = R"(
header { version 17; room_order 0 }
texture_pages { page 0 0 0 4 4 label bg; page 0 4 0 4 4 label spr; page 0 8 0 4 4 label hero }
textures { texture { raw 12 4 )" + PageHex() + R"( } }
sprites {
  sprite "bg" { size 4 4; origin 3 3; frame bg }
  sprite "spr" { size 4 4; origin 0 0; frame spr }
  sprite "hero" { size 4 4; origin 2 2; frame hero }
}
rooms { room "rm" { size 64 48
  flags views
  view { visible on; view 0 0 32 48; port 0 0 32 48 }
  view { visible on; view 20 0 32 48; port 32 0 32 48 }
  layer "Fill" { id 1; depth 300; background { sprite -1; colour 0xFF0000FF } }
  layer "Tiles" { id 2; depth 200
    tile { sprite 2; source 0 0 4 4; at 22 10; scale -1 1; colour 0xFFFFFFFF }
  }
} }
)";
    CheckFrame(game, {
                         {1, 1, kRed, "view 0: filled"},
                         {40, 40, kRed, "view 1: filled"},
                         {19, 11, kYellow, "view 0: the tile over room x 18..22"},
                         {33, 11, kYellow, "view 1: the tile's part at room x 21"},
                         {34, 11, kRed, "view 1: past the tile"},
                     });
}

} // namespace
