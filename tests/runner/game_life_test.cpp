// Whole games, headless unless said: the order of the creation, game start, room
// code and room start events on entering a room, the stages of a step, an
// alarm, room end on leaving, persistent instances and persistent rooms,
// instances created and destroyed in the middle of a stage, and what a
// restart collects.
#include <gtest/gtest.h>

#include <string>

#include "LifeGame.h"
#include "core/CollectorState.h"

namespace {

using lifetest::Entry;
using lifetest::Lines;
using lifetest::Say;
using lifetest::SayPlain;
using lifetest::SayValue;

// Each instance gets its pre-create, create and creation code before the next one is made. Game
// start then goes to both instances, the room's own code runs once, and room start goes to both.
TEST(GameLife, FirstRoomCreatesInstancesThenStartsTheGameAndRoomThenSteps)
{
    // child inherits base's pre-create, begin and end step and alarm, and
    // overrides create (calling the inherited one) and step.
    const std::string game = "header { version 17; room_order 0 }\ncode {\n" +
                             Entry("base_pre", Say("pre-create")) +
                             Entry("base_create", Say("base create") + "push.d 2; pushi 0; pop.v.d self.alarm[]\n") +
                             Entry("child_create", Say("child create") + "call event_inherited, 0; popnull.v\n") +
                             Entry("base_gs", Say("game start")) + Entry("base_rs", Say("room start")) +
                             Entry("base_begin", Say("begin step")) + Entry("base_step", Say("step")) +
                             Entry("child_step", Say("child step")) + Entry("base_end", Say("end step")) +
                             Entry("base_alarm", Say("alarm 0")) + Entry("code1", Say("creation code")) +
                             Entry("code2", Say("creation code")) + Entry("room_code", SayPlain("room creation code")) +
                             R"(}
objects {
  object "base" { event precreate 0 "base_pre"; event create 0 "base_create"; event other 2 "base_gs"
                  event other 4 "base_rs"; event step 1 "base_begin"; event step 0 "base_step"
                  event step 2 "base_end"; event alarm 0 "base_alarm" }
  object "child" { parent "base"; event create 0 "child_create"; event step 0 "child_step" }
}
rooms { room "first" { creation_code "room_code"
  instance { at 0 0; object 1; id 100001; code "code1" }
  instance { at 0 0; object 0; id 100002; code "code2" }
  creation_order 100001 100002 } }
)";
    // Three frames show the alarm counting down from 2: nothing in frame 1, the event in frame 2,
    // nothing again in frame 3.
    const auto run = lifetest::Run(game, 3);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    // Creation and room start follow creation_order, 100001 first. The stages of a step go by
    // object instead: 100002 belongs to object 0 and comes before 100001 of object 1. A stage ends
    // for both instances before the next begins, and the alarm falls between begin step and step.
    EXPECT_EQ(lifetest::Transcript(run), (Lines{"100001 pre-create", "100001 child create", "100001 base create", "100001 creation code",
                     "100002 pre-create", "100002 base create", "100002 creation code",
                     "100001 game start", "100002 game start", "room creation code",
                     "100001 room start", "100002 room start",
                     "frame 1", "100002 begin step", "100001 begin step", "100002 step", "100001 child step",
                     "100002 end step", "100001 end step",
                     "frame 2", "100002 begin step", "100001 begin step", "100002 alarm 0", "100001 alarm 0",
                     "100002 step", "100001 child step", "100002 end step", "100001 end step",
                     "frame 3", "100002 begin step", "100001 begin step", "100002 step", "100001 child step",
                     "100002 end step", "100001 end step"})) << run.log;
}

} // namespace

