// The overlay's windows that watch the game and the debug views game code
// builds, drawn headless through the runtime's own batch and compared with
// golden images: a debug view with every kind of control bound to the
// game's variables, the frame-time graph, the texture window showing a
// page; and the memory and audio windows showing what the runtime's own
// counters report in the same frame.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/CollectorFigures.h"
#include "core/MemoryManager.h"
#include "debug/DebugViews.h"
#include "debug/GraphicsPerf.h"
#include "debug/overlay/AssetWindows.h"
#include "debug/overlay/FpsWindow.h"
#include "debug/overlay/WatchWindows.h"
#include "gamedata/ImageEncode.h"
#include "gfx/GraphicsDevice.h"
#include "harness/GameHarness.h"
#include "support/BuiltinCaller.h"
#include "support/GoldenImage.h"
#include "support/WavImage.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

// Restores the masks a test changes.
struct OverlayMasks {
    unsigned open = GraphicsPerf::ms_DisplayFlags, collapsed = GraphicsPerf::ms_MinimisedFlags;
    ~OverlayMasks()
    {
        GraphicsPerf::ms_DisplayFlags = open;
        GraphicsPerf::ms_MinimisedFlags = collapsed;
        GraphicsPerf::ResetSettings();
    }
};

// The instance's variables, and a view of one section with a control of
// every kind bound to them (the button calls the script "pressed").
const char* kViewGame = R"(header { version 17; room_order 0; window 640 480 }
scripts { script "pressed" code "pressed" }
code {
entry "pressed" { asm {
  exit
} }
entry "start" { asm {
  pushi 25; pop.v.i self.speed
  pushi 4; pop.v.i self.count
  pushi 3; pop.v.i self.mode
  push.s "hello"; pop.v.s self.name
  pushi 1; pop.v.i self.flag
  push.i 16744448; pop.v.i self.tint
  pushi 300; conv.i.v; pushi 400; conv.i.v; pushi 30; conv.i.v; pushi 10; conv.i.v; pushi 1; conv.i.v
  push.s "Tuning"; conv.s.v; call dbg_view, 6; popnull.v
  push.s "Controls"; conv.s.v; call dbg_section, 1; popnull.v
  push.s "speed"; conv.s.v; pushi -1; conv.i.v; call ref_create, 2; pop.v.v self.rSpeed
  pushi 100; conv.i.v; pushi 0; conv.i.v; push.v self.rSpeed; call dbg_slider, 3; popnull.v
  pushi 10; conv.i.v; pushi 0; conv.i.v; push.s "count"; conv.s.v; pushi -1; conv.i.v; call ref_create, 2
  call dbg_slider_int, 3; popnull.v
  push.s "low,mid:2,high"; conv.s.v; push.s "mode"; conv.s.v; pushi -1; conv.i.v; call ref_create, 2
  call dbg_drop_down, 2; popnull.v
  push.v self.rSpeed; call dbg_watch, 1; popnull.v
  push.s "name"; conv.s.v; pushi -1; conv.i.v; call ref_create, 2; call dbg_text_input, 1; popnull.v
  push.s "flag"; conv.s.v; pushi -1; conv.i.v; call ref_create, 2; call dbg_checkbox, 1; popnull.v
  push.s "tint"; conv.s.v; pushi -1; conv.i.v; call ref_create, 2; call dbg_colour, 1; popnull.v
  push.s "fixed text"; conv.s.v; call dbg_text, 1; popnull.v
  pushi 1; conv.i.v; push.s "Split"; conv.s.v; call dbg_text_separator, 2; popnull.v
  pushasset script pressed; push.s "Press"; conv.s.v; call dbg_button, 2; popnull.v
  exit
} }
}
objects { object "tuner" { event create 0 "start" } }
rooms { room "only" { size 640 480; instance { object 0; id 100001 }; creation_order 100001 } }
)";

// A plain game whose frames the overlay draws over.
const char* kPlainGame = R"(header { version 17; room_order 0; window 640 480 }
rooms { room "only" { size 640 480 } }
)";

struct FrameRun {
    std::vector<uint32_t> pixels;
    solvane::harness::RunResult run;
};

