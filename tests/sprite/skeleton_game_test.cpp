// A skeleton sprite in a running game: instances draw their own pose (a
// region, a mesh clipped to half by a clipping attachment, a leg that swings
// with the animation), keyed events reach the instance's animation event
// once each with their details map, and the pose's bounding box decides
// collisions, turned with the instance. Expected pixels and boxes are worked
// out by hand from the skeleton's numbers (tests/sprite/skeleton/walker.*).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cmath>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "SkeletonGameText.h"
#include "SkeletonModel.h"
#include "core/MemoryManager.h"
#include "core/RunGlobals.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/Surface.h"
#include "harness/GameHarness.h"
#include "object/RoomLink.h"
#include "runner/LifeGame.h"
#include "support/GoldenImage.h"
#include "gfx/ImageWrite.h"

namespace {

constexpr uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) { return a << 24 | b << 16 | g << 8 | r; }
constexpr uint32_t kRed = Rgba(255, 0, 0), kBlue = Rgba(0, 0, 255), kGreen = Rgba(0, 255, 0);
using skeletontext::Quoted;
using skeletontext::WalkerPageHex;
constexpr uint32_t kClear = 0;  // the application surface where nothing is drawn

// Sprite 0 is the walker (30 frames a second, collision by its skeleton's
// bounding box); sprite 1 a 4 x 4 box centred on its origin.
std::string Game(const std::string& code, const std::string& objects, const std::string& instances)
{
    return "header { version 17; room_order 0; speed 30 }\n"
           "texture_pages { page 0 0 0 16 8 label p0 }\n"
           "textures { texture { raw 16 8 " + WalkerPageHex() + " } }\n"
           "sprites {\n"
           "  sprite \"walker\" { size 64 64; kind skeleton; frame p0; speed 30 per_second; collision skeleton; "
           "skeleton_version 2; skeleton_json " + Quoted(skeletontest::ReadFixture("walker.json")) +
           "; skeleton_atlas " + Quoted(skeletontest::ReadFixture("walker.atlas")) + "; skeleton_textures 16 8 0 }\n"
           "  sprite \"box\" { size 4 4; origin 2 2; frames 1; mask rect }\n"
           "}\n"
           "code {\n" + code + "}\n"
           "objects {\n" + objects + "}\n"
           "rooms { room \"rm\" { size 64 48\n" + instances + "} }\n";
}

struct Frame {
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[size_t(y) * 64 + size_t(x)]; }
};

// Runs the game and keeps the application surface after frame `at`.
Frame RunAndRead(const std::string& game, int at, solvane::harness::RunResult* result = nullptr,
                 const std::vector<std::pair<std::string, std::string>>& files = {})
{
    Frame frame;
    solvane::harness::RunOptions options;
    options.bundleFiles = files;
    options.frames = at;
    options.afterTick = [&](int64_t n) {
        if (n + 1 != at || !Graphics::Initialised() || !GR_Surface_Exists(g_Run.applicationSurface)) return;
        uint8_t* pixels = GR_Surface_Screenshot_Part(g_Run.applicationSurface, 0, 0, 64, 48);
        if (!pixels) return;
        for (int i = 0; i < 64 * 48; ++i) {
            const uint8_t* p = pixels + 4 * i;
            frame.pixels.push_back(Rgba(p[0], p[1], p[2], p[3]));
        }
        MemoryManager::Free(pixels);
    };
    auto run = solvane::harness::RunDescription(game, options);
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_FALSE(run.Contains("Spine Error")) << run.log;
    if (result) *result = run;
    return frame;
}

