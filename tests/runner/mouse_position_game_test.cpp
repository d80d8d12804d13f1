// Where game code reads the mouse: a click in a 320 x 240 window, read by an
// instance in the room through the views (the room units it shows under the
// pointer) and by one in GUI space (the GUI units under it).
#include <gtest/gtest.h>

#include <string>

#include "LifeGame.h"
#include "object/Instance.h"
#include "object/InstanceIdTable.h"
#include "platform/headless/Host.h"

namespace {

using lifetest::Entry;
using lifetest::Lines;

// On a left press, "> LABEL mouse_x,mouse_y" as the instance reads them.
std::string Report(const std::string& label)
{
    return "pushi 1; conv.i.v; call mouse_check_button_pressed, 1; conv.v.b; bf none\n"
           "push.s \"> " + label + " \"; conv.s.v; push.v builtin.mouse_x; call string, 1; add.v.v\n"
           "push.s \",\"; conv.s.v; add.v.v; push.v builtin.mouse_y; call string, 1; add.v.v\n"
           "call show_debug_message, 1; popnull.v\nnone:\n";
}

std::string Game(const std::string& room)
{
    return "header { version 17; room_order 0; window 320 240 }\ncode {\n" + Entry("room_step", Report("room")) +
           Entry("gui_step", Report("gui")) + R"(}
objects {
  object "seer" { event step 0 "room_step" }
  object "hud" { event step 0 "gui_step" }
}
rooms { room "only" {
)" + room + R"(
  instance { object 0; id 100001 }; instance { object 1; id 100002 }; creation_order 100001 100002
} }
)";
}

TEST(MousePositionGame, RoomInstancesReadTheRoomThroughTheViewsAndGuiInstancesTheGui)
{
    const struct {
        const char* name;
        const char* room;
        Lines expected;
    } rows[] = {
        // The whole 160 x 120 room fills the window at twice its size: the
        // pointer at (100, 60) is over room point (50, 30). The application
        // surface is the port's 320 x 240, so GUI units are window pixels.
        {"a room shown at twice its size",
         "size 160 120; flags views\nview { visible on; view 0 0 160 120; port 0 0 320 240 }",
         {"room 50,30", "gui 100,60"}},
        // An 80 x 60 part of a larger room from (20, 10) in a 160 x 120 port:
        // the surface is the port's size, stretched to the window, so the
        // pointer is at surface pixel (50, 30), half a room unit each: room
        // (20 + 25, 10 + 15). The GUI is the surface's size: (50, 30).
        {"a part of the room in a port half the window's size",
         "size 400 300; flags views\nview { visible on; view 20 10 80 60; port 0 0 160 120 }",
         {"room 45,25", "gui 50,30"}},
        // No views: the 160 x 120 room is stretched over the window.
        {"a room without views", "size 160 120", {"room 50,30", "gui 50,30"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto input = [](int64_t frame, HeadlessHost& host) {
            if (frame + 1 == 3) {
                host.InjectMouseMove(100, 60);
                host.InjectMouseButton(1, true);
            }
        };
        // The hud instance is in GUI space, as an instance on a GUI layer is.
        const auto toGui = [](int64_t tick) {
            if (tick != 1) return;
            if (CInstance* hud = CInstance::ms_ID2Instance.Find(100002)) hud->m_InstanceFlags |= INSTANCE_DOMAIN_2;
        };
        const auto run = lifetest::Run(Game(row.room), 3, input, toGui);
        ASSERT_EQ(run.exitStatus, 0) << run.log;
        Lines expected = {"frame 1", "frame 2", "frame 3"};
        expected.insert(expected.end(), row.expected.begin(), row.expected.end());
        EXPECT_EQ(lifetest::Transcript(run), expected) << run.log;
    }
}

} // namespace