// Runs the game for `frame` frames; before each tick `before` may change
// the overlay; the last frame's pixels are read back.
FrameRun FrameOf(const std::string& description, int64_t frame, const std::function<void(int64_t)>& before = {},
                 const std::function<void(int64_t)>& after = {}, bool paced = false)
{
    FrameRun result;
    solvane::harness::RunOptions options;
    options.frames = frame;
    options.paced = paced;
    options.beforeTick = [&](int64_t f, HeadlessHost&) {
        if (ImGui::GetCurrentContext()) ImGui::GetIO().ConfigInputTextCursorBlink = false;
        if (before) before(f);
    };
    options.afterTick = [&](int64_t f) {
        if (after) after(f);
        if (f + 1 != frame || !Graphics::Initialised()) return;
        result.pixels.assign(size_t(kWidth) * kHeight, 0);
        if (!Graphics::ReadPixels(0, 0, kWidth, kHeight, reinterpret_cast<uint8_t*>(result.pixels.data())))
            result.pixels.clear();
    };
    result.run = solvane::harness::RunDescription(description, options);
    EXPECT_EQ(result.run.exitStatus, 0) << result.run.log;
    return result;
}

uint32_t At(const std::vector<uint32_t>& frame, int x, int y) { return frame[size_t(y) * kWidth + size_t(x)]; }
int Channel(uint32_t p, int c) { return int((p >> (8 * c)) & 0xFF); }

constexpr solvane::test::GoldenBounds kOverlayBounds = {0.5, 4};

} // namespace

TEST(OverlayWindows, DebugViewDrawsEveryControlBoundToTheGamesVariables)
{
    OverlayMasks keep;
    const FrameRun f = FrameOf(kViewGame, 6);
    if (f.pixels.empty()) GTEST_SKIP() << "no EGL device";
    // The controls were made and opened the overlay with its view window.
    EXPECT_EQ(GraphicsPerf::ms_DisplayFlags & 0x40000100u, 0x40000100u);
    solvane::test::CompareWithGolden(f.pixels, kWidth, kHeight, solvane::test::GoldenPath("debug", "overlay_debug_view.png"),
                                     kOverlayBounds);
}

TEST(OverlayWindows, FrameTimeWindowGraphsTheFrames)
{
    OverlayMasks keep;
    // The frame-time window starts shown; it draws from its sixth frame.
    const FrameRun f = FrameOf(kPlainGame, 40, [](int64_t frame) {
        if (frame == 0) GraphicsPerf::ms_DisplayFlags = kOverlayWhole | kOverlayFrameRate;
        if (frame == 0) GraphicsPerf::ms_MinimisedFlags = 0;
    });
    if (f.pixels.empty()) GTEST_SKIP() << "no EGL device";
    ASSERT_NE(pFPS, nullptr);
    const auto& histories = pFPS->Histories().Histories();
    ASSERT_FALSE(histories.empty());
    EXPECT_GT(histories[0].Size(), 20) << "one point a drawn frame";
    // The graph is drawn in Dear ImGui's plot-line colour somewhere in the window.
    const ImVec4 line = ImGui::GetStyle().Colors[ImGuiCol_PlotLines];
    int lit = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t p = At(f.pixels, x, y);
            lit += std::abs(Channel(p, 0) - int(line.x * 255)) < 20 && std::abs(Channel(p, 1) - int(line.y * 255)) < 20 &&
                   std::abs(Channel(p, 2) - int(line.z * 255)) < 20;
        }
    EXPECT_GT(lit, 20) << "the frame-time line";
    // Frame times differ from run to run: only the totals are compared.
    solvane::test::CompareWithGolden(f.pixels, kWidth, kHeight, solvane::test::GoldenPath("debug", "overlay_frame_time.png"),
                                     {3, -1});
}

namespace {

// A 64 x 64 page in four quadrants: red, green / blue, white.
uint32_t Quadrant(int x, int y) { return y < 32 ? (x < 32 ? 0xFF0000FFu : 0xFF00FF00u) : (x < 32 ? 0xFFFF0000u : 0xFFFFFFFFu); }

std::string QuadrantsHex()
{
    std::string hex;
    char buf[12];
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const uint32_t p = Quadrant(x, y);
            snprintf(buf, sizeof buf, "%02X%02X%02X%02X", p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF, p >> 24);
            hex += buf;
        }
    return hex;
}

} // namespace