TEST(SkeletonGame, InstancesDrawTheirPoseWithTheHeadClippedAndTheLegSwinging)
{
    // Two still walkers: at frame 0 (setup pose of the leg) and at frame 15
    // (half-way through "walk": the leg turned 30 degrees toward +x on screen).
    const std::string objects = "object \"w\" { sprite 0 }\n";
    const std::string instances = "instance { at 16 44; object 0; id 100001; image_speed 0 }\n"
                                  "instance { at 48 44; object 0; id 100002; image_speed 0; image_index 15 }\n";
    const Frame f = RunAndRead(Game("", objects, instances), 3);
    ASSERT_EQ(f.pixels.size(), size_t(64 * 48)) << "no EGL device or no application surface";
    // The pose, y up from the instance: hip at 20; leg 16 long down to 4
    // and 4 wide; body 12 x 12 above the hip; head 8 x 8 from 32 to 40,
    // only its left half (x < 0) inside the clipping polygon.
    const struct {
        int x, y;
        uint32_t colour;
        const char* what;
    } probes[] = {
        {16, 32, kBlue, "a: leg"},        {12, 18, kRed, "a: body left"},  {20, 18, kRed, "a: body right"},
        {13, 8, kGreen, "a: head, left half"}, {18, 8, kClear, "a: head, right half clipped"},
        {16, 2, kClear, "a: above the head"},  {8, 30, kClear, "a: beside the leg"},
        // b's leg turned 30 degrees: its centre 8 along at (4, -6.93).
        {52, 31, kBlue, "b: swung leg"}, {48, 38, kClear, "b: where the still leg was"},
        {45, 8, kGreen, "b: head, left half"}, {50, 8, kClear, "b: head, right half clipped"},
    };
    for (const auto& p : probes) {
        char got[16];
        std::snprintf(got, sizeof got, "%08x", f.At(p.x, p.y));
        EXPECT_EQ(f.At(p.x, p.y), p.colour) << p.what << " at (" << p.x << ", " << p.y << "): " << got;
    }
    solvane::test::CompareWithGolden(f.pixels, 64, 48, solvane::test::GoldenPath("sprite", "skeleton_walkers.png"),
                                     {0.5, 8});
}

// Prints "> ev NAME TRACK INTEGER FLOAT STRING IMAGE_INDEX" from the map.
std::string SayEvent()
{
    std::string s = "push.s \"> ev\"; conv.s.v\n";
    for (const char* key : {"name", "track", "integer", "float", "string"})
        s += std::string("push.s \" \"; conv.s.v; add.v.v; push.s \"") + key +
             "\"; conv.s.v; pushbuiltin event_data; call ds_map_find_value, 2; call string, 1; add.v.v\n";
    s += "push.s \" \"; conv.s.v; add.v.v; push.v self.image_index; call string, 1; add.v.v\n"
         "call show_debug_message, 1; popnull.v\n";
    return s;
}

TEST(SkeletonGame, KeyedEventsReachTheAnimationEventOnceEachAcrossLoops)
{
    // "walk" lasts 30 frames; its keys at 0.25 s and 0.75 s are frames 7.5
    // and 22.5 of every loop. One frame a step for 70 steps: each key is
    // delivered once, on the first drawn frame past it.
    const std::string code = lifetest::Entry("ev", SayEvent());
    const std::string objects = "object \"w\" { sprite 0; event other 59 \"ev\" }\n";
    const std::string instances = "instance { at 32 44; object 0; id 100001 }\n";
    solvane::harness::RunResult run;
    RunAndRead(Game(code, objects, instances), 70, &run);
    const lifetest::Lines lines = lifetest::Transcript(run);
    // The image index is 1 at the first draw (the step runs first) and
    // wraps back to 0 after 29.
    lifetest::Lines expected;
    for (int k = 0;; ++k) {
        const double key = 7.5 + 15.0 * k;
        const int drawn = int(key) + 1;  // first drawn frame past the key
        if (drawn > 70) break;
        const bool first = k % 2 == 0;
        expected.push_back(std::string("ev step 0 ") + (first ? "7 0.50 left " : "8 0 foot ") +
                           std::to_string(drawn % 30));
    }
    EXPECT_EQ(lines, expected) << run.log;
    EXPECT_EQ(run.LineOf("ev step"), run.LineOf("> ev")) << "no other event raised";
}

