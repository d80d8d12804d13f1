// Gamepads on the headless host: controllers scripted through the host reach
// a running game the way SDL's do, with the discovery events in their frame,
// a pause press read for one frame on a standard pad, and a restart telling
// the game again of every pad still connected.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/GameHarness.h"
#include "platform/headless/Host.h"

namespace {

using Lines = std::vector<std::string>;

// Each step prints pad 1's A button, menu button and left stick, and pad
// 2's connection; each system event its kind and slot.
const char* const kGame = R"(header { version 17; room_order 0 }
code {
entry "step" { asm {
push.s "> step "; conv.s.v
push.d 32769; conv.d.v; push.d 1; conv.d.v; call gamepad_button_check, 2; call string, 1; add.v.v
push.s " "; conv.s.v; add.v.v
push.d 32778; conv.d.v; push.d 1; conv.d.v; call gamepad_button_value, 2; call string, 1; add.v.v
push.s " "; conv.s.v; add.v.v
push.d 32785; conv.d.v; push.d 1; conv.d.v; call gamepad_axis_value, 2; call string, 1; add.v.v
push.s " "; conv.s.v; add.v.v
push.d 2; conv.d.v; call gamepad_is_connected, 1; call string, 1; add.v.v
call show_debug_message, 1; popnull.v
exit
} }
entry "system" { asm {
push.s "> "; conv.s.v; push.s "event_type"; conv.s.v; push.v self.async_load
call ds_map_find_value, 2; call string, 1; add.v.v
push.s " "; conv.s.v; add.v.v
push.s "pad_index"; conv.s.v; push.v self.async_load
call ds_map_find_value, 2; call string, 1; add.v.v
call show_debug_message, 1; popnull.v
exit
} }
}
objects { object "pads" { event step 0 "step"; event other 75 "system" } }
rooms { room "only" { instance { object 0; id 100001 }; creation_order 100001 } }
)";

} // namespace

TEST(HeadlessGamepads, ScriptedControllersReachTheGame)
{
    solvane::harness::RunOptions options;
    options.frames = 6;
    options.beforeTick = [](int64_t frame, HeadlessHost& host) {
        switch (frame + 1) {
        case 2:
            host.InjectGamepadConnect(7, 2, "Scripted Pad");
            host.InjectGamepadButton(7, 11, 1.0f);
            host.InjectGamepadAxis(7, 0, -0.25f);
            break;
        case 3: host.InjectGamepadConnect(8, 1, "Standard Pad"); break;
        case 4:
            host.InjectGamepadButton(7, 11, 0.0f);
            host.InjectGamepadButton(7, 6, 1.0f);
            break;
        case 5: host.InjectGamepadDisconnect(7); break;
        default: break;
        }
    };
    const auto run = solvane::harness::RunDescription(kGame, options);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    Lines transcript;
    for (const std::string& line : run.lines)
        // Other system events (audio's status, the safe area) have no
        // event type or pad of this kind.
        if (line.rfind("> ", 0) == 0 && line.find("undefined") == std::string::npos)
            transcript.push_back(line.substr(2));
    EXPECT_EQ(transcript, (Lines{"step 0 0 0 0", "step 1 0 -0.25 0", "gamepad discovered 1", "step 1 0 -0.25 1",
                                 "gamepad discovered 2", "step 0 1 -0.25 1", "step 0 0 0 1", "gamepad lost 1",
                                 "step 0 0 0 1"}))
        << run.log;
}
