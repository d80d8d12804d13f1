// Instances from event code in whole games: making instances on a layer
// named or numbered, moving one by writing its layer, the errors and
// results of making them where there is no layer or object, and variables
// written and read through an object index or `all`.
#include <gtest/gtest.h>

#include <string>

#include "LifeGame.h"
#include "core/Error.h"

namespace {

using lifetest::Entry;
using lifetest::Lines;
using lifetest::Say;
using lifetest::SayValue;
using lifetest::WhenCount;

// A reference (instance, layer) as a number.
std::string Number(const std::string& value) { return value + "; conv.v.i; conv.i.v"; }

// Assembly that calls an instance_create_* function with object, 1, 2 and
// `where` (assembly pushing the depth or layer), leaving its result.
std::string Create(const char* function, int object, const std::string& where)
{
    return "pushi " + std::to_string(object) + "; conv.i.v; " + where + "; pushi 2; conv.i.v; pushi 1; conv.i.v; call " +
           function + ", 4";
}

// Errors report and return instead of ending the game while it lives.
class SuppressedErrors {
public:
    SuppressedErrors() { fSuppressErrors = true; }
    ~SuppressedErrors()
    {
        fSuppressErrors = false;
        g_CodeErrorOccurred = false;
    }
    SuppressedErrors(const SuppressedErrors&) = delete;
    SuppressedErrors& operator=(const SuppressedErrors&) = delete;
};

// A room with the layers "Lower" (id 5, depth 300, holding the maker) and
// "Upper" (id 7, depth -20); the maker runs `commands` in its first step.
// Object 1 reports its pre-create and create events with its layer and depth.
std::string LayerGame(const std::string& commands)
{
    const std::string where = SayValue("layer ", Number("push.v self.layer")) + SayValue("depth ", "push.v self.depth");
    return "header { version 17; room_order 0; max_instance_id 100100 }\ncode {\n" +
           Entry("maker_create", "push.d 0; pop.v.d self.count\n") +
           Entry("maker_step", std::string(lifetest::kCountUp) + WhenCount(1, commands, "first")) +
           Entry("made_pre", Say("pre-create")) + Entry("made_create", Say("create") + where) + R"(}
objects {
  object "maker" { event create 0 "maker_create"; event step 0 "maker_step" }
  object "made" { event precreate 0 "made_pre"; event create 0 "made_create" }
}
rooms { room "only" {
  instance { object 0; id 100001 }; creation_order 100001
  layer "Lower" { id 5; depth 300; instances 100001 }
  layer "Upper" { id 7; depth -20 }
} }
)";
}

TEST(InstancesGame, CreateOnALayerByNameOrIdTakesTheLayerAndItsDepth)
{
    const std::string commands =
        SayValue("made by name ", Number(Create("instance_create_layer", 1, "push.s \"UPPER\"; conv.s.v"))) +
        SayValue("made by id ", Number(Create("instance_create_layer", 1, "pushi 5; conv.i.v"))) +
        SayValue("made at depth ", Number(Create("instance_create_depth", 1, "pushi 40; conv.i.v")));
    const auto run = lifetest::Run(LayerGame(commands), 1);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    // The name is found whatever its case; the depth form puts the instance
    // on a layer made for its depth, which reads as no layer.
    EXPECT_EQ(lifetest::Transcript(run),
              (Lines{"frame 1", "100101 pre-create", "100101 create", "100101 layer 7", "100101 depth -20",
                     "100001 made by name 100101", "100102 pre-create", "100102 create", "100102 layer 5",
                     "100102 depth 300", "100001 made by id 100102", "100103 pre-create", "100103 create",
                     "100103 layer -1", "100103 depth 40", "100001 made at depth 100103"}))
        << run.log;
}

