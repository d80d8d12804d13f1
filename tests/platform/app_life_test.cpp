// The application's life on the headless host: focus lost gives the game
// one paused step, focus regained one "onResume" system event, and going
// to the background suspends audio until the return, whatever repeats. The
// first frame also brings audio's status event.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "audio/front/AudioFront.h"
#include "core/Console.h"
#include "core/SystemLog.h"
#include "gamedata/description/Description.h"
#include "harness/GameHarness.h"
#include "platform/OsPause.h"
#include "platform/headless/Host.h"
#include "platform/sdl/WindowHost.h"
#include "support/WavImage.h"

namespace {

using Lines = std::vector<std::string>;

// Prints the event type of every system event it hears.
const char* const kListeningGame = R"(header { version 17; room_order 0 }
code {
entry "system" { asm {
push.s "> system "; conv.s.v; push.s "event_type"; conv.s.v; push.v self.async_load
call ds_map_find_value, 2; call string, 1; add.v.v; call show_debug_message, 1; popnull.v
exit
} }
}
objects { object "listener" { event other 75 "system" } }
rooms { room "only" { instance { object 0; id 100001 }; creation_order 100001 } }
)";

TEST(AppLife, FocusAndBackgroundReachTheGameAndAudioOncePerChange)
{
    // What each tick (counted from 1) gets injected before it.
    const std::vector<std::pair<int64_t, AppEvent>> events = {
        {2, AppEvent::FocusLost},  {4, AppEvent::FocusGained}, {5, AppEvent::Minimised},
        {6, AppEvent::Minimised},  {7, AppEvent::Restored},    {8, AppEvent::Restored},
    };
    struct After {
        bool paused, suspended, devicePaused, inputPaused;
        bool operator==(const After&) const = default;
    };
    std::vector<After> after;
    solvane::harness::RunOptions options;
    options.frames = 8;
    options.beforeTick = [&](int64_t frame, HeadlessHost& host) {
        DebugConsoleOutput("> frame %d\n", static_cast<int>(frame + 1));
        for (const auto& [tick, event] : events)
            if (tick == frame + 1) host.InjectAppEvent(event);
    };
    options.afterTick = [&](int64_t) {
        after.push_back({OSPause_IsPaused(), Audio_Suspended(), Audio_DevicePaused(), Audio_InputPaused()});
    };
    const auto run = solvane::harness::RunDescription(kListeningGame, options);
    ASSERT_EQ(run.exitStatus, 0) << run.log;

    Lines transcript;
    for (const std::string& line : run.lines)
        if (line.rfind("> ", 0) == 0) transcript.push_back(line.substr(2));
        else if (line.rfind("Pause event has been", 0) == 0) transcript.push_back(line);
    // The safe area's event has a type but no event type.
    EXPECT_EQ(transcript, (Lines{"frame 1", "system audio_system_status", "system undefined", "frame 2",
                                 "Pause event has been registered for this frame", "frame 3",
                                 "Pause event has been unregistered", "frame 4", "system onResume", "frame 5",
                                 "frame 6", "frame 7", "frame 8"}))
        << run.log;

    const After none{false, false, false, false}, paused{true, false, false, false}, away{false, true, true, true};
    EXPECT_EQ(after, (std::vector<After>{none, paused, none, none, away, away, none, none}));
    EXPECT_FALSE(run.Contains("Prevented call")) << run.log;
}

// One second of silence at 2000 frames a second, 16-bit mono, as hex.
std::string SilentWavHex() { return testsupport::HexOf(testsupport::PcmWav(std::vector<int16_t>(2000, 0), 2000)); }

