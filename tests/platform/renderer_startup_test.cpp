// The renderer's start-up states, one step per refresh, with a fake runner,
// clock and bundle: when the runner starts, what the splash shows and for
// how long, a start again after the game ends, and the time each state took.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/SystemLog.h"
#include "platform/RendererStartup.h"

namespace {

using Calls = std::vector<std::string>;

// Stands in for the runner, the clock and the bundle. A test sets the fields to steer what the
// renderer is told, and reads calls and alphas to see what it did and in which order.
struct FakeHooks : RendererHooks {
    int64_t now = 1000;
    bool running = true;
    bool flips = true;
    bool splash = true;
    int width = 1024, height = 768;
    // The only paths FileExists reports as present.
    std::set<std::string> files;
    Calls calls;
    // One entry per splash drawn. Drawings are kept apart from calls, so the lists of expected
    // calls do not mention them.
    std::vector<float> alphas;

    int64_t Now() override { return now; }
    void StartRunner() override { calls.push_back("start"); }
    void RunFrame() override { calls.push_back("frame"); }
    bool GameRunning() override { return running; }
    void CleanUpForRestart() override { calls.push_back("clean up"); }
    bool FrameFlipped() override { return flips; }
    void LayoutSubviews() override { calls.push_back("layout"); }
    bool SplashShown() override { return splash; }
    std::string ResourcePath() override { return "/b"; }
    bool FileExists(const std::string& path) override { return files.count(path) != 0; }
    // Loading succeeds for any path, whether or not it is in files, and gives four dummy bytes.
    // The recorded path is what the tests look at.
    bool LoadFile(const std::string& path, std::vector<uint8_t>& bytes) override
    {
        calls.push_back("load " + path);
        bytes.assign(4, 1);
        return true;
    }
    void BackbufferSize(int& w, int& h) override { w = width, h = height; }
    void ClearScreen() override { calls.push_back("clear"); }
    void RenderSplash(const std::vector<uint8_t>&, int, float, float, float, float alpha) override
    {
        alphas.push_back(alpha);
    }
    void FreeSplash() override { calls.push_back("free splash"); }
    bool TouchHeld() override { return false; }
};

// Log lines written while it lives.
struct LogCapture {
    std::vector<std::string> lines;
    LogSink previous;
    LogCapture()
    {
        // The sink holds a pointer to this object, so the earlier sink is kept and put back by the
        // destructor before the lines go away.
        previous = SystemLog_SetSink([this](std::string_view line) { lines.emplace_back(line); });
    }
    ~LogCapture() { SystemLog_SetSink(std::move(previous)); }
    // True when the text occurs anywhere in a captured line, not only as the whole line.
    bool Has(const std::string& text) const
    {
        for (const std::string& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
};

// Walks the states refresh by refresh, through one game end and the start that follows it.
TEST(RendererStartup, WithoutVideoTheRunnerStartsOnTheThirdRefreshAndAgainAfterTheGameEnds)
{
    LogCapture log;
    FakeHooks hooks;
    hooks.files = {"/b/launchscreen-landscape.png"};
    RendererStartup renderer(hooks);

    // Each row gives what the runner reports during one refresh, then the state afterwards and the
    // calls made in that refresh alone. When the game ends, the state goes back to starting the
    // runner and not to the splash, so the image is not loaded again.
    const struct {
        bool running, flips;
        int32_t state;
        Calls calls;
    } refreshes[] = {
        {true, true, kStartupSplashImage, {"clear", "load /b/launchscreen-landscape.png"}},
        {true, true, kStartupStartRunner, {}},
        {true, true, kStartupRunning, {"free splash", "start", "layout"}},
        {true, true, kStartupRunning, {"frame"}},
        {true, false, kStartupRunning, {"frame"}},
        {false, true, kStartupStartRunner, {"frame", "clean up"}},
        // The next start has no splash left to free.
        {true, true, kStartupRunning, {"start", "layout"}},
    };
    int n = 0;
    for (const auto& r : refreshes) {
        ++n;
        hooks.calls.clear();
        hooks.running = r.running;
        hooks.flips = r.flips;
        // The clock advances by a larger step each time, so that the states get different
        // durations. It reads 2000, 4000, 7000, 11000, 16000, 22000 and 29000 at the seven
        // refreshes. Running lasts from 7000 to 22000, which is the 15000 in the log, and the
        // second start state from 22000 to 29000.
        hooks.now += 1000 * n;
        // Remembers where the log stood, so that only lines written by this refresh are searched.
        const size_t noFlipBefore = log.lines.size();
        renderer.Render();
        EXPECT_EQ(renderer.State(), r.state) << "refresh " << n;
        EXPECT_EQ(hooks.calls, r.calls) << "refresh " << n;
        bool noFlip = false;
        for (size_t i = noFlipBefore; i < log.lines.size(); ++i)
            noFlip |= log.lines[i] == "Process state called with no flip so not presenting";
        // The message must appear in the refresh without a flip and in no other.
        EXPECT_EQ(noFlip, !r.flips) << "refresh " << n;
    }
    // Over the seven refreshes the splash is drawn once, at full opacity.
    EXPECT_EQ(hooks.alphas, std::vector<float>{1.0f});

    // Each state's time, in the order the states were left, with the
    // runner's start logged between its two states.
    const std::vector<std::string> expected = {
        "Start-up state 0 (initial) took 0 usecs",     "Start-up state 1 (splash image) took 2000 usecs",
        "Start-up state 2 (start runner) took 3000 usecs", "InitRunner",
        "Start-up state 3 (runner starting) took 0 usecs", "Start-up state 7 (running) took 15000 usecs",
        "Start-up state 2 (start runner) took 7000 usecs",  "InitRunner",
        "Start-up state 3 (runner starting) took 0 usecs",
    };
    // Other log lines are dropped but the order is kept, which lets the comparison check that
    // "InitRunner" falls between states 2 and 3.
    std::vector<std::string> seen;
    for (const std::string& l : log.lines)
        if (l.rfind("Start-up state", 0) == 0 || l == "InitRunner") seen.push_back(l);
    EXPECT_EQ(seen, expected);
}

// Follows the path with a video: the video state, then the fade, then the runner's start.
TEST(RendererStartup, AfterAVideoThePostVideoSplashFadesInAndTheRunnerStartsOnceTheFadeIsOver)
{
    LogCapture log;
    FakeHooks hooks;
    // The fake surface is 1024 x 768, so the video looked for is the 4x3 landscape one. The second
    // file is the image shown after it.
    hooks.files = {"/b/games/h265/4x3/4x3_landscape.mp4",
                   "/b/games/postvideosplash/qxgpostvideo_launchscreen-landscape.png"};
    RendererStartup renderer(hooks);
    renderer.Render();
    EXPECT_EQ(renderer.State(), kStartupSplashVideo);
    EXPECT_TRUE(log.Has("Found video splash directory - enabling flow"));
    // No video plays here: the next refresh goes on as after a video.
    renderer.Render();
    EXPECT_TRUE(renderer.VideoShown());
    ASSERT_EQ(renderer.State(), kStartupSplashFade);
    // The calls were not cleared between the two refreshes, so this is the whole record so far:
    // one clear and one load, with nothing started yet.
    EXPECT_EQ(hooks.calls, (Calls{"clear", "load /b/games/postvideosplash/qxgpostvideo_launchscreen-landscape.png"}));
    // The clock has not moved since the fade was entered, so this is the moment the fade's age
    // counts from.
    const int64_t start = hooks.now;

    // The opacity is the age divided by 2330000 microseconds, held at 1: 1165000 gives 0.5. The
    // state lasts a little longer than the fade, and is left only when the age is above 2350000,
    // so 2350000 itself still stays and 2350001 goes on.
    const struct {
        int64_t age;
        float alpha;
        int32_t state;
    } steps[] = {
        {1165000, 0.5f, kStartupSplashFade},
        {2330000, 1.0f, kStartupSplashFade},
        {2350000, 1.0f, kStartupSplashFade},
        {2350001, 1.0f, kStartupStartRunner},
    };
    for (const auto& s : steps) {
        // Set from the start of the fade and not added to the last step, so each age stands by
        // itself.
        hooks.now = start + s.age;
        renderer.Render();
        EXPECT_FLOAT_EQ(renderer.SplashAlpha(), s.alpha) << s.age;
        EXPECT_EQ(renderer.State(), s.state) << s.age;
    }
}

// Covers the two ways to reach the runner with no image, and counts the refreshes each one takes.
TEST(RendererStartup, WithoutASplashImageOrWithSplashesOffNothingIsLoadedOrDrawn)
{
    const struct {
        const char* name;
        bool splash;
        std::set<std::string> files;
        // The first case takes four: to the video, to the fade, to the runner's start and to
        // running. With splashes off it takes three, as many as a start without a video.
        int refreshes;  // until the runner runs
    } cases[] = {
        // A video whose post-video image is missing: the fade ends at once.
        {"no post-video image", true, {"/b/games/h265/4x3/4x3_landscape.mp4"}, 4},
        // Splashes off: neither the video nor the image is looked at.
        {"splashes off", false, {"/b/games/h265/4x3/4x3_landscape.mp4", "/b/launchscreen-landscape.png"}, 3},
    };
    for (const auto& c : cases) {
        LogCapture log;
        FakeHooks hooks;
        hooks.splash = c.splash;
        hooks.files = c.files;
        RendererStartup renderer(hooks);
        int refreshes = 0;
        // The limit of ten turns a state that never moves on into a failed count instead of an
        // endless loop.
        while (renderer.State() != kStartupRunning && refreshes < 10) {
            renderer.Render();
            ++refreshes;
        }
        EXPECT_EQ(refreshes, c.refreshes) << c.name;
        EXPECT_TRUE(hooks.alphas.empty()) << c.name;
        // rfind with position 0 matches only at the start of the string, so the result is 0
        // exactly when the call begins with "load".
        for (const std::string& call : hooks.calls) EXPECT_NE(call.rfind("load", 0), 0u) << c.name << ": " << call;
        // The video file exists in both cases, so the log line depends on the splash setting
        // alone, and that setting serves as the expected value.
        EXPECT_EQ(log.Has("Found video splash"), c.splash) << c.name;
    }
}

// Checks the path by itself, with no hooks and no files on disk.
TEST(RendererStartup, SplashVideoFollowsTheSurfacesAspectOrientationAndSize)
{
    // The ratio of the longer to the shorter side picks the folder: 2388 / 1668 is about 1.43 and
    // goes to 4.3x3, while 2732 / 2048 is about 1.33 and goes to 4x3. For 16x10 and 16x9 the
    // longer side also picks a size folder, so 1080 x 1920 uses the 1920 one just as 1920 x 1080
    // does. The file carries the first number of its folder: a width of 1280 gets the 1440 video.
    const struct {
        int width, height;
        const char* path;
    } cases[] = {
        {2388, 1668, "/r/games/h265/4.3x3/4.3x3_landscape.mp4"},
        {2732, 2048, "/r/games/h265/4x3/4x3_landscape.mp4"},
        {1668, 2388, "/r/games/h265/4.3x3/4.3x3_portrait.mp4"},
        {2560, 1600, "/r/games/h265/16x10/2880_2560_2304/16x10_landscape_2880.mp4"},
        {1280, 800, "/r/games/h265/16x10/1440_1280/16x10_landscape_1440.mp4"},
        {1920, 1080, "/r/games/h265/16x9/1920_1366_1334_1136/16x9_landscape_1920.mp4"},
        {2208, 1242, "/r/games/h265/16x9/2560_2208/16x9_landscape_2560.mp4"},
        {3840, 2160, "/r/games/h265/16x9/4096_3840/16x9_landscape_4096.mp4"},
        {1080, 1920, "/r/games/h265/16x9/1920_1366_1334_1136/16x9_portrait_1920.mp4"},
        {5120, 2880, "/r/games/h265/16x9/5120_and_higher/16x9_landscape_5120.mp4"},
        {2532, 1170, "/r/games/h265/19.5x9/19.5x9_landscape.mp4"},
        // Square is landscape; an empty surface falls to the last row.
        {500, 500, "/r/games/h265/19.5x9/19.5x9_landscape.mp4"},
        {0, 0, "/r/games/h265/19.5x9/19.5x9_landscape.mp4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetSplashVideoPath("/r", c.width, c.height), c.path) << c.width << " x " << c.height;
}

} // namespace
