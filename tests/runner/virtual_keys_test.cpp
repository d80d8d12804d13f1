// Virtual keys in a game: a touch inside a key's rectangle (right and bottom
// edges outside) holds its key; only the first 32 keys can press; the
// rectangles are in GUI units, which the touches are taken into.
#include <gtest/gtest.h>

#include <string>

#include "LifeGame.h"
#include "platform/headless/Host.h"

namespace {

using lifetest::Entry;
using lifetest::Lines;

std::string Add(int x, int y, int w, int h, int key)
{
    std::string out;
    for (int v : {key, h, w, y, x}) out += "pushi " + std::to_string(v) + "; conv.i.v; ";
    return out + "call virtual_key_add, 5\n";
}

// "KEY phr" for a key: pressed, held, released.
std::string Flags(int key)
{
    const std::string k = "pushi " + std::to_string(key) + "; conv.i.v; ";
    return "push.s \" " + std::to_string(key) + " \"; conv.s.v; add.v.v\n" + k +
           "call keyboard_check_pressed, 1; call string, 1; add.v.v\n" + k +
           "call keyboard_check, 1; call string, 1; add.v.v\n" + k +
           "call keyboard_check_released, 1; call string, 1; add.v.v\n";
}

std::string Game(const std::string& header = "", const std::string& room = "")
{
    // Key 65 at (0,0) 100x100 is the first; 31 more fill the pressing ones
    // far away; the 33rd (key 67) lies where no other key is.
    std::string create = Add(0, 0, 100, 100, 65) + "popnull.v\n";
    for (int i = 0; i < 31; ++i) create += Add(500, 500, 10, 10, 66) + "popnull.v\n";
    create += Add(300, 0, 50, 50, 67) + "pop.v.v self.last\n" +
              "push.s \"> 33rd handle \"; conv.s.v; push.v self.last; call string, 1; add.v.v; "
              "call show_debug_message, 1; popnull.v\n";
    const std::string report =
        "push.s \">\"; conv.s.v\n" + Flags(65) + Flags(67) + "call show_debug_message, 1; popnull.v\n";
    return "header { version 17; room_order 0" + header + " }\ncode {\n" + Entry("create", create) +
           Entry("report", report) + R"(}
objects { object "pad" { event create 0 "create"; event step 0 "report" } }
rooms { room "only" { )" + room + R"( instance { object 0; id 100001 }; creation_order 100001 } }
)";
}

TEST(VirtualKeys, TouchesInsideTheFirst32KeysHoldThem)
{
    const auto input = [](int64_t frame, HeadlessHost& host) {
        switch (frame + 1) {
        case 2: host.InjectTouchDown(1, 50, 50); break;
        case 4: host.InjectTouchMove(1, 100, 50); break;  // right edge: outside
        case 5: host.InjectTouchMove(1, 99, 99); break;
        case 6: host.InjectTouchMove(1, 99, 100); break;  // bottom edge: outside
        case 7:
            host.InjectTouchUp(1);
            host.InjectTouchDown(2, 310, 10);  // inside the 33rd key
            break;
        case 8: host.InjectTouchUp(2); break;
        case 9: host.InjectMouseMove(0, 0); host.InjectMouseButton(1, true); break;  // the mouse is a finger too
        case 10: host.InjectMouseButton(1, false); break;
        default: break;
        }
    };
    const auto run = lifetest::Run(Game(), 11, input);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    const Lines expected = {
        // clang-format off
        "33rd handle 33",
        "frame 1",  "65 000 67 000",
        "frame 2",  "65 110 67 000",
        "frame 3",  "65 010 67 000",
        "frame 4",  "65 001 67 000",
        "frame 5",  "65 110 67 000",
        "frame 6",  "65 001 67 000",
        "frame 7",  "65 000 67 000",
        "frame 8",  "65 000 67 000",
        "frame 9",  "65 110 67 000",
        "frame 10", "65 001 67 000",
        "frame 11", "65 000 67 000",
        // clang-format on
    };
    EXPECT_EQ(lifetest::Transcript(run), expected) << run.log;
}

// A 160 x 120 room in a 320 x 240 window: the GUI takes the application
// surface's size, the room's, so a GUI unit is two window pixels and key 65
// (GUI 0, 0 to 100, 100) covers window pixels 0 to 199.
TEST(VirtualKeys, TouchesAreTakenIntoGuiUnits)
{
    const auto input = [](int64_t frame, HeadlessHost& host) {
        switch (frame + 1) {
        case 2: host.InjectTouchDown(1, 150, 150); break;  // GUI (75, 75)
        case 3: host.InjectTouchMove(1, 199, 199); break;  // GUI (99.5, 99.5): unit 99, inside
        case 4: host.InjectTouchMove(1, 200, 199); break;  // GUI x 100: the right edge
        case 5: host.InjectTouchUp(1); break;
        default: break;
        }
    };
    const auto run = lifetest::Run(Game("; window 320 240", "size 160 120;"), 5, input);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    const Lines expected = {
        "33rd handle 33",
        "frame 1", "65 000 67 000",
        "frame 2", "65 110 67 000",
        "frame 3", "65 010 67 000",
        "frame 4", "65 001 67 000",
        "frame 5", "65 000 67 000",
    };
    EXPECT_EQ(lifetest::Transcript(run), expected) << run.log;
}

} // namespace
