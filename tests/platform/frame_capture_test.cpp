// The hosts write the drawn frame to a PNG file at the frames asked for:
// what the file holds is what the game drew, at the game's size, and a
// window run and a headless run of the demo game give the same picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/RunGlobals.h"
#include "gamedata/GameDataWriter.h"
#include "gamedata/chunks/Gen8.h"
#include "gamedata/description/Description.h"
#include "support/DemoGame.h"
#include "gfx/GraphicsDevice.h"
#include "harness/GameHarness.h"
#include "support/PngPicture.h"
#include "ProgramRun.h"

using namespace solvane;
namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 40;
constexpr int kHeight = 30;

std::vector<uint8_t> SmallGame()
{
    gamedata::GameDataWriter w;
    w.add_string_table();
    gamedata::Gen8Header h;
    h.game_speed = 60;
    h.window_width = kWidth;
    h.window_height = kHeight;
    gamedata::WriteGen8(w, h);
    return w.Finish();
}

using Picture = testsupport::PngPicture;
using testsupport::ReadPng;

// Every pixel away from the edges has this colour.
::testing::AssertionResult InteriorIs(const Picture& p, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    for (int y = 1; y + 1 < p.height; ++y)
        for (int x = 1; x + 1 < p.width; ++x) {
            const uint8_t* px = p.At(x, y);
            if (px[0] != r || px[1] != g || px[2] != b || px[3] != a)
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is " << int(px[0]) << ","
                                                     << int(px[1]) << "," << int(px[2]) << "," << int(px[3]);
        }
    return ::testing::AssertionSuccess();
}

struct Program {
    fs::path program = fs::path(SOLVANE_BINARY_DIR) / "solvane";
    harness::TempFolder dir{"solvane-capture"};

    explicit Program(const std::vector<uint8_t>& bytes = SmallGame())
    {
        fs::create_directories(dir.path / "bundle" / "games");
        std::ofstream(dir.path / "bundle" / "games" / "game.ios", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // Runs the program on its game; the exit status, with what it printed
    // in output.
    int Run(const std::string& prefix, const std::string& arguments, std::string& output) const
    {
        const std::string command = "cd '" + dir.path.string() + "' && XDG_DATA_HOME='" +
                                    (dir.path / "data").string() + "' " + prefix + " '" + program.string() +
                                    "' --bundle bundle --unpaced -headless " + arguments + " 2>&1";
        return RunCommand(command, output);
    }
};

} // namespace

TEST(FrameCapture, WritesTheDrawnFrameAtTheGamesSize)
{
    harness::TempFolder out("solvane-frames");
    harness::RunOptions options;
    options.frames = 3;
    options.captureFrames = {1, 3};
    options.captureDir = out.path.string();
    // Drawn between the first and second frame; the room is not drawn, so
    // nothing draws over it.
    options.beforeTick = [](int64_t frame, HeadlessHost&) {
        g_AutomaticDraw = false;
        if (frame == 1) Graphics::Clear(0xFFDC8C14u, 1.0f, 0, Graphics::CLEAR_COLOUR);
    };
    const auto result = harness::RunGameBytes(SmallGame(), options);
    ASSERT_EQ(result.exitStatus, 0) << result.log;

    const struct {
        const char* file;
        uint8_t r, g, b, a;
    } cases[] = {
        {"frame-1.png", 0, 0, 0, 0},  // the device clears the screen when it opens
        {"frame-3.png", 0x14, 0x8C, 0xDC, 0xFF},
    };
    for (const auto& c : cases) {
        const Picture p = ReadPng(out.path / c.file);
        EXPECT_EQ(p.width, kWidth) << c.file;
        EXPECT_EQ(p.height, kHeight) << c.file;
        if (!p.rgba.empty()) {
            EXPECT_TRUE(InteriorIs(p, c.r, c.g, c.b, c.a)) << c.file;
        }
    }
    // Only the frames asked for are written.
    EXPECT_FALSE(fs::exists(out.path / "frame-2.png"));
}

// The room is drawn into the application surface, which reaches the screen
// only while its drawing is enabled; the switch reads back as it was set.
TEST(FrameCapture, TheApplicationSurfaceReachesTheScreenOnlyWhileItsDrawIsOn)
{
    for (const int on : {1, 0}) {
        const std::string game = R"(header { version 17; room_order 0; window 40 30 }
code {
entry "create" { asm {
  pushi )" + std::to_string(on) + R"(; conv.i.v; call application_surface_draw_enable, 1; popnull.v
  push.s "> draw "; conv.s.v; call application_surface_is_draw_enabled, 0; call string, 1; add.v.v
  call show_debug_message, 1; popnull.v
  exit
} }
entry "draw" { asm {
  push.i 14453780; conv.i.v; call draw_clear, 1; popnull.v
  exit
} }
}
objects { object "painter" { event create 0 "create"; event draw 0 "draw" } }
rooms { room "only" { size 40 30; instance { object 0; id 100001 }; creation_order 100001 } }
)";
        harness::TempFolder out("solvane-appdraw");
        harness::RunOptions options;
        options.frames = 3;
        options.captureFrames = {3};
        options.captureDir = out.path.string();
        const auto result = harness::RunDescription(game, options);
        ASSERT_EQ(result.exitStatus, 0) << result.log;
        EXPECT_NE(result.log.find("> draw " + std::to_string(on)), std::string::npos) << result.log;
        const Picture p = ReadPng(out.path / "frame-3.png");
        ASSERT_EQ(p.width, kWidth);
        // 14453780 is 0xDC8C14, blue green red from the low byte up.
        const uint8_t* middle = p.At(20, 15);
        if (on) {
            EXPECT_TRUE(InteriorIs(p, 0x14, 0x8C, 0xDC, 0xFF));
        } else {
            EXPECT_FALSE(middle[0] == 0x14 && middle[1] == 0x8C && middle[2] == 0xDC)
                << "the room's colour reached the screen";
        }
    }
}

