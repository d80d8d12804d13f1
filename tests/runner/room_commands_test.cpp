// Room and game commands from event code in whole games: going to rooms by
// index, next, previous and again, the room order's ends, a room that does
// not exist, restarting and ending the game, the room order functions and
// the `room` variable.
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

namespace {

// A room reference as a number.
std::string RoomNumber(const std::string& value) { return value + "; conv.v.i; conv.i.v"; }

} // namespace

// game_restart ends the room and the game (room end, game end), then starts
// again: fresh instances of the first room with their create events, game
// start, the room's creation code and room start. The game-end code list runs
// only for game_end. The steps are counted in a global that survives.
TEST(RoomCommands, GameRestartStartsTheFirstRoomAfreshWithoutTheGameEndCode)
{
    const auto onStep = [](int n, const std::string& body, const std::string& label) {
        return "push.v global.steps; pushi " + std::to_string(n) + "; cmp.eq.i.v; bf " + label + "\n" + body +
               label + ":\n";
    };
    const std::string step = "push.v global.steps; pushi 1; add.i.v; pop.v.v global.steps\n" +
                             SayValue("step ", "push.v global.steps") + onStep(1, Call("room_goto_next"), "a") +
                             onStep(2, Call("game_restart"), "b") +
                             onStep(3, Call("game_end", "pushi 5; conv.i.v; ", 1), "c");
    const std::string game =
        "header { version 17; room_order 0 1 }\ncode {\n" + Entry("init", "pushi 0; pop.v.i global.steps\n") +
        Entry("create", Say("create")) + Entry("gs", Say("game start")) + Entry("rs", Say("room start")) +
        Entry("re", Say("room end")) + Entry("ge", Say("game end")) + Entry("step", step) +
        Entry("keeper_create", Say("keeper create") + "push.d 0; pop.v.d self.count\n") +
        Entry("keeper_step", lifetest::kCountUp) +
        Entry("keeper_rs", SayValue("keeper room start, count ", "push.v self.count")) +
        Entry("end_code", SayPlain("game end code")) + Entry("zero", SayPlain("room zero")) +
        Entry("one", SayPlain("room one")) + R"(}
global_init { code "init" }
game_end { code "end_code" }
objects {
  object "keeper" { persistent on; event create 0 "keeper_create"; event step 0 "keeper_step"
                    event other 4 "keeper_rs" }
  object "local" { event create 0 "create"; event other 2 "gs"; event other 4 "rs"; event other 5 "re"
                   event other 3 "ge"; event step 0 "step" }
}
rooms {
  room "zero" { creation_code "zero"; instance { object 1; id 100001 }; instance { object 0; id 100002 }
                creation_order 100001 100002 }
  room "one" { creation_code "one"; instance { object 1; id 100003 }; creation_order 100003 }
}
)";
    const auto run = lifetest::Run(game, 10);
    ASSERT_EQ(run.exitStatus, 5) << run.log;
    // The persistent keeper (stepping first) is carried into room one but not
    // over the restart: room zero makes it again with its create event.
    EXPECT_EQ(lifetest::Transcript(run, {"###game_end###"}),
              (Lines{"100001 create", "100002 keeper create", "100001 game start", "room zero", "100001 room start",
                     "100002 keeper room start, count 0", "frame 1", "100001 step 1", "100001 room end",
                     "100003 create", "room one", "100002 keeper room start, count 1", "100003 room start",
                     "frame 2", "100003 step 2", "100003 room end", "100003 game end",
                     "100001 create", "100002 keeper create", "100001 game start", "room zero", "100001 room start",
                     "100002 keeper room start, count 0", "frame 3", "100001 step 3", "game end code",
                     "###game_end###5", "100001 room end", "100001 game end"}))
        << run.log;
}

// room_next and room_previous follow the room order (2, 0, 1 here), -1 past
// its ends; room_first and room_last are its ends; writing `room` changes room
// at the end of the frame; room_width and room_height are the running room's.
TEST(RoomCommands, RoomOrderFunctionsAndTheRoomVariable)
{
    const std::string report =
        SayValue("room ", RoomNumber("push.v builtin.room")) +
        SayValue("next ", RoomNumber("push.v builtin.room; call room_next, 1")) +
        SayValue("previous ", RoomNumber("push.v builtin.room; call room_previous, 1")) +
        SayValue("first ", RoomNumber("push.v builtin.room_first")) +
        SayValue("last ", RoomNumber("push.v builtin.room_last")) +
        SayValue("width ", "push.v builtin.room_width") + SayValue("height ", "push.v builtin.room_height");
    const std::string step =
        std::string(lifetest::kCountUp) +
        WhenCount(1,
                  "pushi 0; pop.v.i builtin.room\n" +
                      SayValue("room after writing it ", RoomNumber("push.v builtin.room")),
                  "a") +
        WhenCount(2, Call("room_goto_next"), "b");
    const std::string game = "header { version 17; room_order 2 0 1 }\ncode {\n" +
                             Entry("guide_create", "push.d 0; pop.v.d self.count\n") + Entry("guide_step", step) +
                             Entry("guide_rs", report) + R"(}
objects { object "guide" { persistent on; event create 0 "guide_create"; event step 0 "guide_step"
                           event other 4 "guide_rs" } }
rooms {
  room "zero" { size 100 50 }
  room "one" { size 200 60 }
  room "two" { size 300 70; instance { object 0; id 100001 }; creation_order 100001 }
}
)";
    const auto run = lifetest::Run(game, 3);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(lifetest::Transcript(run),
              (Lines{"100001 room 2", "100001 next 0", "100001 previous -1", "100001 first 2", "100001 last 1",
                     "100001 width 300", "100001 height 70", "frame 1", "100001 room after writing it 2",
                     "100001 room 0", "100001 next 1", "100001 previous 2", "100001 first 2", "100001 last 1",
                     "100001 width 100", "100001 height 50", "frame 2",
                     "100001 room 1", "100001 next -1", "100001 previous 0", "100001 first 2", "100001 last 1",
                     "100001 width 200", "100001 height 60", "frame 3"}))
        << run.log;
}
