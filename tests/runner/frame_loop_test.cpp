// The frame loop as a running game sees it: pacing, a game that asks for the
// debugger, the order of the stages of a step, and the new-room codes that
// end or restart the game.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "LifeGame.h"
#include "core/FrameState.h"
#include "gamedata/GameDataWriter.h"
#include "gamedata/chunks/Gen8.h"
#include "harness/GameHarness.h"
#include "runner/FrameLoop.h"

using namespace solvane;

namespace {

std::vector<uint8_t> GameAt(double speed)
{
    gamedata::GameDataWriter w;
    w.add_string_table();
    gamedata::Gen8Header h;
    h.game_speed = speed;
    gamedata::WriteGen8(w, h);
    return w.Finish();
}

std::vector<std::string> g_stages;

// Wall time and the process's CPU time for `frames` frames, counted from
// the end of the first tick (which includes start-up).
struct Pace {
    double seconds;
    double cpuSeconds;
};

double CpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

Pace PaceOf(double speed, int frames, bool paced = true)
{
    harness::RunOptions options;
    options.paced = paced;
    std::chrono::steady_clock::time_point start;
    double cpuStart = 0;
    options.frames = frames + 1;
    options.afterTick = [&](int64_t frame) {
        if (frame == 1) {
            start = std::chrono::steady_clock::now();
            cpuStart = CpuSeconds();
        }
    };
    harness::RunGameBytes(GameAt(speed), options);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {wall, CpuSeconds() - cpuStart};
}

} // namespace

TEST(FrameLoop, PacesFramesToTheGameSpeedBySleeping)
{
    // The headless host ticks back to back, so the frame loop's own wait is
    // all that paces. Generous bounds: a loaded machine may run late, never
    // early; the wait sleeps instead of spinning, so the process stays well
    // under one core.
    const Pace at60 = PaceOf(60, 60);
    EXPECT_GT(at60.seconds, 0.95);
    // The upper bounds only catch a wait that sleeps far too long. A busy
    // machine (ctest runs tests side by side) delays wake-ups and slows the
    // frames' own work, so the bounds grow by what the same frames take
    // unpaced, measured now.
    const Pace unpaced60 = PaceOf(60, 60, false);
    const double work60 = unpaced60.seconds;
    EXPECT_LT(at60.seconds, 2.5 + 2 * work60);
    // Sleeping costs next to no processor time: the paced run uses what the
    // frames themselves use, plus far less than a waiting loop that spins
    // through the rest of the second would.
    EXPECT_LT(at60.cpuSeconds, unpaced60.cpuSeconds + 0.4 * at60.seconds);
    const Pace at30 = PaceOf(30, 15);
    EXPECT_GT(at30.seconds, 0.45);
    const double work30 = PaceOf(30, 15, false).seconds;
    EXPECT_LT(at30.seconds, 2.0 + 2 * work30);
}

TEST(FrameLoop, GameAskingForTheDebuggerRunsWithoutOne)
{
    // Header byte 0 asks for the debug server; in a run that allows none
    // (the harness's default) nothing may hold the game waiting for one.
    const std::string game = "header { version 17; debug on; room_order 0 }\ncode {\n" +
                             lifetest::Entry("step", lifetest::Say("step")) + R"(}
objects { object "stepper" { event step 0 "step" } }
rooms { room "first" { instance { object 0; id 100001 }; creation_order 100001 } }
)";
    const auto run = lifetest::Run(game, 3);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(lifetest::Transcript(run, {"Waiting for debugger"}),
              (lifetest::Lines{"frame 1", "100001 step", "frame 2", "100001 step", "frame 3", "100001 step"}))
        << run.log;
}

TEST(FrameLoop, StagesOfAStepRunInOrder)
{
    g_stages.clear();
    harness::RunOptions options;
    options.frames = 2;
    options.afterTick = [](int64_t frame) {
        if (frame == 1) g_StepStageObserver = [](const char* s) { g_stages.emplace_back(s); };
    };
    harness::RunGameBytes(GameAt(60), options);
    g_StepStageObserver = nullptr;

    const std::vector<std::string> expected = {
        "animate", "layers", "sequence begin step", "begin step", "networking", "timelines",
        "time sources", "alarms", "keyboard", "joystick", "mouse", "layer effects", "sequences",
        "step", "sprite messages", "movement", "other", "async", "collisions", "sequence end step",
        "end step", "particles", "draw",
    };
    EXPECT_EQ(g_stages, expected);
}

TEST(FrameLoop, PendingRoomChangeSkipsTheRestOfTheStep)
{
    g_stages.clear();
    harness::RunOptions options;
    options.frames = 2;
    options.afterTick = [](int64_t frame) {
        if (frame == 1) {
            g_StepStageObserver = [](const char* s) {
                g_stages.emplace_back(s);
                // A begin-step event asks for room 0.
                if (std::string(s) == "begin step") g_PendingRoom = 0;
            };
        }
    };
    harness::RunGameBytes(GameAt(60), options);
    g_StepStageObserver = nullptr;
    EXPECT_EQ(g_stages, (std::vector<std::string>{"animate", "layers", "sequence begin step", "begin step"}));
}

TEST(FrameLoop, EndCodesEndTheGameAndRestartCodeKeepsItRunning)
{
    for (int code : {ROOM_ENDGAME, ROOM_ABORTGAME}) {
        int64_t ticks = 0;
        harness::RunOptions options;
        options.frames = 50;
        options.afterTick = [&](int64_t frame) {
            ticks = frame;
            if (frame == 3) g_PendingRoom = code;
        };
        auto r = harness::RunGameBytes(GameAt(60), options);
        EXPECT_EQ(r.exitStatus, 0) << code;
        EXPECT_EQ(ticks, 4) << "the frame after the code ends the game, code " << code;
    }

    // Without the exit policy the host restarts the whole runner in place.
    {
        harness::RunOptions options;
        options.frames = 6;
        options.exitOnGameEnd = false;
        int64_t frameAtRestart = -1;
        options.afterTick = [&](int64_t frame) {
            if (frame == 2) g_PendingRoom = ROOM_ENDGAME;
            if (frame == 4) frameAtRestart = g_GameFrame;
        };
        auto r = harness::RunGameBytes(GameAt(60), options);
        EXPECT_EQ(r.exitStatus, 0);
        int first = r.LineOf("Entering main loop.");
        ASSERT_GE(first, 0) << r.log;
        EXPECT_GE(r.LineOf("Entering main loop.") , 0);
        int count = 0;
        for (const auto& line : r.lines) count += line.find("Entering main loop.") != std::string::npos;
        EXPECT_EQ(count, 2) << r.log;
        // Frame counting starts again with the new run.
        EXPECT_EQ(frameAtRestart, 1);
    }

    // Restart (-200) restarts the game inside the running runner.
    {
        int64_t ticks = 0;
        harness::RunOptions options;
        options.frames = 5;
        options.afterTick = [&](int64_t frame) {
            ticks = frame;
            if (frame == 2) g_PendingRoom = ROOM_RESTARTGAME;
            if (frame == 3) {
                EXPECT_EQ(g_PendingRoom, ROOM_NONE);
            }
        };
        auto r = harness::RunGameBytes(GameAt(60), options);
        EXPECT_EQ(ticks, 5);
        int count = 0;
        for (const auto& line : r.lines) count += line.find("Entering main loop.") != std::string::npos;
        EXPECT_EQ(count, 1) << r.log;
    }
}