TEST(FrameCapture, RefusesBadSwitchesAndSaysWhy)
{
    Program program;
    if (!fs::exists(program.program)) GTEST_SKIP() << "solvane is not built at " << program.program;
    const struct {
        std::string arguments;
        int status;
        std::string says;
    } cases[] = {
        {"--capture-frames 0", 2, "--capture-frames needs frame numbers from 1, not \"0\""},
        {"--capture-frames 1,,2", 2, "--capture-frames needs frame numbers from 1, not \"1,,2\""},
        {"--capture-frames 2x", 2, "--capture-frames needs frame numbers from 1, not \"2x\""},
        {"--capture-dir bundle/games/game.ios", 2, "cannot use --capture-dir \"bundle/games/game.ios\": Not a directory"},
        {"--host phone", 2, "--host is headless or window, not \"phone\""},
    };
    for (const auto& c : cases) {
        std::string output;
        EXPECT_EQ(program.Run("", c.arguments + " --frames 2", output), c.status) << c.arguments << "\n" << output;
        EXPECT_NE(output.find(c.says), std::string::npos) << c.arguments << "\n" << output;
        EXPECT_EQ(output.find("Entering main loop."), std::string::npos) << c.arguments << "\n" << output;
    }
}

// The colours the demo's description gives its texture page and its
// draw_set_colour calls (colour words read blue, green, red), each with the
// least number of pixels of it that its frame 90 shows: the tiled floor,
// the balls and spinners (sprites, drawn four times larger through the
// room's view), the corner panels (a sprite layer), the keeper's panel
// (primitives) and its text line.
struct DemoColour {
    const char* what;
    uint32_t rgb;
    int atLeast;
};
const DemoColour kDemoColours[] = {
    {"floor tile edge", 0x1E2838, 20000},   {"floor tile, light", 0x2E3C54, 20000},
    {"floor tile, dark", 0x263246, 20000},  {"ball rim", 0x781E14, 500},
    {"ball", 0xDC4628, 500},                {"ball stripe", 0xFADC3C, 500},
    {"spinner", 0x50C8FF, 500},             {"corner panel frame", 0xE6E6F0, 500},
    {"keeper's bar (3978495)", 0xFFB43C, 500}, {"keeper's frame (15790320)", 0xF0F0F0, 200},
    {"keeper's line (65280)", 0x00FF00, 200},
};

// The opaque pixels of that colour in the rectangle from (x0, y0) up to
// (x1, y1), the whole picture by default.
int CountRgb(const Picture& p, uint32_t rgb, int x0 = 0, int y0 = 0, int x1 = INT32_MAX, int y1 = INT32_MAX)
{
    int n = 0;
    for (int y = y0; y < std::min(y1, p.height); ++y)
        for (int x = x0; x < std::min(x1, p.width); ++x) {
            const uint8_t* px = p.At(x, y);
            n += (uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2]) == rgb && px[3] == 0xFF;
        }
    return n;
}

