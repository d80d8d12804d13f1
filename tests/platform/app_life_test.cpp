// The application's life on the headless host: focus lost gives the game
// one paused step, focus regained one "onResume" system event, and going
// to the background suspends audio until the return, whatever repeats.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/AudioSuspend.h"
#include "core/Console.h"
#include "harness/GameHarness.h"
#include "platform/OsPause.h"
#include "platform/headless/Host.h"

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
    EXPECT_EQ(transcript, (Lines{"frame 1", "frame 2", "Pause event has been registered for this frame", "frame 3",
                                 "Pause event has been unregistered", "frame 4", "system onResume", "frame 5",
                                 "frame 6", "frame 7", "frame 8"}))
        << run.log;

    const After none{false, false, false, false}, paused{true, false, false, false}, away{false, true, true, true};
    EXPECT_EQ(after, (std::vector<After>{none, paused, none, none, away, away, none, none}));
    EXPECT_FALSE(run.Contains("Prevented call")) << run.log;
}

} // namespace
