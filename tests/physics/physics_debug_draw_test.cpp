// Debug drawing of the physics world in a drawn frame: the library's walk
// fills each shape in the colour of its body's state and draws joints, an
// instance draws its own body's outlines and joint marks in the drawing
// colour, and the frame is compared with a golden image kept beside this
// test. The flags game code passes choose what is drawn.
#include <gtest/gtest.h>

#include <cstdint>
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
#include "object/RoomLink.h"
#include "physics/PhysicsDebugDraw.h"
#include "physics/PhysicsGame.h"

namespace {

using physicsgame::Call;
using physicsgame::Global;
using physicsgame::Keep;
using physicsgame::Num;
using physicsgame::Row;

constexpr int kWidth = 128, kHeight = 96;

constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | b << 16 | g << 8 | r; }

// A library colour component c becomes the channel trunc(c * 256): the
// library draws static bodies (0.5, 0.9, 0.5), kinematic ones (0.5, 0.5,
// 0.9) and awake dynamic ones (0.9, 0.7, 0.7).
// The application surface is cleared to transparent black.
constexpr uint32_t kBackground = 0;
constexpr uint32_t kStatic = Rgb(128, 230, 128), kKinematic = Rgb(128, 128, 230), kDynamic = Rgb(230, 179, 179);

// At 0.1 metres a pixel: a static box around (30, 30), an awake dynamic
// circle at (80, 30) tied to it by a distance joint, a kinematic box around
// (30, 70), a static chain along y 88 and, drawn by itself as well, a
// kinematic box around (95, 70) pinned to the kinematic box by a revolute
// joint at (95, 70).
const std::vector<Row> kSetup = {
    {"S1", Call("physics_world_create", {Num(0.1)}), "undefined"},
    {"S2", Call("physics_world_gravity", {Num(0), Num(0)}), "undefined"},
    {"S3", Keep(Call("physics_fixture_create", {}), "f"), "..."},
    {"S4", Call("physics_fixture_set_box_shape", {Global("f"), Num(10), Num(10)}), "undefined"},
    {"S5", Call("physics_fixture_bind", {Global("f"), Num(100002)}), "0"},
    {"S6", Call("physics_fixture_set_circle_shape", {Global("f"), Num(12)}), "undefined"},
    {"S7", Call("physics_fixture_set_density", {Global("f"), Num(1)}), "undefined"},
    {"S8", Call("physics_fixture_bind", {Global("f"), Num(100003)}), "0"},
    {"S9", Keep(Call("physics_fixture_create", {}), "k"), "..."},
    {"S10", Call("physics_fixture_set_kinematic", {Global("k")}), "undefined"},
    {"S11", Call("physics_fixture_set_box_shape", {Global("k"), Num(8), Num(8)}), "undefined"},
    {"S12", Call("physics_fixture_bind", {Global("k"), Num(100004)}), "0"},
    {"S13", Call("physics_fixture_set_box_shape", {Global("k"), Num(12), Num(10)}), "undefined"},
    {"S14", Call("physics_fixture_bind", {Global("k"), Num(100006)}), "0"},
    {"S15", Keep(Call("physics_fixture_create", {}), "c"), "..."},
    {"S16", Call("physics_fixture_set_chain_shape", {Global("c"), Num(0)}), "undefined"},
    {"S17", Call("physics_fixture_add_point", {Global("c"), Num(-50), Num(0)}), "undefined"},
    {"S18", Call("physics_fixture_add_point", {Global("c"), Num(50), Num(0)}), "undefined"},
    {"S19", Call("physics_fixture_bind", {Global("c"), Num(100005)}), "0"},
    {"S20", Call("physics_joint_distance_create", {Num(100002), Num(100003), Num(30), Num(30), Num(80), Num(30), Num(0)}), "..."},
    {"S21", Call("physics_joint_revolute_create", {Num(100006), Num(100004), Num(95), Num(70), Num(0), Num(0), Num(0), Num(0), Num(0), Num(0), Num(0)}), "..."},
};