TEST(GameLife, PersistentInstanceAndPersistentRoomSurviveRoomChanges)
{
    // keeper (persistent) counts steps: at 2 it goes on to "second", at 4
    // back to "first", which is persistent.
    const std::string locals = "pushi 1; conv.i.v; call instance_number, 1";
    const std::string game =
        "header { version 17; room_order 0 1 }\ncode {\n" +
        Entry("keeper_create", Say("create") + "push.d 0; pop.v.d self.count\n") +
        Entry("keeper_step", std::string(lifetest::kCountUp) +
                                 lifetest::WhenCount(2, "call room_goto_next, 0; popnull.v\n", "next") +
                                 lifetest::WhenCount(4, "call room_goto_previous, 0; popnull.v\n", "back")) +
        Entry("keeper_rs", SayValue("room start, count ", "push.v self.count")) + Entry("room_end", Say("room end")) +
        Entry("local_create", Say("create")) + Entry("local_rs", SayValue("room start, locals ", locals)) +
        Entry("first_code", SayPlain("first room code")) + Entry("second_code", SayPlain("second room code")) +
        R"(}
objects {
  object "keeper" { persistent on; event create 0 "keeper_create"; event step 0 "keeper_step"
                    event other 4 "keeper_rs"; event other 5 "room_end" }
  object "local" { event create 0 "local_create"; event other 4 "local_rs"; event other 5 "room_end" }
}
rooms {
  room "first" { persistent on; creation_code "first_code"
    instance { object 0; id 100001 }; instance { object 1; id 100002 }; creation_order 100001 100002 }
  room "second" { creation_code "second_code"; instance { object 1; id 100003 }; creation_order 100003 }
}
)";
    // The count reaches 2 in frame 2 and 4 in frame 4, so six frames cover the way there, the way
    // back and two quiet steps in "first".
    const auto run = lifetest::Run(game, 6);
    // The last "room end" comes from the shut-down after frame 6.
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    // A room change asked for in a step happens before the next frame line: after frame 2 come the
    // room ends, 100003's create, the code of "second" and the room starts. keeper gets room end
    // and room start at each change but create once, and keeps its count. Going back to "first"
    // brings 100002 without a create event and without the room's creation code, since that room
    // was kept.
    EXPECT_EQ(lifetest::Transcript(run), (Lines{"100001 create", "100002 create", "first room code", "100001 room start, count 0",
                     "100002 room start, locals 1", "frame 1",
                     "frame 2", "100001 room end", "100002 room end",
                     "100003 create", "second room code", "100001 room start, count 2",
                     "100003 room start, locals 1", "frame 3",
                     "frame 4", "100001 room end", "100003 room end",
                     "100001 room start, count 4", "100002 room start, locals 1", "frame 5", "frame 6",
                     "100001 room end", "100002 room end"})) << run.log;
}

TEST(GameLife, InstancesMadeOrDestroyedDuringAStageJoinOrLeaveAfterIt)
{
    // spawner destroys victim in its first begin step and makes a spawned
    // instance in its first step.
    const std::string victims = "pushi 2; conv.i.v; call instance_number, 1";
    // The spawner's count goes up in begin step and not in step, so it is still 1 in the step of
    // frame 1, where the new instance is made. Arguments are pushed last first: object 1, depth 0,
    // y 0, x 0.
    const std::string game =
        "header { version 17; room_order 0; max_instance_id 100100 }\ncode {\n" +
        Entry("spawner_begin",
              std::string(lifetest::kCountUp) +
                  lifetest::WhenCount(1,
                                      "push.i 100002; conv.i.v; call instance_destroy, 1; popnull.v\n" +
                                          SayValue("destroyed it, exists ",
                                                   "push.i 100002; conv.i.v; call instance_exists, 1") +
                                          SayValue("destroyed it, victims ", victims),
                                      "first")) +
        Entry("spawner_create", "push.d 0; pop.v.d self.count\n") +
        Entry("spawner_step",
              lifetest::WhenCount(1,
                                  "pushi 1; conv.i.v; pushi 0; conv.i.v; pushi 0; conv.i.v; pushi 0; conv.i.v\n"
                                  "call instance_create_depth, 4; popnull.v\n" +
                                      SayValue("made one, spawned ", "pushi 1; conv.i.v; call instance_number, 1"),
                                  "first")) +
        Entry("spawner_end", SayValue("end step, victims ", victims)) + Entry("create", Say("create")) +
        Entry("begin", Say("begin step")) + Entry("step", Say("step")) + Entry("end", Say("end step")) +
        Entry("destroy", Say("destroy")) +
        R"(}
objects {
  object "spawner" { event create 0 "spawner_create"; event step 1 "spawner_begin"; event step 0 "spawner_step"
                     event step 2 "spawner_end" }
  object "spawned" { event create 0 "create"; event step 1 "begin"; event step 0 "step"; event step 2 "end" }
  object "victim" { event destroy 0 "destroy"; event step 1 "begin"; event step 0 "step" }
}
rooms { room "only" { instance { object 0; id 100001 }; instance { object 2; id 100002 }
                      creation_order 100001 100002 } }
)";
    const auto run = lifetest::Run(game, 2);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    // The destroy event runs inside the instance_destroy call, so its line comes before the
    // spawner's own; 100002 then gets no begin step or step, although its object has both. The new
    // instance takes the id after max_instance_id, 100101, and its create runs inside the call as
    // well. It counts at once, yet its step waits for frame 2, while the end step of frame 1
    // already includes it.
    EXPECT_EQ(lifetest::Transcript(run), (Lines{"frame 1", "100002 destroy", "100001 destroyed it, exists 0", "100001 destroyed it, victims 0",
                     "100101 create", "100001 made one, spawned 1", "100001 end step, victims 0", "100101 end step",
                     "frame 2", "100101 begin step", "100101 step", "100001 end step, victims 0", "100101 end step"})) << run.log;
}

