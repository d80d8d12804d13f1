// The overlay frame: timing markers and the real frame rate, the log
// text's trimming, and whole frames of the overlay drawn headless through
// the runtime's own batch (its menu bar; the log console with lines),
// compared with golden images and with Dear ImGui's own style colours.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <imgui.h>

#include "debug/GraphicsPerf.h"
#include "core/Mutex.h"
#include "debug/overlay/ImGuiPlatform.h"
#include "debug/overlay/OverlayLog.h"
#include "gfx/GraphicsDevice.h"
#include "harness/GameHarness.h"
#include "platform/Gamepads.h"
#include "platform/headless/Host.h"
#include "support/GoldenImage.h"

namespace {

// Restores the masks and settings a test changes.
struct OverlayMasks {
    unsigned open = GraphicsPerf::ms_DisplayFlags, collapsed = GraphicsPerf::ms_MinimisedFlags;
    ~OverlayMasks()
    {
        GraphicsPerf::ms_DisplayFlags = open;
        GraphicsPerf::ms_MinimisedFlags = collapsed;
        GraphicsPerf::ResetSettings();
    }
};

// The model of the trim: the shortest cut at a line start that leaves at
// most limit bytes, found by scanning for the breaks independently; with no
// such line start, the last limit bytes.
std::string ModelTrim(const std::string& text, size_t limit)
{
    if (text.size() <= limit) return text;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool lineStart = i > 0 && (text[i - 1] == '\n' || text[i - 1] == '\r') &&
                               !((text[i] == '\n' || text[i] == '\r') && text[i] != text[i - 1]);
        if (lineStart && text.size() - i <= limit) return text.substr(i);
    }
    return text.substr(text.size() - limit);
}

} // namespace

TEST(OverlayLog, TrimCutsWholeLinesFromTheFront)
{
    const std::string line100(99, 'x');
    std::string many;
    for (int i = 0; i < 103; ++i) many += line100 + "\n";  // 10300 bytes
    const struct {
        const char* name;
        std::string text;
        size_t limit;
    } cases[] = {
        {"10300 bytes in 100-byte lines", many, 10240},
        {"one line longer than the limit", std::string(20000, 'y'), 10240},
        {"a long first line, then short ones", std::string(50, 'a') + "\nbb\ncc\n", 6},
        {"crlf counts as one break", "aaaa\r\nbb\r\ncc", 5},
        {"lfcr counts as one break", "aaaa\n\rbb\n\rcc", 5},
        {"lone cr ends a line", "aaaa\rbb\rcc", 5},
        {"empty lines", "\n\n\n\nabc", 4},
        {"under the limit", "short\ntext\n", 64},
        {"a long line, then a break at the very end", std::string(300, 'z') + "\n", 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.text;
        OverlayLog_Trim(text, c.limit);
        EXPECT_EQ(text, ModelTrim(c.text, c.limit));
    }
    std::string trimmed = many;
    OverlayLog_Trim(trimmed, 10240);
    EXPECT_EQ(trimmed.size(), 10200u) << "the 102 whole lines that fit";

    // A cut inside a line never splits a character: "é" is two bytes.
    std::string accents;
    for (int i = 0; i < 40; ++i) accents += "\xc3\xa9";
    OverlayLog_Trim(accents, 9);
    EXPECT_EQ(accents, "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9");
}

TEST(OverlayLog, EveryLineAfterSetUpReachesTheBufferWithinTheLimit)
{
    ImGui_OutputFunc("first line\n");
    for (int i = 0; i < 2000; ++i) ImGui_OutputFunc("another line of the log\n");
    EXPECT_LE(ImGuiTextBuff().size(), size_t(ImGuiTextBuffLimit));
    EXPECT_EQ(ImGuiTextBuff().rfind("another line of the log\n"), ImGuiTextBuff().size() - 24);
    ImGuiTextBuff().clear();
}

TEST(OverlayLog, LinesFromOtherThreadsArriveWhole)
{
    ImGuiTextBuff().clear();
    const int limit = ImGuiTextBuffLimit;
    ImGuiTextBuffLimit = 1 << 20;
    std::vector<std::thread> writers;
    for (int t = 0; t < 3; ++t)
        writers.emplace_back([t] {
            const std::string line = "writer " + std::to_string(t) + " says something long enough to interleave\n";
            for (int i = 0; i < 300; ++i) ImGui_OutputFunc(line.c_str());
        });
    for (int i = 0; i < 50; ++i) {
        ImGuiTextMutex().Lock();
        const size_t size = ImGuiTextBuff().size();
        ImGuiTextMutex().Unlock();
        EXPECT_LE(size, size_t(1) << 20);
    }
    for (std::thread& w : writers) w.join();
    std::string text = ImGuiTextBuff();
    ImGuiTextBuffLimit = limit;
    ImGuiTextBuff().clear();
    int lines = 0;
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1, ++lines) {
        const std::string line = text.substr(at, end - at);
        ASSERT_EQ(line.rfind("writer ", 0), 0u) << line;
        ASSERT_EQ(line.substr(8), " says something long enough to interleave") << line;
    }
    EXPECT_EQ(lines, 900);
}