TEST(SkeletonGame, TheBoundingBoxAttachmentDecidesCollisionsTurnedWithTheInstance)
{
    // The box attachment spans x -6..6 and y 0..40 up from the instance:
    // at (32, 44) that is x 26..38, y 4..44 on screen. Precise point tests
    // use its polygon.
    auto meeting = [](int x, int y) {
        const std::string at = std::to_string(x) + " " + std::to_string(y);
        return "push.s \"> meet " + at + " \"; conv.s.v; push.d 100001; conv.d.v; push.d " + std::to_string(y) +
               "; conv.d.v; push.d " + std::to_string(x) +
               "; conv.d.v; call place_meeting, 3; call string, 1; add.v.v; call show_debug_message, 1; popnull.v\n";
    };
    // The walker at (48, 20) is turned 90 degrees: its box lies left of it,
    // x 8..48, y 14..26; a point above it no longer touches it.
    auto point = [](int x, int y) {
        const std::string at = std::to_string(x) + " " + std::to_string(y);
        return "push.s \"> point " + at + " \"; conv.s.v; push.d 0; conv.d.v; push.d 1; conv.d.v; push.d 100002; "
               "conv.d.v; push.d " + std::to_string(y) + "; conv.d.v; push.d " + std::to_string(x) +
               "; conv.d.v; call collision_point, 5; call string, 1; add.v.v; call show_debug_message, 1; popnull.v\n";
    };
    std::string probe;
    const int meets[][3] = {{20, 20, 0}, {28, 20, 1}, {36, 30, 1}, {41, 30, 0}, {32, 50, 0}, {32, 6, 1}};
    for (const auto& m : meets) probe += meeting(m[0], m[1]);
    const int points[][3] = {{12, 20, 1}, {46, 24, 1}, {48, 10, 0}, {52, 20, 0}, {20, 30, 0}};
    for (const auto& p : points) probe += point(p[0], p[1]);
    const std::string code = lifetest::Entry("probe", probe);
    const std::string objects = "object \"w\" { sprite 0 }\n"
                                "object \"p\" { sprite 1; event step 0 \"probe\" }\n";
    const std::string instances = "instance { at 32 44; object 0; id 100001; image_speed 0 }\n"
                                  "instance { at 48 20; object 0; id 100002; image_speed 0; angle 90 }\n"
                                  "instance { at 0 0; object 1; id 100003 }\n";
    solvane::harness::RunResult run;
    RunAndRead(Game(code, objects, instances), 2, &run);
    lifetest::Lines expected;
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& m : meets)
            expected.push_back("meet " + std::to_string(m[0]) + " " + std::to_string(m[1]) + " " +
                               std::to_string(m[2]));
        for (const auto& p : points)
            expected.push_back("point " + std::to_string(p[0]) + " " + std::to_string(p[1]) + " " +
                               (p[2] ? "ref instance 100002" : "ref instance -4"));
    }
    // World positions come from float sines and cosines: numbers within a
    // hundredth of a whole one are taken as it.
    lifetest::Lines got = lifetest::Transcript(run);
    static const std::regex nearWhole(R"((\d+)\.(\d\d))");
    for (std::string& line : got) {
        std::string out;
        std::sregex_iterator it(line.begin(), line.end(), nearWhole), end;
        size_t at = 0;
        for (; it != end; ++it) {
            const double v = std::stod(it->str());
            out += line.substr(at, size_t(it->position()) - at);
            out += std::abs(v - std::round(v)) <= 0.01 ? std::to_string(long(std::lround(v))) : it->str();
            at = size_t(it->position() + it->length());
        }
        line = out + line.substr(at);
    }
    EXPECT_EQ(got, expected) << run.log;
}

}  // namespace

