// The frame driver: the rate it arms at for the game's speed, timing method
// and display, the move to a timer and back when the method changes, and a
// new arming when the game's speed changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/FrameState.h"
#include "core/SystemLog.h"
#include "core/Timing.h"
#include "platform/FrameDriver.h"

namespace {

// The game's rate and timing method and the display globals, put back afterwards.
struct GameRate {
    double rate = g_GameTimer.GetFrameRate();
    bool fixed = g_GameTimer.IsFixedStep();
    int method = g_FrameTimingMethod;
    bool displayFrames = g_DisplayLinkFrames;
    float refresh = g_DisplayRefreshRate;
    ~GameRate()
    {
        g_GameTimer.SetFrameRate(rate);
        g_GameTimer.SetFixedStep(fixed);
        g_FrameTimingMethod = method;
        g_DisplayLinkFrames = displayFrames;
        g_DisplayRefreshRate = refresh;
    }
    static void Set(double fps, int timingMethod)
    {
        g_GameTimer.SetFrameRate(fps);
        g_GameTimer.SetFixedStep(true);
        g_FrameTimingMethod = timingMethod;
    }
};

TEST(FrameDriver, ArmsAtTheGamesRateOrTheDisplaysWhateverTheMethodAsks)
{
    GameRate keep;
    const struct {
        double speed;
        int method;
        float display;
        int preferred;
        int64_t period;
    } cases[] = {
        {30, 1, 120, 30, 33333},
        {30, 2, 120, 120, 8333},
        {60, 1, 0, 60, 16666},  // a display that does not say counts as 60 Hz
        {59.9, 1, 60, 59, 16949},
    };
    for (const auto& c : cases) {
        GameRate::Set(c.speed, c.method);
        FrameDriver driver;
        driver.Init(c.display, true);
        driver.SetFrameTimer();
        EXPECT_TRUE(driver.DisplayMode());
        EXPECT_EQ(driver.PreferredFramesPerSecond(), c.preferred) << c.speed << " at " << c.display;
        EXPECT_EQ(driver.RefreshPeriod(), c.period) << c.speed << " at " << c.display;
        EXPECT_EQ(g_DisplayRefreshRate, c.display > 0 ? c.display : 60.0f);
    }
    // With no display to pace them, refreshes do not wait and the frame
    // loop keeps its own wait.
    GameRate::Set(30, 1);
    FrameDriver headless;
    headless.Init(60, false);
    headless.SetFrameTimer();
    headless.BeforeRefresh();
    EXPECT_EQ(headless.PreferredFramesPerSecond(), 30);
    EXPECT_EQ(headless.RefreshPeriod(), 0);
    EXPECT_FALSE(g_DisplayLinkFrames);
}

TEST(FrameDriver, FollowsTheTimingMethodAndTheGamesSpeedAtTheNextRefresh)
{
    GameRate keep;
    std::vector<std::string> lines;
    LogSink previous = SystemLog_SetSink([&lines](std::string_view line) { lines.emplace_back(line); });
    GameRate::Set(30, 1);
    FrameDriver driver;
    driver.Init(60, true);
    driver.SetFrameTimer();

    const struct {
        double speed;
        int method;
        bool displayMode;
        int64_t period;
        const char* log;  // what arming logged, or null
    } refreshes[] = {
        {30, 0, false, 33333, "AnimationTimer being setup with interval 0.033333"},
        {30, 0, false, 33333, nullptr},  // armed already: nothing new
        {50, 0, false, 20000, "AnimationTimer being setup with interval 0.020000"},
        {50, 1, true, 20000, nullptr},
        {25, 1, true, 40000, nullptr},
    };
    for (const auto& r : refreshes) {
        lines.clear();
        GameRate::Set(r.speed, r.method);
        driver.BeforeRefresh();
        EXPECT_EQ(driver.DisplayMode(), r.displayMode) << r.speed << " method " << r.method;
        EXPECT_EQ(g_DisplayLinkFrames, r.displayMode) << r.speed << " method " << r.method;
        EXPECT_EQ(driver.RefreshPeriod(), r.period) << r.speed << " method " << r.method;
        EXPECT_DOUBLE_EQ(driver.CurrentRoomSpeed(), r.speed);
        EXPECT_EQ(lines, r.log ? std::vector<std::string>{r.log} : std::vector<std::string>{})
            << r.speed << " method " << r.method;
    }
    SystemLog_SetSink(std::move(previous));
}

} // namespace