// Writing `layer` moves the instance: off its layer (a layer the room does
// not have leaves it on none), onto the new one, taking that layer's depth.
// Destroying it then takes it off the layer it really stands on.
TEST(InstancesGame, WritingLayerMovesTheInstanceToThatLayer)
{
    const std::string report =
        SayValue("layer ", Number("push.v self.layer")) + SayValue("depth ", "push.v self.depth");
    const std::string commands = "pushi 99; conv.i.v; pop.v.v self.layer\n" + report +
                                 "pushi 7; conv.i.v; pop.v.v self.layer\n" + report +
                                 "call instance_destroy, 0; popnull.v\n";
    const auto run = lifetest::Run(LayerGame(commands), 2);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(lifetest::Transcript(run, {"Layer system", "multiple times"}),
              (Lines{"frame 1", "100001 layer -1", "100001 depth 300", "100001 layer 7", "100001 depth -20",
                     "frame 2"}))
        << run.log;
}

// Each error ends the game with its message; with errors suppressed the call
// returns its empty result (noone, or -1 for the depth form) and the game goes
// on.
TEST(InstancesGame, CreateWithoutTheLayerOrTheObjectReportsAndReturnsNoInstance)
{
    const struct {
        const char* what;
        std::string call;
        const char* message;
        const char* result;
    } cases[] = {
        {"a layer name", Create("instance_create_layer", 1, "push.s \"nope\"; conv.s.v"),
         "instance_create_layer :: specified layer \"nope\" does not exist", "100001 result -4"},
        {"a layer id", Create("instance_create_layer", 1, "pushi 99; conv.i.v"),
         "instance_create_layer :: specified layer (99) does not exist", "100001 result -4"},
        {"an object, on a layer", Create("instance_create_layer", 9, "pushi 7; conv.i.v"),
         "Creating instance for non-existing object: 9", "100001 result -4"},
        {"an object, at a depth", Create("instance_create_depth", 9, "pushi 0; conv.i.v"),
         "Creating instance for non-existing object: 9", "100001 result -1"},
    };
    for (const auto& c : cases) {
        const std::string game = LayerGame(SayValue("result ", Number(c.call)));
        const auto failed = lifetest::Run(game, 3);
        EXPECT_NE(failed.LineOf(c.message), -1) << c.what << "\n" << failed.log;
        EXPECT_EQ(failed.LineOf("Stopped after"), -1) << c.what << ": the game ends before the frame limit";

        SuppressedErrors quiet;
        const auto run = lifetest::Run(game, 2);
        EXPECT_EQ(lifetest::Transcript(run), (Lines{"frame 1", c.result, "frame 2"})) << c.what << "\n" << run.log;
    }
}

// A new instance on a layer gets its variables, its create event and later
// its clean-up only when its pre-create event was dispatched and ran to its
// end. Once game_restart is asked for, the event is held back: the instance
// is neither given the struct's variables nor created, so the game's end
// runs no clean-up for it. When the pre-create event raises an error, the
// game ends there: neither the create event nor the rest of the creating
// code runs.
TEST(InstancesGame, AnInstanceWhosePreCreateDoesNotRunIsNotCreated)
{
    const std::string make =
        "call \"@@NewObject@@\", 0; pop.v.v local.vars\npush.d 5; conv.d.v; push.v local.vars; pop.v.v target.v\n"
        "push.v local.vars; pushi 1; conv.i.v; push.s \"Upper\"; conv.s.v; pushi 2; conv.i.v; pushi 1; conv.i.v\n"
        "call instance_create_layer, 5; pop.v.v local.made\n" +
        SayValue("made, given v ", "push.s \"v\"; conv.s.v; push.v local.made; call variable_instance_exists, 2");
    const struct {
        const char* what;
        std::string before;  // maker code before the creation
        std::string preCreate;
        Lines expected;
        bool ends;
    } cases[] = {
        {"restart asked for", "call game_restart, 0; popnull.v\n", Say("pre-create"),
         {"frame 1", "100001 made, given v 0"}, false},
        {"no restart", "", Say("pre-create"),
         {"frame 1", "100101 pre-create", "100101 create", "100001 made, given v 1", "100101 clean-up"}, false},
        {"pre-create fails", "", Say("pre-create") + "push.v self.never_set; popnull.v\n", {"frame 1", "100101 pre-create"},
         true},
    };
    for (const auto& c : cases) {
        const std::string game =
            "header { version 17; room_order 0; max_instance_id 100100 }\ncode {\n" +
            Entry("maker_create", "push.d 0; pop.v.d self.count\n") +
            "entry \"maker_step\" { locals 2\nasm {\n" + lifetest::kCountUp + WhenCount(1, c.before + make, "first") +
            "exit\n} }\n" +
            Entry("made_pre", c.preCreate) + Entry("made_create", Say("create")) +
            Entry("made_cleanup", Say("clean-up")) + R"(}
objects {
  object "maker" { event create 0 "maker_create"; event step 0 "maker_step" }
  object "made" { event precreate 0 "made_pre"; event create 0 "made_create"; event cleanup 0 "made_cleanup" }
}
rooms { room "only" {
  instance { object 0; id 100001 }; creation_order 100001
  layer "Lower" { id 5; depth 300; instances 100001 }
  layer "Upper" { id 7; depth -20 }
} }
)";
        const auto run = lifetest::Run(game, 1);
        EXPECT_EQ(lifetest::Transcript(run), c.expected) << c.what << "\n" << run.log;
        if (c.ends) {
            EXPECT_NE(run.LineOf("Variable made.never_set"), -1) << c.what << "\n" << run.log;
            EXPECT_NE(run.exitStatus, 0) << c.what;
        } else {
            EXPECT_EQ(run.exitStatus, 0) << c.what << "\n" << run.log;
        }
    }
}

