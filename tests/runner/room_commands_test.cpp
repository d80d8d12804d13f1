// Room and game commands from event code in whole games: going to rooms by
// index, next, previous and again, the room order's ends, a room that does
// not exist, restarting and ending the game, and making instances on a layer.
#include <gtest/gtest.h>

#include <string>

#include "LifeGame.h"

namespace {

using lifetest::Entry;
using lifetest::Lines;
using lifetest::Say;
using lifetest::SayPlain;
using lifetest::SayValue;
using lifetest::WhenCount;

// Three rooms in the order 0, 1, 2, each holding one "local" instance that
// reports its creation, and creation code that names the room. The
// persistent guide counts its steps, runs `commands` (assembly using
// WhenCount) in its step event and reports each room start.
std::string Tour(const std::string& commands, const std::string& extraCode = "",
                 const std::string& extraHeader = "")
{
    return "header { version 17; room_order 0 1 2; max_instance_id 100100" + extraHeader + " }\ncode {\n" +
           Entry("guide_create", "push.d 0; pop.v.d self.count\n") +
           Entry("guide_step", std::string(lifetest::kCountUp) + commands) +
           Entry("guide_rs", SayValue("room start, step ", "push.v self.count")) +
           Entry("local_create", Say("create")) + Entry("zero", SayPlain("room zero")) +
           Entry("one", SayPlain("room one")) + Entry("two", SayPlain("room two")) + extraCode + R"(}
objects {
  object "guide" { persistent on; event create 0 "guide_create"; event step 0 "guide_step"; event other 4 "guide_rs" }
  object "local" { event create 0 "local_create" }
}
rooms {
  room "zero" { creation_code "zero"; instance { object 0; id 100001 }; instance { object 1; id 100002 }; creation_order 100001 100002 }
  room "one" { creation_code "one"; instance { object 1; id 100003 }; creation_order 100003 }
  room "two" { creation_code "two"; instance { object 1; id 100004 }; creation_order 100004 }
}
)";
}

std::string Call(const std::string& function, const std::string& args = "", int argc = 0)
{
    return args + "call " + function + ", " + std::to_string(argc) + "; popnull.v\n";
}

TEST(RoomCommands, GotoNextPreviousAndRestartMoveThroughTheRoomOrder)
{
    const std::string commands = WhenCount(1, Call("room_goto", "pushi 2; conv.i.v; ", 1), "a") +
                                 WhenCount(2, Call("room_goto_previous"), "b") + WhenCount(3, Call("room_restart"), "c") +
                                 WhenCount(4, Call("room_goto_next"), "d");
    const auto run = lifetest::Run(Tour(commands), 5);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    // A non-persistent room makes its instances again on every visit; the
    // guide is carried and its record in room zero is skipped.
    EXPECT_EQ(lifetest::Transcript(run),
              (Lines{"100002 create", "room zero", "100001 room start, step 0", "frame 1",
                     "100004 create", "room two", "100001 room start, step 1", "frame 2",
                     "100003 create", "room one", "100001 room start, step 2", "frame 3",
                     "100003 create", "room one", "100001 room start, step 3", "frame 4",
                     "100004 create", "room two", "100001 room start, step 4", "frame 5"}));
}

TEST(RoomCommands, GameEndRunsItsCodeOnceEndsTheGameAndRefusesLaterRoomChanges)
{
    const std::string commands =
        WhenCount(1, Call("game_end", "pushi 3; conv.i.v; ", 1) + Call("room_goto", "pushi 1; conv.i.v; ", 1), "a");
    const std::string extra = Entry("end_code", SayPlain("game end code") + Call("game_end", "pushi 4; conv.i.v; ", 1)) +
                              Entry("guide_ge", Say("game end")) + Entry("guide_re", Say("room end"));
    std::string game = Tour(commands, extra) + "game_end { code \"end_code\" }\n";
    const std::string events = "event other 4 \"guide_rs\"";
    game.replace(game.find(events), events.size(), events + "; event other 3 \"guide_ge\"; event other 5 \"guide_re\"");
    const auto run = lifetest::Run(game, 10);
    // game_end called by the end code only stores its exit code, which
    // becomes the exit status.
    ASSERT_EQ(run.exitStatus, 4) << run.log;
    EXPECT_EQ(lifetest::Transcript(run, {"game_end", "Unable to change"}),
              (Lines{"100002 create", "room zero", "100001 room start, step 0", "frame 1", "game end code",
                     "###game_end###4", "Unable to change room when exiting the game", "100001 room end",
                     "100001 game end"}));
}

} // namespace

// A room index outside the room table is refused by the argument reader;
// going on from the last room is the command's own error. Either ends the
// game, and the runner shuts down with the room still running.
TEST(RoomCommands, BadRoomsEndTheGameWithTheirErrors)
{
    const struct {
        const char* what;
        std::string command;
        const char* message;
    } cases[] = {
        {"a room outside the table", Call("room_goto", "pushi 7; conv.i.v; ", 1),
         "room_goto argument 1 invalid reference to (room) - requested 7 max is 3"},
        {"after the last room", Call("room_goto", "pushi 2; conv.i.v; ", 1), "Moving to next room after the last room."},
    };
    for (const auto& c : cases) {
        const std::string commands =
            WhenCount(1, c.command, "a") + WhenCount(2, Call("room_goto_next"), "b");
        const auto run = lifetest::Run(Tour(commands), 10);
        EXPECT_NE(run.LineOf(c.message), -1) << c.what << "\n" << run.log;
        EXPECT_EQ(run.LineOf("Stopped after"), -1) << c.what << ": the game ends before the frame limit";
    }
}
