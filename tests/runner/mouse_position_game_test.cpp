// Where game code and the mouse events see the mouse: a click in a
// 320 x 240 window, read by an instance in the room through the views (the
// room units it shows under the pointer) and by one in GUI space (the GUI
// units under it), device 0 read in room units by both; and the button,
// enter and leave events given to the instances under that point in their
// own space (room, view or GUI).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LifeGame.h"
#include "object/Instance.h"
#include "object/InstanceIdTable.h"
#include "platform/headless/Host.h"

namespace {

using lifetest::Entry;
using lifetest::Lines;

// On a left press, "> LABEL mouse_x,mouse_y device device_mouse_x(0),device_mouse_y(0)"
// as the instance reads them.
std::string Report(const std::string& label)
{
    return "pushi 1; conv.i.v; call mouse_check_button_pressed, 1; conv.v.b; bf none\n"
           "push.s \"> " + label + " \"; conv.s.v; push.v builtin.mouse_x; call string, 1; add.v.v\n"
           "push.s \",\"; conv.s.v; add.v.v; push.v builtin.mouse_y; call string, 1; add.v.v\n"
           "push.s \" device \"; conv.s.v; add.v.v; pushi 0; conv.i.v; call device_mouse_x, 1; call string, 1; add.v.v\n"
           "push.s \",\"; conv.s.v; add.v.v; pushi 0; conv.i.v; call device_mouse_y, 1; call string, 1; add.v.v\n"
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
         {"room 50,30 device 50,30", "gui 100,60 device 50,30"}},
        // An 80 x 60 part of a larger room from (20, 10) in a 160 x 120 port:
        // the surface is the port's size, stretched to the window, so the
        // pointer is at surface pixel (50, 30), half a room unit each: room
        // (20 + 25, 10 + 15). The GUI is the surface's size: (50, 30).
        {"a part of the room in a port half the window's size",
         "size 400 300; flags views\nview { visible on; view 20 10 80 60; port 0 0 160 120 }",
         {"room 45,25 device 45,25", "gui 50,30 device 45,25"}},
        // No views: the 160 x 120 room is stretched over the window.
        {"a room without views", "size 160 120", {"room 50,30 device 50,30", "gui 50,30 device 50,30"}},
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

// Instances of one 8 x 8 box under a click at window (100, 60) and a move
// to (200, 120), each tested in its own space: the room point under the
// pointer, the view point (the room point less the view's corner) or the
// GUI point (here window pixels: the surface is the window's size).
TEST(MousePositionGame, ButtonEnterAndLeaveEventsTestThePointInTheInstancesSpace)
{
    enum Space { kRoom, kView, kGui };
    struct Placed {
        int x, y;
        Space space;
    };
    const struct {
        const char* name;
        const char* room;
        std::vector<Placed> instances;  // ids 100001, 100002, ...
        Lines expected;
    } rows[] = {
        // Room (50, 30) is under the click, room (100, 60) under the move;
        // the window's own (100, 60) is not a room point under the click.
        {"a 160 x 120 room shown at twice its size",
         "size 160 120; flags views\nview { visible on; view 0 0 160 120; port 0 0 320 240 }",
         {{50, 30, kRoom}, {100, 60, kRoom}},
         {"frame 1", "100001 leave", "100002 leave", "frame 2", "frame 3", "100001 pressed", "100001 enter",
          "frame 4", "frame 5", "100002 enter", "100001 leave"}},
        // The view shows the room from (20, 10): the click is over room
        // (70, 40), view (50, 30) and GUI (100, 60); the move over room
        // (120, 70). Instances at room (100, 60) and (50, 30) stand where the
        // window point and the view point are, and are not under the mouse.
        {"a view from (20, 10) at twice its size",
         "size 400 300; flags views\nview { visible on; view 20 10 160 120; port 0 0 320 240 }",
         {{70, 40, kRoom}, {50, 30, kView}, {100, 60, kGui}, {100, 60, kRoom}, {50, 30, kRoom}, {120, 70, kRoom}},
         {"frame 1", "100001 leave", "100002 leave", "100003 leave", "100004 leave", "100005 leave", "100006 leave",
          "frame 2", "frame 3", "100001 pressed", "100002 pressed", "100003 pressed", "100001 enter", "100002 enter",
          "100003 enter", "frame 4", "frame 5", "100006 enter", "100001 leave", "100002 leave", "100003 leave"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string placed, order;
        for (size_t i = 0; i < row.instances.size(); ++i) {
            const std::string id = std::to_string(100001 + i);
            placed += "  instance { at " + std::to_string(row.instances[i].x) + " " +
                      std::to_string(row.instances[i].y) + "; object 0; id " + id + " }\n";
            order += " " + id;
        }
        const std::string game = "header { version 17; room_order 0; window 320 240 }\ncode {\n" +
                                 Entry("pressed", lifetest::Say("pressed")) + Entry("enter", lifetest::Say("enter")) +
                                 Entry("leave", lifetest::Say("leave")) + R"(}
sprites { sprite "box" { size 8 8; origin 0 0; bbox 0 0 7 7; bbox_mode manual; collision box; frames 1 } }
objects { object "target" { sprite 0; event mouse 4 "pressed"; event mouse 10 "enter"; event mouse 11 "leave" } }
rooms { room "only" {
)" + std::string(row.room) + "\n" + placed + "  creation_order" + order + "\n} }\n";
        const auto input = [](int64_t frame, HeadlessHost& host) {
            if (frame + 1 == 3) {
                host.InjectMouseMove(100, 60);
                host.InjectMouseButton(1, true);
            } else if (frame + 1 == 4) {
                host.InjectMouseButton(1, false);
            } else if (frame + 1 == 5) {
                host.InjectMouseMove(200, 120);
            }
        };
        const auto spaces = [&](int64_t tick) {
            if (tick != 1) return;
            for (size_t i = 0; i < row.instances.size(); ++i) {
                CInstance* instance = CInstance::ms_ID2Instance.Find(int32_t(100001 + i));
                if (!instance) continue;
                if (row.instances[i].space == kView) instance->m_InstanceFlags |= INSTANCE_DOMAIN_1;
                if (row.instances[i].space == kGui) instance->m_InstanceFlags |= INSTANCE_DOMAIN_2;
            }
        };
        const auto run = lifetest::Run(game, 5, input, spaces);
        ASSERT_EQ(run.exitStatus, 0) << run.log;
        EXPECT_EQ(lifetest::Transcript(run), row.expected) << run.log;
    }
}

} // namespace