// Things 100001 (x 10) and 100002 (x 20) and a driver (object 1) that, in
// its first step, reads and writes thing.x and all.counter (written through
// a target, as `all` is written) and then runs `last`; every instance reports
// x and counter in its end step.
std::string TargetGame(const std::string& last)
{
    const std::string first =
        SayValue("thing.x ", "push.v [0].x") + "push.d 7; pop.v.d [0].x\n" + SayValue("thing.x ", "push.v [0].x") +
        "pushi 5; pushi -3; conv.i.v; pop.v.i target.counter\n" + SayValue("all.counter ", "push.v all.counter") + last;
    return "header { version 17; room_order 0 }\ncode {\n" +
           Entry("create", "push.d 0; pop.v.d self.count; push.d 0; pop.v.d self.counter\n") +
           Entry("driver_step", std::string(lifetest::kCountUp) + WhenCount(1, first, "first")) +
           Entry("end", SayValue("x ", "push.v self.x") + SayValue("counter ", "push.v self.counter")) + R"(}
objects {
  object "thing" { event create 0 "create"; event step 2 "end" }
  object "driver" { event create 0 "create"; event step 0 "driver_step"; event step 2 "end" }
  object "unplaced" { event create 0 "create" }
}
rooms { room "only" {
  instance { at 10 0; object 0; id 100001 }; instance { at 20 0; object 0; id 100002 }
  instance { at 30 0; object 1; id 100003 }; creation_order 100001 100002 100003
} }
)";
}

TEST(InstancesGame, ObjectAndAllTargetsWriteEveryInstanceAndReadTheFirst)
{
    const auto run = lifetest::Run(TargetGame(""), 1);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    const Lines transcript = lifetest::Transcript(run);
    ASSERT_EQ(transcript.size(), 10u) << run.log;
    // The first thing is whichever the object's instance list holds first.
    const std::string firstX = transcript[1];
    EXPECT_TRUE(firstX == "100003 thing.x 10" || firstX == "100003 thing.x 20") << firstX;
    EXPECT_EQ(Lines(transcript.begin() + 2, transcript.end()),
              (Lines{"100003 thing.x 7", "100003 all.counter 5", "100001 x 7", "100001 counter 5", "100002 x 7",
                     "100002 counter 5", "100003 x 30", "100003 counter 5"}))
        << run.log;
}

TEST(InstancesGame, AnObjectWithoutInstancesCannotBeReadOrWritten)
{
    const char* message = "Unable to find any instance for object index '2' name 'unplaced'";
    for (const char* access : {"push.v [2].x; popnull.v\n", "push.d 1; pop.v.d [2].x\n"}) {
        const auto run = lifetest::Run(TargetGame(access), 3);
        EXPECT_NE(run.LineOf(message), -1) << access << run.log;
        EXPECT_EQ(run.LineOf("Stopped after"), -1) << access << ": the game ends before the frame limit";
    }
}

} // namespace