// While the application is away its sound stands still: a looping voice's
// position printed every frame does not move over the frames spent in the
// background, wall time passing, and moves on again after the return.
TEST(AppLife, AVoiceStandsStillWhileTheApplicationIsAway)
{
    const std::string game = "header { version 17; room_order 0 }\n"
                             "audio_groups { group \"audiogroup_default\" }\n"
                             "sounds { sound \"hush\" { type wav; hex \"" + SilentWavHex() + "\" } }\n" + R"(
code {
entry "create" { asm {
push.i 1; conv.i.v; push.i 0; conv.i.v; push.i 0; conv.i.v; call audio_play_sound, 3; pop.v.v global.voice
exit
} }
entry "step" { asm {
push.s "> at "; conv.s.v; push.v global.voice; call audio_sound_get_track_position, 1; call string, 1; add.v.v
call show_debug_message, 1; popnull.v
exit
} }
}
objects { object "player" { event create 0 "create"; event step 0 "step" } }
rooms { room "only" { instance { object 0; id 100001 }; creation_order 100001 } }
)";
    solvane::harness::RunOptions options;
    options.frames = 12;
    options.beforeTick = [&](int64_t frame, HeadlessHost& host) {
        if (frame + 1 == 3) host.InjectAppEvent(AppEvent::Minimised);
        if (frame + 1 == 7) host.InjectAppEvent(AppEvent::Restored);
        usleep(60000);
    };
    const auto run = solvane::harness::RunDescription(game, options);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    Lines at;
    for (const std::string& line : run.lines)
        if (line.rfind("> at ", 0) == 0) at.push_back(line.substr(5));
    ASSERT_EQ(at.size(), 12u) << run.log;
    // Frames 4 to 6 lie wholly in the background.
    EXPECT_EQ(at[4], at[3]) << run.log;
    EXPECT_EQ(at[5], at[3]) << run.log;
    // Five frames of 60 ms after the return: the voice has moved on.
    EXPECT_NE(at[11], at[5]) << run.log;
}

// The window host turns SDL's window events into the same hooks. SDL's
// window-less driver stands in for a display: the game runs without drawing.
TEST(AppLife, WindowEventsOfTheWindowHostReachTheSameHooks)
{
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const std::string previousDriver = driver ? driver : "";
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    solvane::harness::TempFolder dir("solvane-window-life");
    std::filesystem::create_directories(dir.path / "bundle" / "games");
    const auto packed = solvane::gamedata::PackDescription(kListeningGame, "<test>");
    ASSERT_TRUE(packed.ok()) << packed.error;
    std::ofstream(dir.path / "bundle" / "games" / "game.ios", std::ios::binary)
        .write(reinterpret_cast<const char*>(packed.bytes.data()), static_cast<std::streamsize>(packed.bytes.size()));

    // An event pushed before a tick is read at the next refresh and reaches
    // the tick after it.
    const std::vector<std::pair<int64_t, Uint8>> pushes = {
        {1, SDL_WINDOWEVENT_FOCUS_LOST}, {3, SDL_WINDOWEVENT_FOCUS_GAINED},
        {4, SDL_WINDOWEVENT_MINIMIZED},  {5, SDL_WINDOWEVENT_RESTORED},
    };
    std::vector<bool> suspended;
    Lines lines;
    LogSink previous = SystemLog_SetSink([&lines](std::string_view line) { lines.emplace_back(line); });
    HostOptions options;
    options.bundle = (dir.path / "bundle").string();
    options.saveDir = (dir.path / "save").string();
    options.frameLimit = 7;
    options.exitOnGameEnd = true;
    options.paced = false;
    options.runnerArgs = {"-headless"};
    options.beforeTick = [&](int64_t frame) {
        DebugConsoleOutput("> frame %d\n", static_cast<int>(frame + 1));
        for (const auto& [tick, kind] : pushes)
            if (tick == frame + 1) {
                SDL_Event event{};
                event.type = SDL_WINDOWEVENT;
                event.window.event = kind;
                SDL_PushEvent(&event);
            }
    };
    options.afterTick = [&](int64_t) { suspended.push_back(Audio_Suspended()); };
    WindowHost host;
    const int status = host.Run(options);
    SystemLog_SetSink(std::move(previous));
    if (previousDriver.empty()) unsetenv("SDL_VIDEODRIVER");
    else setenv("SDL_VIDEODRIVER", previousDriver.c_str(), 1);
    std::string log;
    for (const std::string& l : lines) log += l + "\n";
    ASSERT_EQ(status, 0) << log;

    Lines transcript;
    for (const std::string& line : lines)
        if (line.rfind("> ", 0) == 0) transcript.push_back(line.substr(2));
        else if (line.rfind("Pause event has been registered", 0) == 0) transcript.push_back("paused");
    // The safe area's event has a type but no event type.
    EXPECT_EQ(transcript, (Lines{"frame 1", "system audio_system_status", "system undefined", "frame 2", "paused", "frame 3", "frame 4",
                                 "system onResume", "frame 5",
                                 "frame 6", "frame 7"}))
        << log;
    EXPECT_EQ(suspended, (std::vector<bool>{false, false, false, false, true, false, false})) << log;
}

} // namespace
