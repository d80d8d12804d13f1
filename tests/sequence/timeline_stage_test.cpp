// Timelines in running games: the moments that the timeline stage runs at
// their steps for instances with different speeds, a looping timeline, a
// moment that moves the position back, one that changes the speed, and a
// moment added from code while the timeline runs, as a logged transcript.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/LifeGame.h"

namespace {

using lifetest::Entry;
using lifetest::Say;

std::string SetVar(const char* name, double value)
{
    return "push.d " + std::to_string(value) + "; pop.v.d self." + name + "\n";
}

// An instance runs timeline `index` from `position` at `speed`.
std::string Runs(int index, double speed, bool loop, double position = 0)
{
    return SetVar("timeline_index", index) + SetVar("timeline_speed", speed) + SetVar("timeline_position", position) +
           SetVar("timeline_loop", loop ? 1 : 0) + SetVar("timeline_running", 1);
}

const std::string kGame =
    "header { version 17; room_order 0 }\n"
    "scripts { script \"late\" code \"late\" }\n"
    "code {\n" +
    Entry("a_create", Runs(0, 1, false)) + Entry("b_create", Runs(1, 2, true)) + Entry("c_create", Runs(2, 1, false)) +
    Entry("m0", Say("m0")) + Entry("m2", Say("m2")) + Entry("m3", Say("m3")) +
    // Back to step 2: the stage keeps a position that a moment set.
    Entry("m5", Say("m5") + SetVar("timeline_position", 2)) + Entry("b0", Say("b0")) + Entry("b3", Say("b3")) +
    // Three steps a frame from the next frame on.
    Entry("c1", Say("c1") + SetVar("timeline_speed", 3)) +
    // A moment at step 12 of this timeline, added while it runs.
    Entry("c4", Say("c4") +
                    "push.d 100000; conv.d.v; pushi 12; conv.i.v; pushi 2; conv.i.v; "
                    "call timeline_moment_add_script, 3; popnull.v\n") +
    Entry("c6", Say("c6")) + Entry("c9", Say("c9")) + Entry("late", Say("late12")) +
    "}\n"
    "timelines {\n"
    "  timeline \"steady\" { moment 0 \"m0\"; moment 2 \"m2\"; moment 3 \"m3\"; moment 5 \"m5\" }\n"
    "  timeline \"looping\" { moment 0 \"b0\"; moment 3 \"b3\" }\n"
    "  timeline \"faster\" { moment 1 \"c1\"; moment 4 \"c4\"; moment 6 \"c6\"; moment 9 \"c9\" }\n"
    "}\n"
    "objects {\n"
    "  object \"a\" { event create 0 \"a_create\" }\n"
    "  object \"b\" { event create 0 \"b_create\" }\n"
    "  object \"c\" { event create 0 \"c_create\" }\n"
    "}\n"
    "rooms { room \"only\" { size 64 64\n"
    "  instance { at 0 0; object 0; id 100001 }\n"
    "  instance { at 0 0; object 1; id 100002 }\n"
    "  instance { at 0 0; object 2; id 100003 }\n"
    "  creation_order 100001 100002 100003\n"
    "  layer \"Things\" { id 1; depth 0; instances 100001 100002 100003 }\n"
    "} }\n";

TEST(TimelineStage, MomentsRunAtTheirStepsAsSpeedLoopAndPositionChange)
{
    const auto run = lifetest::Run(kGame, 8);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    // a: one step a frame; m5 sends it back to step 2, so m2 m3 m5 repeat.
    // b: two steps a frame, back to 0 once past its last moment (step 3).
    // c: one step a frame until c1 makes it three (from the next frame);
    //    c4 adds the moment at step 12, which runs when the position
    //    passes 12.
    const std::vector<std::string> expected = {
        "frame 1", "100001 m0",  "100002 b0", "frame 2", "100002 b3", "100003 c1", "frame 3", "100001 m2",
        "100002 b0", "100003 c4", "frame 4", "100001 m3", "100002 b3", "100003 c6", "frame 5", "100002 b0",
        "100003 c9", "frame 6", "100001 m5", "100002 b3", "100003 late12", "frame 7", "100001 m2", "100002 b0",
        "frame 8", "100001 m3", "100002 b3",
    };
    EXPECT_EQ(lifetest::Transcript(run), expected) << run.log;
}

} // namespace

namespace {

std::string Call1(const char* function, int timeline)
{
    return "pushi " + std::to_string(timeline) + "; conv.i.v; call " + function + ", 1; popnull.v\n";
}

// A moment may clear or delete the very timeline it belongs to: its own code
// keeps running to its end, and the stage goes on without the timeline.
TEST(TimelineStage, AMomentThatClearsOrDeletesItsOwnTimeline)
{
    const std::string game =
        "header { version 17; room_order 0 }\n"
        "code {\n" +
        lifetest::Entry("a_create", Runs(0, 1, true)) + lifetest::Entry("b_create", Runs(1, 1, true)) +
        lifetest::Entry("cleared", Say("clearing") + Call1("timeline_clear", 0) + Say("cleared")) +
        lifetest::Entry("deleted", Say("deleting") + Call1("timeline_delete", 1) + Say("deleted")) +
        lifetest::Entry("never", Say("never")) +
        "}\n"
        "timelines {\n"
        "  timeline \"cleared\" { moment 0 \"cleared\"; moment 1 \"never\" }\n"
        "  timeline \"deleted\" { moment 0 \"deleted\"; moment 1 \"never\" }\n"
        "}\n"
        "objects { object \"a\" { event create 0 \"a_create\" }; object \"b\" { event create 0 \"b_create\" } }\n"
        "rooms { room \"only\" { size 64 64\n"
        "  instance { at 0 0; object 0; id 100001 }\n"
        "  instance { at 0 0; object 1; id 100002 }\n"
        "  creation_order 100001 100002\n"
        "  layer \"Things\" { id 1; depth 0; instances 100001 100002 }\n"
        "} }\n";
    const auto run = lifetest::Run(game, 3);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    const std::vector<std::string> expected = {
        "frame 1", "100001 clearing", "100001 cleared", "100002 deleting", "100002 deleted", "frame 2", "frame 3",
    };
    EXPECT_EQ(lifetest::Transcript(run), expected) << run.log;
}

} // namespace