// The controller draws the world with the flags in global.flags; the
// pinned box also draws itself in yellow.
std::string Game(int flags)
{
    const std::string drawWorld = Call("physics_world_draw_debug", {Num(flags)}) + "popnull.v\n";
    const std::string drawSelf = Call("draw_set_colour", {Num(0x00FFFF)}) + "popnull.v\n" +
                                 Call("physics_draw_debug", {}) + "popnull.v\n";
    return "header { version 17; room_order 0 }\ncode {\n" +
           lifetest::Entry("zero", "push.d 0; pop.v.d self.count\n") + physicsgame::FirstStepEntry("ctl", kSetup) +
           lifetest::Entry("world", drawWorld) + lifetest::Entry("self", drawSelf) + R"(}
objects {
  object "ctl" { event create 0 "zero"; event step 0 "ctl"; event draw 0 "world" }
  object "body" { }
  object "pinned" { depth -10; event draw 0 "self" }
}
rooms { room "r" { size 128 96
  instance { at 0 0; object 0; id 100001 }
  instance { at 30 30; object 1; id 100002 }
  instance { at 80 30; object 1; id 100003 }
  instance { at 30 70; object 1; id 100004 }
  instance { at 64 88; object 1; id 100005 }
  instance { at 95 70; object 2; id 100006 }
  creation_order 100001 100002 100003 100004 100005 100006
} }
)";
}