TEST(OverlayWindows, TextureWindowShowsAPage)
{
    OverlayMasks keep;
    // The game draws its page's sprite far right, so that the page is loaded.
    const std::string game = R"(header { version 17; room_order 0; window 640 480 }
texture_pages { page 0 0 0 64 64 label q }
textures { texture { raw 64 64 )" + QuadrantsHex() + R"( } }
sprites { sprite "quads" { size 64 64; origin 0 0; frame q } }
code { entry "draw" { asm {
  push.d 400; conv.d.v; push.d 570; conv.d.v; push.d 0; conv.d.v; push.d 0; conv.d.v; call draw_sprite, 4; popnull.v
  exit
} } }
objects { object "obj" { event draw 0 "draw" } }
rooms { room "only" { size 640 480; instance { at 0 0; object 0; id 100001 }; creation_order 100001 } }
)";
    const FrameRun f = FrameOf(game, 8, [](int64_t frame) {
        if (frame == 0) {
            GraphicsPerf::ms_DisplayFlags = kOverlayWhole | 1024;
            GraphicsPerf::ms_MinimisedFlags = 0;
        }
        if (pTextureView) {
            pTextureView->textureIndex = 0;
            pTextureView->gridEnabled = false;
        }
    });
    if (f.pixels.empty()) GTEST_SKIP() << "no EGL device";
    ASSERT_NE(pTextureView, nullptr);
    // A 500-pixel-wide window shows the 64 x 64 page 256 x 256: each quadrant
    // 128 x 128 pixels of exactly its colour (nearest sampling), left of the
    // game's own copy of the sprite.
    EXPECT_EQ(pTextureView->Shown().width, 256);
    EXPECT_EQ(pTextureView->Shown().height, 256);
    int counts[4] = {};
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < 560; ++x) {
            const uint32_t p = At(f.pixels, x, y) | 0xFF000000u;
            for (int q = 0; q < 4; ++q) counts[q] += p == Quadrant(q % 2 ? 40 : 0, q / 2 ? 40 : 0);
        }
    // The window's 400 pixels show the upper half whole and most of the lower.
    for (int q = 0; q < 4; ++q) EXPECT_GE(counts[q], q < 2 ? 128 * 128 : 128 * 80) << "quadrant " << q;
    solvane::test::CompareWithGolden(f.pixels, kWidth, kHeight, solvane::test::GoldenPath("debug", "overlay_texture.png"),
                                     kOverlayBounds);
}

namespace {

// A silent 16-bit mono WAV of 4410 frames, as hex.
std::string SilentWavHex() { return testsupport::HexOf(testsupport::PcmWav(std::vector<int16_t>(4410, 0), 44100)); }

} // namespace

TEST(OverlayWindows, MemoryAndAudioWindowsShowTheRuntimesOwnFigures)
{
    OverlayMasks keep;
    // Two looping voices, the second at half gain.
    const std::string game = R"(header { version 17; room_order 0; window 640 480 }
audio_groups { group "audiogroup_default" }
sounds { sound "hum" { type wav; hex ")" + SilentWavHex() + R"(" } }
code { entry "start" { asm {
  pushi 1; conv.i.v; pushi 0; conv.i.v; pushi 0; conv.i.v; call audio_play_sound, 3; popnull.v
  pushi 1; conv.i.v; pushi 0; conv.i.v; pushi 0; conv.i.v; call audio_play_sound, 3; pop.v.v self.v
  pushi 0; conv.i.v; push.d 0.5; conv.d.v; push.v self.v; call audio_sound_gain, 3; popnull.v
  exit
} } }
objects { object "player" { event create 0 "start" } }
rooms { room "only" { size 640 480; instance { object 0; id 100001 }; creation_order 100001 } }
)";
    struct Seen {
        bool checked = false;
        int64_t shownUsed = -1, counterUsed = -2;
        int usedMatches = 0;
        CollectorFigures shown, counted;
        std::vector<int32_t> gains;
        size_t rows = 0;
    } seen;
    const FrameRun f = FrameOf(
        game, 12,
        [](int64_t frame) {
            if (frame == 0) {
                GraphicsPerf::ms_DisplayFlags = kOverlayWhole | 16 | 512;
                GraphicsPerf::ms_MinimisedFlags = 0;
            }
        },
        [&](int64_t frame) {
            // In the players' build every thread's allocations count (the
            // audio library's among them), and one may land between the
            // drawing and this read: one of the last frames must match.
            if (frame >= 7 && pGCView && MemoryManager::m_InUse == pGCView->Shown().used) ++seen.usedMatches;
            if (frame != 10 || !pGCView || !pAudio) return;
            seen.checked = true;
            // Read at once after the frame that drew them.
            seen.counterUsed = MemoryManager::m_InUse;
            seen.counted = GC_ReadFigures();
            seen.shownUsed = pGCView->Shown().used;
            seen.shown = pGCView->Shown().collector;
            seen.rows = pAudio->Rows().size();
            for (const AudioVoiceRow& row : pAudio->Rows()) seen.gains.push_back(row.gain);
        });
    if (f.pixels.empty()) GTEST_SKIP() << "no EGL device";
    ASSERT_TRUE(seen.checked);
    EXPECT_GT(seen.usedMatches, 0) << "shown " << seen.shownUsed << ", counted " << seen.counterUsed;
    EXPECT_EQ(seen.shown.frame, seen.counted.frame);
    EXPECT_EQ(seen.shown.generationCollected, seen.counted.generationCollected);
    for (int g = 0; g < GC_GENERATION_COUNT; ++g) EXPECT_EQ(seen.shown.perGeneration[g], seen.counted.perGeneration[g]) << g;
    // The voices the game started, with the library's gain × 65535.
    ASSERT_EQ(seen.rows, 2u);
    std::sort(seen.gains.begin(), seen.gains.end());
    EXPECT_EQ(seen.gains, std::vector<int32_t>({32767, 65535}));
}

