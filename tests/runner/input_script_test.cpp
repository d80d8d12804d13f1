// What game code reads of keys, the keyboard string, mouse buttons, the
// wheel and touches, step by step, from input injected between frames.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "LifeGame.h"
#include "platform/InputState.h"
#include "platform/headless/Host.h"

namespace {

using lifetest::Entry;
using lifetest::Lines;

// Assembly that pushes the text of each value (assembly that pushes one
// value) joined together.
std::string Joined(const std::vector<std::string>& values)
{
    std::string out = "push.s \"\"; conv.s.v\n";
    for (const std::string& v : values) out += v + "; call string, 1; add.v.v\n";
    return out;
}

std::string Call1(const char* function, int arg)
{
    return "pushi " + std::to_string(arg) + "; conv.i.v; call " + function + ", 1";
}

std::string Call2(const char* function, int a, int b)
{
    return "pushi " + std::to_string(b) + "; conv.i.v; pushi " + std::to_string(a) + "; conv.i.v; call " +
           function + ", 2";
}

// Pressed, held and released of a key, as three digits.
std::string Key(int key)
{
    return Joined({Call1("keyboard_check_pressed", key), Call1("keyboard_check", key),
                   Call1("keyboard_check_released", key)});
}

std::string Button(int button)
{
    return Joined({Call1("mouse_check_button_pressed", button), Call1("mouse_check_button", button),
                   Call1("mouse_check_button_released", button)});
}

// Button 1 held on each of the first four devices.
std::string Devices()
{
    std::vector<std::string> held;
    for (int d = 0; d < 4; ++d) held.push_back(Call2("device_mouse_check_button", d, 1));
    return Joined(held);
}

// One line per step: "LABEL VALUE" pieces after "> ".
std::string Report(const std::vector<std::pair<std::string, std::string>>& pieces)
{
    std::string out = "push.s \">\"; conv.s.v\n";
    for (const auto& [label, value] : pieces)
        out += "push.s \" " + label + " \"; conv.s.v; add.v.v\n" + value + "; call string, 1; add.v.v\n";
    return out + "call show_debug_message, 1; popnull.v\n";
}

// The double-tap clock, in microseconds at each frame: the clicks of frames
// 2 and 4 lie 200 ms apart, the fingers that land on device 0 in frames 6
// and 8 a whole second.
constexpr int64_t kClock[] = {0, 100000, 200000, 300000, 400000, 1000000, 1100000, 2000000, 2100000, 2200000, 2300000};
int64_t s_now = 0;
int64_t FrameClock() { return s_now; }

TEST(InputScript, KeysTextButtonsWheelAndTouchesStepByStep)
{
    const std::string report =
        Report({{"A", Key(65)},
                {"B", Key(66)},
                {"text", "push.v builtin.keyboard_string"},
                {"last", "push.v builtin.keyboard_lastkey"},
                {"L", Button(1)},
                {"R", Button(2)},
                {"wheel", Joined({"call mouse_wheel_up, 0", "call mouse_wheel_down, 0"})},
                {"at", Joined({Call1("device_mouse_x", 1), "push.s \",\"; conv.s.v", Call1("device_mouse_y", 1)})},
                {"touch", Devices()}});
    const std::string game = "header { version 17; room_order 0 }\ncode {\n" + Entry("report", report) + R"(}
objects { object "watch" { event step 0 "report" } }
rooms { room "only" { instance { object 0; id 100001 }; creation_order 100001 } }
)";
    const auto input = [](int64_t frame, HeadlessHost& host) {
        s_now = kClock[frame];
        switch (frame + 1) {
        case 1:  // A down and up before one step: pressed now, released next
            host.InjectKeyDown(65, 'a');
            host.InjectKeyUp(65);
            host.InjectKeyDown(66, 'b');
            host.InjectMouseMove(10, 20);
            break;
        case 2: host.InjectMouseButton(1, true); break;
        case 3:
            host.InjectKeyUp(66);
            host.InjectMouseButton(1, false);
            break;
        case 4:  // backspace; the second click, 200 ms after the first, is the right button
            host.InjectKeyDown(8);
            host.InjectKeyUp(8);
            host.InjectMouseButton(1, true);
            break;
        case 5:
            host.InjectMouseButton(1, false);
            host.InjectWheel(1);
            break;
        case 6:
            host.InjectWheel(-1);
            host.InjectTouchDown(1, 5, 6);
            host.InjectTouchDown(2, 50, 60);
            break;
        case 7:
            host.InjectTouchUp(1);
            host.InjectTouchMove(2, 70, 80);
            break;
        case 8: host.InjectTouchDown(3, 1, 1); break;  // lands on the freed device 0
        case 9:  // a finger past the fourth device, then all lifted at once
            host.InjectTouchDown(4, 2, 2);
            host.InjectTouchDown(5, 3, 3);
            break;
        case 10:
            for (int f = 2; f <= 5; ++f) host.InjectTouchUp(f);
            break;
        default: break;
        }
    };
    IO_SetTapClock(FrameClock);
    const auto run = lifetest::Run(game, 11, input);
    IO_SetTapClock(nullptr);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    const Lines expected = {
        // clang-format off
        "frame 1",  "A 110 B 110 text ab last 66 L 000 R 000 wheel 00 at 0,0 touch 0000",
        "frame 2",  "A 001 B 010 text ab last 66 L 110 R 000 wheel 00 at 0,0 touch 1000",
        "frame 3",  "A 000 B 001 text ab last 66 L 001 R 000 wheel 00 at 0,0 touch 0000",
        "frame 4",  "A 000 B 000 text a last 8 L 000 R 110 wheel 00 at 0,0 touch 0000",
        "frame 5",  "A 000 B 000 text a last 8 L 000 R 001 wheel 10 at 0,0 touch 0000",
        "frame 6",  "A 000 B 000 text a last 8 L 110 R 000 wheel 01 at 50,60 touch 1100",
        "frame 7",  "A 000 B 000 text a last 8 L 001 R 000 wheel 00 at 70,80 touch 0100",
        "frame 8",  "A 000 B 000 text a last 8 L 110 R 000 wheel 00 at 70,80 touch 1100",
        "frame 9",  "A 000 B 000 text a last 8 L 010 R 000 wheel 00 at 70,80 touch 1111",
        "frame 10", "A 000 B 000 text a last 8 L 001 R 000 wheel 00 at 70,80 touch 0000",
        "frame 11", "A 000 B 000 text a last 8 L 000 R 000 wheel 00 at 70,80 touch 0000",
        // clang-format on
    };
    EXPECT_EQ(lifetest::Transcript(run), expected) << run.log;
}

} // namespace
