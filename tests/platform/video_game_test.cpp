// A game plays the test clip from its bundle: it opens it, hears
// "video_start", and each frame draws the surface video_draw gives and logs
// the position. The captured frames show the clip's frame of the logged
// position, within one frame. The video's clock moves on a 60th of a second
// a frame, so a loaded machine that runs the game slower than the clip
// cannot end the clip before the last shot.
#include <gtest/gtest.h>

#include <png.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "harness/GameHarness.h"
#include "platform/VideoPlayback.h"
#include "VideoClip.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kGame = R"(header { version 17; room_order 0; window 64 48 }
code {
entry "open" { asm {
  push.d 0; conv.d.v; pop.v.v self.k
  push.s "clip.mp4"; conv.s.v; call video_open, 1; popnull.v
  exit
} }
entry "heard" { asm {
  push.s "> event "; conv.s.v
  push.s "type"; conv.s.v; push.v self.async_load; call ds_map_find_value, 2; add.v.v
  call show_debug_message, 1; popnull.v
  exit
} }
entry "draw" { asm {
  push.v self.k; push.d 1; conv.d.v; add.v.v; pop.v.v self.k
  call video_draw, 0; pop.v.v self.r
  push.d 1; conv.d.v; push.v self.r; call array_get, 2; pop.v.v self.s
  push.v self.s; call surface_exists, 1; conv.v.b; bf skip
  push.d 0; conv.d.v; push.d 0; conv.d.v; push.v self.s; call draw_surface, 3; popnull.v
skip:
  push.s "> drawn "; conv.s.v
  push.v self.k; call string, 1; add.v.v
  push.s " "; conv.s.v; add.v.v
  call video_get_position, 0; call string, 1; add.v.v
  call show_debug_message, 1; popnull.v
  exit
} }
}
objects { object "screen" { event create 0 "open"; event other 70 "heard"; event draw 0 "draw" } }
rooms { room "only" { size 64 48; speed 60; instance { object 0; id 100001 }; creation_order 100001 } }
)";

// The PNG as 8-bit RGBA rows; empty when it cannot be read.
std::vector<uint8_t> ReadPng(const fs::path& path, int& width)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    width = int(image.width);
    return pixels;
}

std::atomic<int64_t> g_gameUs{0};
int64_t GameClock() { return g_gameUs.load(); }

} // namespace

TEST(VideoGame, CapturedFramesShowTheFrameOfTheirTime)
{
    solvane::harness::TempFolder dir("solvane-video-game");
    std::string made;
    if (!videoclip::HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg program to make the clip with";
    ASSERT_TRUE(videoclip::Make(dir.path / "clip.mp4", made)) << made;

    solvane::harness::RunOptions options;
    options.frames = 100;
    options.paced = true;
    options.captureFrames = {25, 50, 75, 100};
    options.captureDir = dir.path.string();
    options.bundleFiles = {{"games/clip.mp4", videoclip::Bytes(dir.path / "clip.mp4")}};
    options.beforeTick = [](int64_t frame, HeadlessHost&) { g_gameUs.store(frame * 1000000 / 60); };
    g_gameUs.store(0);
    Video_SetClock(GameClock);
    const solvane::harness::RunResult run = solvane::harness::RunDescription(kGame, options);
    Video_SetClock(nullptr);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    ASSERT_GE(run.LineOf("> event video_start"), 0) << run.log;

    for (int64_t shot : options.captureFrames) {
        SCOPED_TRACE(shot);
        const int line = run.LineOf("> drawn " + std::to_string(shot) + " ");
        ASSERT_GE(line, 0) << run.log;
        const std::string& text = run.lines[size_t(line)];
        [[maybe_unused]] const double positionMs = std::strtod(text.substr(text.rfind(' ') + 1).c_str(), nullptr);
        int width = 0;
        const std::vector<uint8_t> pixels = ReadPng(dir.path / ("frame-" + std::to_string(shot) + ".png"), width);
        ASSERT_EQ(width, videoclip::kWidth);
        const int shown = videoclip::FrameOf(pixels.data(), width);
        EXPECT_GE(shown, 0) << text;
#if !defined(__SANITIZE_THREAD__)
        // Under ThreadSanitizer the decoder runs many times slower than the
        // game's frames, so only a real frame shown is checked there; the
        // races are what that build is for.
        const int due = int(positionMs / videoclip::kFrameMs);
        EXPECT_LE(std::abs(shown - due), 1) << text << ": frame " << shown;
#endif
    }
}