namespace {

// "> LABEL VALUE" for the value a call leaves on the stack.
std::string Say(const std::string& label, const std::string& call)
{
    return "push.s \"> \"; conv.s.v; push.v self.id; call string, 1; add.v.v; push.s \" " + label + " \"; conv.s.v; add.v.v; " + call + "; call string, 1; add.v.v; call show_debug_message, 1; popnull.v\n";
}
std::string S(const std::string& text) { return "push.s \"" + text + "\"; conv.s.v; "; }
std::string N(double v) { return "push.d " + std::to_string(v) + "; conv.d.v; "; }

TEST(SkeletonGame, ScriptFunctionsReadAndChangeThePose)
{
    std::string code;
    code += Say("anim", "call skeleton_animation_get, 0");
    code += Say("duration", S("walk") + "call skeleton_animation_get_duration, 1");
    code += Say("frames", S("walk") + "call skeleton_animation_get_frames, 1");
    code += Say("events", S("step") + S("walk") + "call skeleton_animation_get_event_frames, 2");
    code += Say("no events", S("jump") + S("walk") + "call skeleton_animation_get_event_frames, 2");
    code += Say("minmax", "call skeleton_get_minmax, 0");
    code += Say("bounds", N(0) + "call skeleton_get_bounds, 1");
    code += Say("no bounds", N(3) + "call skeleton_get_bounds, 1");
    code += Say("attachment", S("body") + "call skeleton_attachment_get, 1");
    code += Say("clear", N(-1) + S("body") + "call skeleton_attachment_set, 2");
    code += Say("attachment", S("body") + "call skeleton_attachment_get, 1");
    code += Say("shown again", S("body") + S("body") + "call skeleton_attachment_set, 2");
    code += Say("attachment", S("body") + "call skeleton_attachment_get, 1");
    code += Say("exists", S("head") + "call skeleton_attachment_exists, 1");
    code += Say("colour set", N(0.5) + N(255) + S("body") + "call skeleton_slot_colour_set, 3");
    code += Say("colour", S("body") + "call skeleton_slot_colour_get, 1");
    code += Say("alpha", S("body") + "call skeleton_slot_alpha_get, 1");
    code += Say("set idle", S("idle") + "call skeleton_animation_set, 1");
    code += Say("anim", "call skeleton_animation_get, 0");
    code += Say("position", N(-0.5) + N(0) + "call skeleton_animation_set_position, 2");
    code += Say("frame", N(0) + "call skeleton_animation_get_frame, 1");
    code += Say("looping", N(0) + "call skeleton_animation_is_looping, 1");
    code += Say("blend modes", "call draw_get_enable_skeleton_blendmodes, 0");
    code += Say("override", "call draw_get_enable_skeleton_blend_override, 0");
    code += "call ds_list_create, 0; pop.v.v self.l\n";
    code += Say("list", "push.v self.l; " + N(0) + "call skeleton_animation_list, 2; popnull.v; " + N(1) +
                            "push.v self.l; call ds_list_find_value, 2");
    std::string plain = Say("plain set", S("walk") + "call skeleton_animation_set, 1") +
                        Say("plain set_ext", N(0) + S("walk") + "call skeleton_animation_set_ext, 2");
    const std::string objects = "object \"w\" { sprite 0; event create 0 \"probe\" }\n"
                                "object \"p\" { sprite 1; event create 0 \"plain\" }\n";
    const std::string instances = "instance { at 32 44; object 0; id 100001; image_speed 0 }\n"
                                  "instance { at 0 0; object 1; id 100002 }\ncreation_order 100001 100002\n";
    solvane::harness::RunResult run;
    RunAndRead(Game(lifetest::Entry("probe", code) + lifetest::Entry("plain", plain), objects, instances), 1, &run);
    // Expected from the skeleton's numbers: "walk" lasts 1 s (30 frames at
    // the game's 30), its "step" keys at 0.25 s and 0.75 s; the box spans
    // x -6..6, y 0..40 up from (32, 44).
    const lifetest::Lines expected = {
        "100001 anim walk",       "100001 duration 1",       "100001 frames 30",
        "100001 events [ 7.50,22.50 ]", "100001 no events [ -1 ]", "100001 minmax [ 26,4,38,44 ]",
        "100001 bounds [ 4,\"box\",26,44,38,44,38,4,26,4 ]", "100001 no bounds [ 0,\"\" ]",
        "100001 attachment body", "100001 clear 1", "100001 attachment ", "100001 shown again 1",
        "100001 attachment body", "100001 exists 1", "100001 colour set 1",
        "100001 colour 4278190335", "100001 alpha 0.50", "100001 set idle 1", "100001 anim idle",
        "100001 position 0", "100001 frame 15", "100001 looping 1", "100001 blend modes 0", "100001 override 1",
        "100001 list idle", "100002 plain set 0", "100002 plain set_ext -1",
    };
    // World positions come from float sines and cosines: numbers within a
    // hundredth of a whole one are taken as it.
    lifetest::Lines got = lifetest::Transcript(run);
    static const std::regex nearWhole(R"((\d+)\.(\d\d))");
    for (std::string& line : got) {
        std::string out;
        std::sregex_iterator it(line.begin(), line.end(), nearWhole), end;
        size_t at = 0;
        for (; it != end; ++it) {
            const double v = std::stod(it->str());
            out += line.substr(at, size_t(it->position()) - at);
            out += std::abs(v - std::round(v)) <= 0.01 ? std::to_string(long(std::lround(v))) : it->str();
            at = size_t(it->position() + it->length());
        }
        line = out + line.substr(at);
    }
    EXPECT_EQ(got, expected) << run.log;
}

// sprite_add of a ".json" file reads the skeleton, its atlas of the same
// name and the atlas's page image beside them; an instance showing the new
// sprite draws its pose.
TEST(SkeletonGame, SpriteAddReadsASkeletonWithItsAtlasAndPage)
{
    std::vector<uint32_t> page;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) page.push_back(x < 8 ? kRed : x < 12 ? kBlue : y < 4 ? kGreen : 0u);
    std::string png;
    ASSERT_TRUE(WritePNG32(
        [](void* user, const uint8_t* data, size_t size) {
            static_cast<std::string*>(user)->append(reinterpret_cast<const char*>(data), size);
            return true;
        },
        &png, page.data(), 16, 8));
    const std::string add = N(0) + N(0) + N(0) + N(0) + N(0) + S("walker.json") +
                            "call sprite_add, 6; pop.v.v self.sprite_index\n" +
                            Say("frames", "push.v self.sprite_index; call sprite_get_number, 1") +
                            Say("anim", "call skeleton_animation_get, 0");
    const std::string objects = "object \"w\" { event create 0 \"add\" }\n";
    const std::string instances = "instance { at 32 44; object 0; id 100001; image_speed 0 }\ncreation_order 100001\n";
    solvane::harness::RunResult run;
    const Frame f = RunAndRead(Game(lifetest::Entry("add", add), objects, instances), 3, &run,
                               {{"games/walker.json", skeletontest::ReadFixture("walker.json")},
                                {"games/walker.atlas", skeletontest::ReadFixture("walker.atlas")},
                                {"games/walker.png", png}});
    EXPECT_EQ(lifetest::Transcript(run), lifetest::Lines({"100001 frames 2147483647", "100001 anim walk"})) << run.log;
    EXPECT_TRUE(run.Contains("First page name: walker.png, size: 16, 8")) << run.log;
    ASSERT_EQ(f.pixels.size(), size_t(64 * 48));
    EXPECT_EQ(f.At(32, 32), kBlue) << "leg";
    EXPECT_EQ(f.At(28, 18), kRed) << "body";
    EXPECT_EQ(f.At(29, 8), kGreen) << "head, left half";
    EXPECT_EQ(f.At(35, 8), kClear) << "head, right half clipped";
}

}  // namespace