// Ending the game for a restart runs game end and then a whole collection:
// a struct dropped by the game end event is disposed of before the game
// starts again.
TEST(GameLife, RestartCollectsWhatTheEndedGameDropped)
{
    // The game end event gives the struct a method under "@@Dispose@@" that prints "disposed", and
    // holds the struct in a local, so nothing refers to it once the event is over. game_restart is
    // called when the count is 1, in the first step.
    const std::string game = "header { version 17; room_order 0; max_instance_id 100100 }\ncode {\n" +
                             Entry("qbl_Script_on_dispose", lifetest::SayPlain("disposed")) +
                             Entry("create", Say("create") + "push.d 0; pop.v.d self.count\n") +
                             Entry("step", std::string(lifetest::kCountUp) +
                                               lifetest::WhenCount(1, "call game_restart, 0; popnull.v\n", "once")) +
                             R"(entry "game_end" { locals 1; asm {
    call "@@NewObject@@", 0; pop.v.v local.dropped
    push.i 100000; conv.i.v; call "@@NullObject@@", 0; call method, 2
    push.s "@@Dispose@@"; conv.s.v; push.v local.dropped; pop.v.v keyed.x
)" + Say("game end") + R"(exit
} }
}
scripts { script "on_dispose" code "qbl_Script_on_dispose" }
objects { object "keeper" { event create 0 "create"; event step 0 "step"; event other 3 "game_end" } }
rooms { room "only" { instance { object 0; id 100001 }; creation_order 100001 } }
)";
    solvane::harness::RunOptions options;
    options.frames = 1;
    // Not headless: the collector is on (also after headless games run in
    // this process).
    options.runnerArgs = {};
    options.beforeTick = [](int64_t, HeadlessHost&) { fDoGC = true; };
    const auto run = solvane::harness::RunDescription(game, options);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    const Lines transcript = lifetest::Transcript(run);
    // The comparison below takes four lines from the front, so a shorter transcript must stop the
    // test here.
    ASSERT_GE(transcript.size(), 4u) << run.log;
    // The second create is the restarted game's, so "disposed" must stand before it. Later lines
    // are not compared.
    EXPECT_EQ(Lines(transcript.begin(), transcript.begin() + 4),
              (Lines{"100001 create", "100001 game end", "disposed", "100001 create"}))
        << run.log;
}

// A persistent instance carried into a room whose data places an instance
// of the same id elsewhere: the room makes none of its own, and the
// collision queries find the carried one where it was carried, and nowhere
// once it is destroyed.
TEST(GameLife, CarriedInstanceIsFoundWhereItWasCarried)
{
    // Builds a call of instance_position(x, 8, object 0), with the arguments pushed last first.
    // The result is turned into an integer, so it prints as an id, or as -4 when no instance is
    // there.
    const auto at = [](int x) {
        return "pushi 0; conv.i.v; pushi 8; conv.i.v; pushi " + std::to_string(x) +
               "; conv.i.v; call instance_position, 3; conv.v.i; conv.i.v";
    };
    // The keeper's box is 16 wide. Carried to x 100 it covers 108; the place that the second
    // room's data gives, x 200, would cover 208. Asking at both tells which position counts.
    const std::string probe = SayValue("at 108: ", at(108)) + SayValue("at 208: ", at(208));
    const std::string leave = "push.d 100; pop.v.d self.x\ncall room_goto_next, 0; popnull.v\n";
    const std::string destroy = "push.i 100001; conv.i.v; call instance_destroy, 1; popnull.v\n";
    // Both rooms place an instance with id 100001. keeper leaves in its first step; prober exists
    // in "second" alone, so its first step is in frame 2.
    const std::string game =
        "header { version 17; room_order 0 1 }\ncode {\n" + Entry("count", "push.d 0; pop.v.d self.count\n") +
        Entry("keeper_step", std::string(lifetest::kCountUp) + lifetest::WhenCount(1, leave, "leave")) +
        Entry("prober_step", std::string(lifetest::kCountUp) + lifetest::WhenCount(1, probe + destroy, "first") +
                                 lifetest::WhenCount(2, probe, "second")) +
        R"(}
sprites { sprite "box" { size 16 16; collision box; frames 1 } }
objects {
  object "keeper" { sprite 0; persistent on; solid on; event create 0 "count"; event step 0 "keeper_step" }
  object "prober" { event create 0 "count"; event step 0 "prober_step" }
}
rooms {
  room "first" { instance { object 0; id 100001 }; creation_order 100001 }
  room "second" { instance { at 200 0; object 0; id 100001 }; instance { object 1; id 100002 }
                  creation_order 100001 100002 }
}
)";
    const auto run = lifetest::Run(game, 4);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    // In frame 2 the prober asks first and destroys afterwards, so 108 still finds the keeper and
    // 208 finds nothing. In frame 3 both are empty: the room's own copy does not appear once the
    // carried one is gone.
    EXPECT_EQ(lifetest::Transcript(run), (Lines{"frame 1", "frame 2", "100002 at 108: 100001", "100002 at 208: -4",
                                                "frame 3", "100002 at 108: -4", "100002 at 208: -4", "frame 4"}))
        << run.log;
}