// Both hosts draw with Mesa's software rasterizer (no machine here has
// another) into a framebuffer of the game's size and capture it from there,
// so the same game gives the same bytes: the pictures are compared exactly.
TEST(FrameCapture, WindowRunGivesTheHeadlessRunsPicture)
{
    const auto demo = demogame::PackDemo();
    ASSERT_TRUE(demo.ok()) << demo.error;
    Program program(demo.bytes);
    for (const auto& [name, bytes] : demo.files)
        std::ofstream(program.dir.path / "bundle" / "games" / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!fs::exists(program.program)) GTEST_SKIP() << "solvane is not built at " << program.program;
    if (!OnPath("xvfb-run") || !OnPath("Xvfb")) GTEST_SKIP() << "no Xvfb to open a window on";
    fs::create_directories(program.dir.path / "headless");
    fs::create_directories(program.dir.path / "window");

    // Frame 90 is in the play room with three balls out.
    std::string output;
    // Frame 20 is in the title room.
    ASSERT_EQ(program.Run("", "--host headless --frames 90 --capture-frames 20,90 --capture-dir headless", output), 0)
        << output;
    // The session bus library SDL starts keeps a block past the end of the
    // process (a leak report would fail the run).
    ASSERT_EQ(program.Run("ASAN_OPTIONS=detect_leaks=0 xvfb-run -a -s '-screen 0 800x600x24'",
                          "--host window --frames 90 --capture-frames 90 --capture-dir window", output),
              0)
        << output;
    EXPECT_NE(output.find("Stopped after 90 frames."), std::string::npos) << output;

    const Picture headless = ReadPng(program.dir.path / "headless" / "frame-90.png");
    const Picture window = ReadPng(program.dir.path / "window" / "frame-90.png");
    ASSERT_EQ(headless.width, 640);
    ASSERT_EQ(headless.height, 480);
    ASSERT_EQ(window.width, headless.width) << output;
    ASSERT_EQ(window.height, headless.height) << output;

    // The headless picture shows the demo: every part drawn, in its colours.
    std::set<uint32_t> distinct;
    for (size_t i = 0; i < headless.rgba.size(); i += 4)
        distinct.insert(uint32_t(headless.rgba[i]) << 24 | uint32_t(headless.rgba[i + 1]) << 16 |
                        uint32_t(headless.rgba[i + 2]) << 8 | headless.rgba[i + 3]);
    EXPECT_GE(distinct.size(), 20u);
    for (const DemoColour& c : kDemoColours) EXPECT_GE(CountRgb(headless, c.rgb), c.atLeast) << c.what;
    // The keeper's white text line "frame 89   bounces ..." at (8, 88).
    EXPECT_GE(CountRgb(headless, 0xFFFFFF, 8, 88, 200, 110), 60) << "white pixels of the text line";
    // The close-up view (port 480,8 152x114) has a frame round it, just
    // outside the port.
    EXPECT_GE(CountRgb(headless, 0xF0F0F0, 477, 8, 480, 122), 110) << "the close-up's left edge";
    EXPECT_GE(CountRgb(headless, 0xF0F0F0, 480, 122, 632, 125), 150) << "the close-up's bottom edge";
    // The HUD's bar along the bottom is clear of the keeper's line, and its
    // score is drawn at one size in both rooms: its white rows are the same.
    EXPECT_EQ(CountRgb(headless, 0x00FF00, 0, 430, 640, 480), 0) << "the keeper's line crosses the HUD";
    const Picture title = ReadPng(program.dir.path / "headless" / "frame-20.png");
    ASSERT_EQ(title.width, 640);
    const auto scoreRows = [](const Picture& p) {
        std::vector<int> rows;
        for (int y = 400; y < p.height; ++y)
            if (CountRgb(p, 0xFFFFFF, 0, y, 120, y + 1) > 0) rows.push_back(y);
        return rows;
    };
    EXPECT_FALSE(scoreRows(title).empty());
    EXPECT_EQ(scoreRows(title), scoreRows(headless)) << "the HUD's score in the title and the play room";

    // And the window shows the same, pixel for pixel.
    int differing = 0;
    std::string first;
    for (int y = 0; y < window.height; ++y)
        for (int x = 0; x < window.width; ++x) {
            const uint8_t* w = window.At(x, y);
            const uint8_t* h = headless.At(x, y);
            if (std::equal(w, w + 4, h)) continue;
            if (differing++ == 0)
                first = std::to_string(x) + "," + std::to_string(y) + ": window " + std::to_string(w[0]) + " " +
                        std::to_string(w[1]) + " " + std::to_string(w[2]) + " " + std::to_string(w[3]) +
                        ", headless " + std::to_string(h[0]) + " " + std::to_string(h[1]) + " " +
                        std::to_string(h[2]) + " " + std::to_string(h[3]);
        }
    EXPECT_EQ(differing, 0) << "pixels differ, the first at " << first << "\n" << output;
}

TEST(FrameCapture, HelpListsTheHostAndCaptureSwitches)
{
    Program program;
    if (!fs::exists(program.program)) GTEST_SKIP() << "solvane is not built at " << program.program;
    std::string output;
    ASSERT_EQ(program.Run("", "--help", output), 0) << output;
    for (const char* name : {"--host KIND", "--capture-frames N,M", "--capture-dir DIR"})
        EXPECT_NE(output.find(name), std::string::npos) << name << "\n" << output;
}
