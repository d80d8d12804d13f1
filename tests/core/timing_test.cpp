/*
 * Checks the microsecond clock, the sleep functions and CTimingSource, the clock that advances
 * once per frame. Sleeps are measured with the standard steady clock, and upper limits are wide so
 * that a busy machine does not fail them. The CTimingSource tests set a rate, call Update once per
 * frame and follow last time, frame time, elapsed time and FPS. The step is fixed by the rate, or
 * measured when there is no rate or fixed step is off.
 */
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <thread>

#include "core/Timing.h"

namespace {

// The first reading in this program, taken before any test runs (and,
// unless another static initialiser reads the clock, before Timing_Init).
const int64_t g_firstReading = Timing_Time();

// Whole microseconds of the monotonic system clock; the division drops the rest, so 5 s and 1999
// ns give 5000001.
int64_t RawUptime()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// Uses the standard library's clock instead of Timing_Time, so an error in the tested clock cannot
// hide a sleep that is too short.
int64_t SteadyMicros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

TEST(TimingClockTest, StartsItselfAndInitRestartsFromZero)
{
    EXPECT_GE(g_firstReading, 0);
    EXPECT_LT(g_firstReading, 1000000);

    Timing_Init();
    const int64_t t = Timing_Time();
    EXPECT_GE(t, 0);
    EXPECT_LT(t, 1000000);
    // Start uptime plus the clock gives the absolute uptime.
    const int64_t diff = Timing_StartUptime() + Timing_Time() - RawUptime();
    EXPECT_LE(diff, 0);
    EXPECT_GT(diff, -1000000);

    int64_t previous = Timing_Time();
    for (int i = 0; i < 1000; ++i) {
        const int64_t now = Timing_Time();
        // Equal readings are allowed, since two calls can fall within the same microsecond.
        ASSERT_GE(now, previous);
        previous = now;
    }
}

TEST(TimingSleepTest, NonPositiveReturnsAtOnceAndShortSleepsLastLongEnough)
{
    const int64_t start = SteadyMicros();
    Timing_Sleep(0);
    // If the sign were dropped, this would sleep a whole second and break the half-second limit
    // below.
    Timing_Sleep(-1000000);
    Timing_Wait(-5, 1);
    EXPECT_LT(SteadyMicros() - start, 500000);

    int64_t before = SteadyMicros();
    Timing_Sleep(20000);
    EXPECT_GE(SteadyMicros() - before, 20000);

    before = SteadyMicros();
    Timing_Wait(20000, 1);
    EXPECT_GE(SteadyMicros() - before, 20000);
}

// Does nothing, but has to be installed: the default action of SIGUSR1 would end the process.
void IgnoreSignal(int) {}

TEST(TimingSleepTest, InterruptedSleepIsContinued)
{
    struct sigaction action = {};
    action.sa_handler = IgnoreSignal;
    sigemptyset(&action.sa_mask);
    struct sigaction old;
    ASSERT_EQ(sigaction(SIGUSR1, &action, &old), 0);

    std::atomic<bool> done{false};
    const pthread_t sleeper = pthread_self();
    std::thread poker([&] {
        while (!done.load()) {
            // A signal comes about every 10 ms, so a sleep that gave up at the first one would end
            // long before its 200 ms.
            pthread_kill(sleeper, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const int64_t before = SteadyMicros();
    Timing_Sleep(200000);
    const int64_t slept = SteadyMicros() - before;
    // The signalling thread has to be joined before the old handler is put back, or a late signal
    // could meet the default action.
    done = true;
    poker.join();
    sigaction(SIGUSR1, &old, nullptr);
    EXPECT_GE(slept, 200000);
}

TEST(TimingSleepTest, SingleCallIsCappedAtThreeSeconds)
{
    const int64_t before = SteadyMicros();
    Timing_Sleep(5000000);
    const int64_t slept = SteadyMicros() - before;
    // Five seconds are asked for and about three expected. The upper limit leaves room for a late
    // wake-up but still excludes the full five.
    EXPECT_GE(slept, 2900000);
    EXPECT_LT(slept, 4500000);
}

class TimingSourceTest : public ::testing::Test {
protected:
    CTimingSource source;
};

TEST_F(TimingSourceTest, StartsWithoutRateAndFixedStepOn)
{
    EXPECT_EQ(source.GetFrameRate(), 0.0);
    EXPECT_TRUE(source.IsFixedStep());
    EXPECT_FALSE(source.IsPaused());
    // 30 is the answer as long as there is neither a rate nor a measured frame.
    EXPECT_EQ(source.GetFPS(), 30.0);
}

TEST_F(TimingSourceTest, FixedStepAdvancesByTruncatedFramePeriod)
{
    struct Case {
        double rate;
        // 1000000 / rate cut to whole microseconds: 60 gives 16666.67, so 16666, and 7 gives
        // 142857.14, so 142857.
        int64_t step;
    } const cases[] = {{60, 16666}, {30, 33333}, {50, 20000}, {144, 6944}, {7, 142857}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        source.SetFrameRate(c.rate);
        const int64_t start = source.GetLastTime();
        EXPECT_GT(start, 0); // reset with a rate reads the clock
        EXPECT_EQ(source.GetFPS(), c.rate);
        for (int k = 1; k <= 3; ++k) {
            if (k == 2) Timing_Sleep(3000); // real time must not matter
            // The dropped fractions are not made up for later: three frames at 60 advance by
            // exactly 49998.
            EXPECT_EQ(source.Update(), start + k * c.step);
            EXPECT_EQ(source.GetFrameTime(), c.step);
        }
        EXPECT_EQ(source.GetElapsed(), 3 * c.step);
        EXPECT_EQ(source.GetFPS(), c.rate);
    }
}

TEST_F(TimingSourceTest, WithoutRateFrameTimeIsMeasured)
{
    source.SetFrameRate(0);
    EXPECT_EQ(source.GetLastTime(), 0);
    EXPECT_EQ(source.GetFPS(), 30.0);

    // The first update measures from 0, the clock's start.
    const int64_t first = source.Update();
    EXPECT_EQ(source.GetFrameTime(), first);

    Timing_Sleep(2000);
    const int64_t second = source.Update();
    const int64_t frame = source.GetFrameTime();
    EXPECT_EQ(frame, second - first);
    EXPECT_GE(frame, 2000);
    EXPECT_EQ(source.GetFPS(), 1000000.0 / frame);
    // The sum of both frames, first + (second - first), is second.
    EXPECT_EQ(source.GetElapsed(), second);
}

TEST_F(TimingSourceTest, FixedStepOffMeasuresDespiteRate)
{
    source.SetFrameRate(60);
    source.SetFixedStep(false);
    source.Reset();
    const int64_t start = source.GetLastTime();
    EXPECT_EQ(source.GetFPS(), 30.0); // nothing measured yet

    Timing_Sleep(2000);
    const int64_t now = source.Update();
    const int64_t frame = source.GetFrameTime();
    EXPECT_EQ(frame, now - start);
    EXPECT_GE(frame, 2000);
    EXPECT_EQ(source.GetFPS(), 1000000.0 / frame);

    source.SetFixedStep(true);
    EXPECT_EQ(source.GetFPS(), 60.0);
    // Back in fixed mode the step is added to the last measured time, not to the time at which
    // fixed mode was left.
    EXPECT_EQ(source.Update(), now + 16666);
}

TEST_F(TimingSourceTest, PausedSourceKeepsElapsedWhileTimeAdvances)
{
    source.SetFrameRate(60);
    const int64_t start = source.GetLastTime();
    source.Update();
    source.Update();
    ASSERT_EQ(source.GetElapsed(), 2 * 16666);

    source.SetPaused(true);
    // A pause holds back only the elapsed total: after this third update the time stands at three
    // steps and elapsed still at two, 33332.
    EXPECT_EQ(source.Update(), start + 3 * 16666);
    EXPECT_EQ(source.GetFrameTime(), 16666);
    EXPECT_EQ(source.GetElapsed(), 2 * 16666);

    source.SetPaused(false);
    source.Update();
    EXPECT_EQ(source.GetElapsed(), 3 * 16666);

    // Reset clears the elapsed time, the frame time and the pause.
    source.SetPaused(true);
    source.Reset();
    EXPECT_EQ(source.GetElapsed(), 0);
    EXPECT_EQ(source.GetFrameTime(), 0);
    EXPECT_FALSE(source.IsPaused());
}

TEST_F(TimingSourceTest, TinyRateDoesNotOverflow)
{
    // One period would be 1e306 microseconds, far beyond int64. The step has to be limited, and so
    // does the sum over 20000 updates, or the time would run backwards.
    source.SetFrameRate(1e-300);
    const int64_t start = source.GetLastTime();
    int64_t previous = start;
    for (int i = 0; i < 20000; ++i) {
        const int64_t now = source.Update();
        ASSERT_GE(now, previous);
        previous = now;
    }
    EXPECT_GT(previous, start);
    EXPECT_GE(source.GetFrameTime(), 0);
}

} // namespace