#include "support/DemoGame.h"

namespace {

// The demo's walker crossing the play room, frame 150: the strip of the
// room it walks along (x 0..160, y 88..116, drawn four times larger)
// against a golden kept beside this test; its colours are there, the
// head's only behind the hip.
TEST(SkeletonGame, TheDemoWalkerCrossesThePlayRoom)
{
    const auto packed = demogame::PackDemo();
    ASSERT_TRUE(packed.ok()) << packed.error;
    solvane::harness::RunOptions options;
    options.frames = 150;
    for (const auto& [name, bytes] : packed.files)
        options.bundleFiles.emplace_back("games/" + name, std::string(bytes.begin(), bytes.end()));
    std::vector<uint32_t> strip;
    int width = 0, height = 0;
    options.afterTick = [&](int64_t n) {
        if (n + 1 != 150 || !Graphics::Initialised() || !GR_Surface_Exists(g_Run.applicationSurface)) return;
        width = GR_Surface_Get_Width(g_Run.applicationSurface);
        height = 112;
        uint8_t* pixels = GR_Surface_Screenshot_Part(g_Run.applicationSurface, 0, 352, width, height);
        if (!pixels) return;
        for (int i = 0; i < width * height; ++i) {
            const uint8_t* p = pixels + 4 * i;
            strip.push_back(Rgba(p[0], p[1], p[2], p[3]));
        }
        MemoryManager::Free(pixels);
    };
    const auto run = solvane::harness::RunGameBytes(packed.bytes, options);
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    ASSERT_EQ(strip.size(), size_t(width) * size_t(height)) << run.log;
    int body = 0, leg = 0, head = 0;
    for (uint32_t p : strip) {
        body += p == Rgba(0xDC, 0x46, 0x28);
        leg += p == Rgba(0x32, 0x50, 0xB4);
        head += p == Rgba(0xF0, 0xD2, 0xA0);
    }
    // At half scale, four window pixels a room pixel: the body is 6 x 6
    // room pixels (576 window pixels), the half head 2 x 4 (128).
    EXPECT_GE(body, 400) << "body";
    EXPECT_GE(leg, 100) << "leg";
    EXPECT_GE(head, 64) << "head";
    EXPECT_LE(head, 200) << "the head's front half is clipped";
    solvane::test::CompareWithGolden(strip, width, height,
                                     solvane::test::GoldenPath("sprite", "skeleton_demo_walker.png"), {1, 8});
}

}  // namespace