TEST(OverlayWindows, FrameTimeTimelineShowsEveryStageOfTheFrame)
{
    OverlayMasks keep;
    // The step spins for 4 ms of the clock, so that the update stage's bar
    // is several pixels wide in any build; the frames are paced, so each
    // has its wait.
    const char* game = R"(header { version 17; room_order 0; window 640 480 }
code { entry "burn" { asm {
  call get_timer, 0; pop.v.v self.t0
loop:
  call get_timer, 0; push.v self.t0; sub.v.v; pushi 4000; cmp.lt.i.v; bt loop
  exit
} } }
objects { object "burner" { event step 0 "burn" } }
rooms { room "only" { size 640 480; instance { object 0; id 100001 }; creation_order 100001 } }
)";
    std::vector<std::string> names;
    ImVec2 pos;
    const FrameRun f = FrameOf(
        game, 20,
        [](int64_t frame) {
            if (frame == 0) GraphicsPerf::ms_DisplayFlags = kOverlayWhole | kOverlayFrameRate;
            if (frame == 0) GraphicsPerf::ms_MinimisedFlags = 0;
        },
        [&](int64_t frame) {
            if (frame != 19) return;
            for (int k = 0; k < GraphicsPerf::WholeFrameMarkerCount(); ++k)
                names.push_back(GraphicsPerf::WholeFrameMarkers()[k].name);
            if (ImGuiWindow* w = ImGui::FindWindowByName("###FPS")) pos = w->Pos;
        },
        true);
    if (f.pixels.empty()) GTEST_SKIP() << "no EGL device";
    // Every stage of the frame loop, in the order it runs them.
    EXPECT_EQ(names, std::vector<std::string>({"Total", "TimingWait", "IO&Tamlo", "Update", "Draw", "Garbage Collector"}));
    // Along the title bar: the update stage's red bar, left of the draw
    // stage's yellow one, and the five white ticks of the frame budget (the
    // paced host leaves the wait too short to see).
    const int y = int(pos.y) + 9;
    int firstRed = -1, firstYellow = -1, whiteColumns = 0;
    for (int x = int(pos.x); x < kWidth; ++x) {
        const uint32_t p = At(f.pixels, x, y) | 0xFF000000u;
        if (p == 0xFF0000FFu && firstRed < 0) firstRed = x;
        if (p == 0xFF00FFFFu && firstYellow < 0) firstYellow = x;
        bool white = true;
        for (int dy = -5; dy <= 5; ++dy) white = white && (At(f.pixels, x, y + dy) | 0xFF000000u) == 0xFFFFFFFFu;
        whiteColumns += white;
    }
    EXPECT_GE(firstRed, 0) << "the update bar";
    EXPECT_GT(firstYellow, firstRed) << "the draw bar after it";
    EXPECT_EQ(whiteColumns, 5) << "the ticks";
}