TEST(GraphicsPerf, MarkersAndTheRealFrameRate)
{
    OverlayMasks keep;
    GraphicsPerf::ms_DisplayFlags = 0;  // hidden: the figures still run
    GraphicsPerf::BeginFrame();
    for (int i = 0; i < 1100; ++i) GraphicsPerf::Push(0xFF0000FF, "Update");
    EXPECT_EQ(GraphicsPerf::MarkerCount(), GraphicsPerf::kMaxMarkers) << "markers past 1024 are dropped";
    for (int i = 0; i < 1100; ++i) GraphicsPerf::Pop();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int32_t framesBefore = GraphicsPerf::ms_frameCount;
    GraphicsPerf::EndFrame();
    EXPECT_EQ(GraphicsPerf::ms_frameCount, framesBefore + 1);
    const PerfMarker& total = GraphicsPerf::Markers()[0];
    EXPECT_STREQ(total.name, "Total");
    EXPECT_EQ(total.colour, 0xFF000080u);
    EXPECT_GE(total.end - total.start, 20000u);
    EXPECT_NEAR(GraphicsPerf::RealFrameRate(), 1e6 / double(total.end - total.start), 0.01);

    // A Pop with nothing open changes nothing; Push outside a frame opens one.
    GraphicsPerf::Pop();
    GraphicsPerf::Push(0xFF00FFFF, "Draw");
    EXPECT_EQ(GraphicsPerf::MarkerCount(), 2);
    EXPECT_STREQ(GraphicsPerf::Markers()[1].name, "Draw");
    GraphicsPerf::EndFrame();
}

namespace {

constexpr int kWidth = 640, kHeight = 480;

// show_debug_overlay(true) or show_debug_log(true) at creation; from its
// third step on, the step logs three numbered lines, one a frame.
std::string OverlayGame(const char* opener, int scale = 1)
{
    const std::string call = scale == 1 ? std::string("pushi 1; conv.i.v; call ") + opener + ", 1"
                                        : "pushi " + std::to_string(scale) + "; conv.i.v; pushi 0; conv.i.v; pushi 1; conv.i.v; call " +
                                              opener + ", 3";
    return std::string(R"(header { version 17; room_order 0; window 640 480 }
code {
entry "start" { asm {
  )") + call + R"(; popnull.v
  pushi 0; pop.v.i self.n
  exit
} }
entry "step" { asm {
  push.v self.n; pushi 1; conv.i.v; add.v.v; pop.v.v self.n
  push.v self.n; pushi 3; cmp.lt.i.v; bt done
  push.v self.n; pushi 5; cmp.gt.i.v; bt done
  push.s "log line "; conv.s.v; push.v self.n; call string, 1; add.v.v
  call show_debug_message, 1; popnull.v
done:
  exit
} }
}
objects { object "logger" { event create 0 "start"; event step 0 "step" } }
rooms { room "only" { size 640 480; instance { object 0; id 100001 }; creation_order 100001 } }
)";
}

std::vector<uint32_t> FrameOf(const std::string& description, int64_t frame)
{
    std::vector<uint32_t> pixels;
    solvane::harness::RunOptions options;
    options.frames = frame;
    options.beforeTick = [&](int64_t f, HeadlessHost&) {
        // Only the game's own lines: start-up's (with times and addresses)
        // and those of games run before are dropped.
        if (f <= 2) ImGuiTextBuff().clear();
        // A blinking text cursor would make the frame depend on the clock.
        if (ImGui::GetCurrentContext()) ImGui::GetIO().ConfigInputTextCursorBlink = false;
        // The frame-time window, which show_debug_overlay opens (while the
        // game starts, before the first tick), shows after its first five
        // drawn frames in the whole run and takes its size from the display
        // it first shows on, so whether and how it is in a picture would
        // depend on the games run before: it stays closed.
        GraphicsPerf::ms_DisplayFlags &= ~kOverlayFrameRate;
    };
    options.afterTick = [&](int64_t f) {
        if (f + 1 != frame || !Graphics::Initialised()) return;
        pixels.assign(size_t(kWidth) * kHeight, 0);
        if (!Graphics::ReadPixels(0, 0, kWidth, kHeight, reinterpret_cast<uint8_t*>(pixels.data()))) pixels.clear();
    };
    const auto run = solvane::harness::RunDescription(description, options);
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    return pixels;
}

uint32_t At(const std::vector<uint32_t>& frame, int x, int y) { return frame[size_t(y) * kWidth + size_t(x)]; }

int Channel(uint32_t p, int c) { return int((p >> (8 * c)) & 0xFF); }

// Dear ImGui's dark style: a colour of its table over the colour below.
uint32_t Over(float r, float g, float b, float a, uint32_t below)
{
    auto mix = [&](float top, int c) { return uint32_t(top * 255.0f * a + float(Channel(below, c)) * (1 - a) + 0.5f); };
    return mix(r, 0) | mix(g, 1) << 8 | mix(b, 2) << 16 | 0xFF000000u;
}

void ExpectNear(uint32_t got, uint32_t want, int tolerance, const char* what)
{
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(Channel(got, c), Channel(want, c), tolerance) << what << " channel " << c;
}

constexpr solvane::test::GoldenBounds kOverlayBounds = {0.5, 4};

} // namespace