// The application surface after the first frame, as RGBA words.
std::vector<uint32_t> Frame(int flags, std::string* log)
{
    std::vector<uint32_t> frame;
    solvane::harness::RunOptions options;
    options.frames = 2;
    options.afterTick = [&](int64_t) {
        if (!frame.empty() || !Graphics::Initialised() || !RoomLink_HasRoom() ||
            !GR_Surface_Exists(g_Run.applicationSurface))
            return;
        uint8_t* pixels = GR_Surface_Screenshot_Part(g_Run.applicationSurface, 0, 0, kWidth, kHeight);
        if (!pixels) return;
        for (int i = 0; i < kWidth * kHeight; ++i) {
            const uint8_t* p = pixels + 4 * i;
            frame.push_back(uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
        }
        MemoryManager::Free(pixels);
    };
    const auto run = solvane::harness::RunDescription(Game(flags), options);
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_FALSE(run.Contains("ERROR")) << run.log;
    physicsgame::ExpectTranscript(lifetest::Transcript(run), kSetup);
    *log = run.log;
    return frame;
}

// The whole frame against a golden image kept beside this test. Only on
// purpose, after a change meant to alter the picture, is it written again:
// SOLVANE_REGENERATE_GOLDEN=1 build/asan/tests/solvane_physics_tests --gtest_filter='PhysicsDebugDraw.*'
void CompareWithGolden(const std::vector<uint32_t>& frame, const char* name)
{
    ASSERT_EQ(frame.size(), size_t(kWidth * kHeight));
    const std::filesystem::path golden =
        std::filesystem::path(SOLVANE_SOURCE_DIR) / "tests" / "physics" / "golden" / name;
    if (std::getenv("SOLVANE_REGENERATE_GOLDEN")) {
        std::filesystem::create_directories(golden.parent_path());
        ASSERT_TRUE(WritePNG32(golden.c_str(), frame.data(), kWidth, kHeight));
        return;
    }
    std::ifstream in(golden, std::ios::binary);
    ASSERT_TRUE(in) << "no golden image at " << golden;
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int w = 0, h = 0;
    const uint32_t* expected = ReadPNGFile(bytes.data(), uint32_t(bytes.size()), &w, &h, false);
    ASSERT_NE(expected, nullptr);
    ASSERT_EQ(w, kWidth);
    ASSERT_EQ(h, kHeight);
    // Line and ellipse edges may differ by a shade between software
    // renderers; a bound of one per cent of the largest possible difference
    // catches any shape drawn in the wrong place or colour.
    uint64_t total = 0;
    for (size_t i = 0; i < frame.size(); ++i)
        for (int c = 0; c < 32; c += 8)
            total += uint64_t(std::abs(int((frame[i] >> c) & 0xFF) - int((expected[i] >> c) & 0xFF)));
    FreePNGFile();
    EXPECT_LE(total, uint64_t(kWidth * kHeight * 4 * 255) / 100) << "the frame differs from " << golden;
}

TEST(PhysicsDebugDraw, LibraryColoursBecomeDrawingColours)
{
    // Channels are component x 256 truncated, at most 255.
    EXPECT_EQ(PhysicsDebugColour(b2Color(0.5f, 0.9f, 0.0f)), 0xE680u);
    EXPECT_EQ(PhysicsDebugColour(b2Color(1.0f, 0.7f, 0.3f)), 0x4CB3FFu);
    const struct {
        uint32_t script, library;
    } flags[] = {
        {1, b2Draw::e_shapeBit},   {2, b2Draw::e_jointBit}, {4, b2Draw::e_centerOfMassBit},
        {8, b2Draw::e_aabbBit},    {64, b2Draw::e_pairBit}, {16 | 32 | 128, 0},
        {3, b2Draw::e_shapeBit | b2Draw::e_jointBit},
    };
    for (const auto& f : flags) EXPECT_EQ(PhysicsDebugLibraryFlags(f.script), f.library) << f.script;
}

TEST(PhysicsDebugDraw, ShapesAndJointsInTheFrame)
{
    std::string log;
    const std::vector<uint32_t> frame = Frame(1 | 2, &log);
    ASSERT_EQ(frame.size(), size_t(kWidth * kHeight)) << "no EGL device or no application surface\n" << log;
    const auto at = [&](int x, int y) { return frame[size_t(y * kWidth + x)]; };
    const struct {
        int x, y;
        uint32_t colour;
        const char* what;
    } probes[] = {
        {25, 25, kStatic, "static box"},
        {36, 36, kStatic, "static box, other corner"},
        {80, 38, kDynamic, "dynamic circle below the joint"},
        {74, 24, kDynamic, "dynamic circle, upper left"},
        {30, 70, kKinematic, "kinematic box"},
        {90, 76, kKinematic, "pinned box, filled by the world's drawing"},
        {60, 10, kBackground, "nothing above the shapes"},
        {30, 50, kBackground, "nothing between the boxes"},
    };
    for (const auto& p : probes) EXPECT_EQ(at(p.x, p.y), p.colour) << p.what << " at (" << p.x << ", " << p.y << ")";
    // The pinned box's own outline in yellow, its left edge on x 83.
    int yellow = 0;
    for (int y = 62; y < 78; ++y)
        for (int x = 82; x <= 84; ++x)
            if (at(x, y) == Rgb(255, 255, 0)) ++yellow;
    EXPECT_GE(yellow, 12) << "the pinned box's outline";
    CompareWithGolden(frame, "debug_shapes_joints.png");
}

TEST(PhysicsDebugDraw, FlagsChooseWhatIsDrawn)
{
    std::string log;
    // Bits 16 and 32 draw nothing: only the pinned box's own yellow outline.
    const std::vector<uint32_t> none = Frame(16 | 32, &log);
    ASSERT_EQ(none.size(), size_t(kWidth * kHeight)) << log;
    int coloured = 0;
    for (uint32_t p : none)
        if (p != kBackground && p != Rgb(255, 255, 0)) ++coloured;
    EXPECT_EQ(coloured, 0);
    // Centres of mass: a red and a blue axis from each body's centre.
    const std::vector<uint32_t> centres = Frame(4, &log);
    ASSERT_EQ(centres.size(), size_t(kWidth * kHeight)) << log;
    int red = 0, blue = 0;
    for (uint32_t p : centres) {
        red += p == Rgb(255, 0, 0);
        blue += p == Rgb(0, 0, 255);
    }
    EXPECT_GE(red, 5 * 3);
    EXPECT_GE(blue, 5 * 3);
}

} // namespace