TEST(OverlayFrame, MenuBarDrawsOverTheGame)
{
    OverlayMasks keep;
    const std::vector<uint32_t> frame = FrameOf(OverlayGame("show_debug_overlay"), 5);
    if (frame.empty()) GTEST_SKIP() << "no EGL device";
    const uint32_t room = At(frame, 240, 300);
    // Dear ImGui's dark style: the menu bar is (0.14, 0.14, 0.14), opaque.
    ExpectNear(At(frame, 2, 2), Over(0.14f, 0.14f, 0.14f, 1.0f, room), 2, "menu bar");
    ExpectNear(At(frame, 240, 100), room, 0, "the game below the bar");
    solvane::test::CompareWithGolden(frame, kWidth, kHeight, solvane::test::GoldenPath("debug", "overlay_menu_bar.png"),
                                     kOverlayBounds);
}

TEST(OverlayFrame, ScaleTwoDrawsTheMenuBarTwiceAsTall)
{
    OverlayMasks keep;
    const std::vector<uint32_t> one = FrameOf(OverlayGame("show_debug_overlay"), 5);
    const std::vector<uint32_t> two = FrameOf(OverlayGame("show_debug_overlay", 2), 5);
    if (one.empty() || two.empty()) GTEST_SKIP() << "no EGL device";
    // The bar's height: rows of its colour down the left edge.
    auto barRows = [](const std::vector<uint32_t>& frame) {
        const uint32_t bar = At(frame, 2, 2);
        int rows = 0;
        for (int y = 0; y < kHeight; ++y) rows += At(frame, 2, y) == bar;
        return rows;
    };
    EXPECT_GT(barRows(one), 10);
    EXPECT_NEAR(barRows(two), 2 * barRows(one), 1);
}

TEST(OverlayFrame, LogConsoleShowsTheLoggedLines)
{
    OverlayMasks keep;
    const std::vector<uint32_t> frame = FrameOf(OverlayGame("show_debug_log"), 6);
    if (frame.empty()) GTEST_SKIP() << "no EGL device";
    const uint32_t room = At(frame, 20, 300);  // left of the console window
    // The console window's background: WindowBg (0.06, 0.06, 0.06) at the
    // overlay's alpha 0.8 over the room, right of its text lines.
    ExpectNear(At(frame, 520, 200), Over(0.06f, 0.06f, 0.06f, 0.8f, room), 2, "console background");
    // Lit text pixels inside the scrolling region's top rows.
    int lit = 0;
    for (int y = 80; y < 140; ++y)
        for (int x = 60; x < 300; ++x) lit += Channel(At(frame, x, y), 0) > 200;
    EXPECT_GT(lit, 100) << "the log's lines are drawn";
    solvane::test::CompareWithGolden(frame, kWidth, kHeight,
                                     solvane::test::GoldenPath("debug", "overlay_log_console.png"), kOverlayBounds);
}

TEST(OverlayFrame, GamepadNavigationTakesTheChosenConnectedPad)
{
    OverlayMasks keep;
    struct Case {
        const char* name;
        bool enable;
        int index;  // -2: the connected pad's own slot
        bool hasGamepad;
    };
    const Case cases[] = {
        {"the first connected pad", true, -1, true},
        {"the pad by its slot", true, -2, true},
        {"a slot without a pad", true, 4, false},
        {"gamepads off", false, -1, false},
    };
    std::vector<std::string> wrong;
    bool checked = false;
    solvane::harness::RunOptions options;
    options.frames = 3;
    options.beforeTick = [](int64_t f, HeadlessHost& host) {
        if (f == 0) host.InjectGamepadConnect(7, 2, "Scripted Pad");
    };
    options.afterTick = [&](int64_t f) {
        if (f != 1 || !ImGui::GetCurrentContext()) return;
        checked = true;
        int slot = -1;
        for (int i = 0; i < GamepadCount() && slot < 0; ++i)
            if (Gamepad(i) && Gamepad(i)->connected()) slot = i;
        for (const Case& c : cases) {
            GraphicsPerf::ms_debugGamepadEnable = c.enable;
            GraphicsPerf::ms_debugGamepadIndex = c.index == -2 ? slot : c.index;
            ImGui_ImplQB_NewFrame();
            const bool has = (ImGui::GetIO().BackendFlags & ImGuiBackendFlags_HasGamepad) != 0;
            if (has != c.hasGamepad) wrong.push_back(c.name);
        }
        if (slot < 0) wrong.push_back("no pad connected");
    };
    const auto run = solvane::harness::RunDescription(OverlayGame("show_debug_overlay"), options);
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    if (!checked) GTEST_SKIP() << "no EGL device: no overlay";
    EXPECT_TRUE(wrong.empty()) << wrong.front();
}
