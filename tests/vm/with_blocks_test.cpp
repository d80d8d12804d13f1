// With-blocks in whole games: a driver instance runs one with-block in its
// first step over a room of "thing" instances (one of them a "child" of
// thing); each visit prints "SELF visit OTHER". Struct targets run in the
// snippet runner, whose arguments include structs.
#include <gtest/gtest.h>

#include <string>

#include "../runner/LifeGame.h"
#include "InterpreterFixture.h"
#include "SemanticsFixture.h"
#include "vm/WithBlocks.h"

namespace {

using lifetest::Entry;
using lifetest::Lines;
using lifetest::Say;
using lifetest::SayValue;

// The other id as a number (a reference prints with its kind).
const std::string kOtherId = "push.v other.id; conv.v.i; conv.i.v";
const std::string kVisit = SayValue("visit ", kOtherId);

// A with-block over the kind that `target` pushes, running `body`.
std::string With(const std::string& target, const std::string& body, const std::string& tag)
{
    return target + "\npushenv end_" + tag + "\nbody_" + tag + ":\n" + body + "end_" + tag + ": popenv body_" + tag +
           "\n";
}

// Driver 100001 (object 0), things 100002 and 100003 (object 1), child
// 100004 (object 2, parent thing); object 3 has no instances. The driver
// runs `step`, then says "after" with its other.
std::string Game(const std::string& step, const std::string& more = "", const std::string& scripts = "")
{
    // The script table comes before the code, so that calls find scripts.
    return "header { version 17; room_order 0 }\n" + scripts + "code {\n" +
           Entry("driver_step", step + SayValue("after ", kOtherId)) + more + "}\n" + R"(
objects {
  object "driver" { event step 0 "driver_step" }
  object "thing" { }
  object "child" { parent "thing" }
  object "lone" { }
}
rooms { room "only" {
  instance { object 0; id 100001 }; instance { object 1; id 100002 }
  instance { object 1; id 100003 }; instance { object 2; id 100004 }
  creation_order 100001 100002 100003 100004
  layer "Things" { id 1; depth 0; instances 100001 100002 100003 100004 }
} }
)";
}

// Games run on the thread that runs this program's games, so that the test
// thread stays what other tests expect (not the runner's main thread).
solvane::harness::RunResult RunGame(const std::string& description, int frames)
{
    solvane::harness::RunResult run;
    vmtest::RunOnScriptThread([&] { run = lifetest::Run(description, frames); });
    return run;
}

struct Case {
    const char* name;
    std::string step;
    Lines expect;  // after "frame 1"
};

void CheckCases(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        const auto run = RunGame(Game(c.step), 1);
        Lines expect{"frame 1"};
        expect.insert(expect.end(), c.expect.begin(), c.expect.end());
        EXPECT_EQ(run.exitStatus, 0) << c.name << "\n" << run.log;
        EXPECT_EQ(lifetest::Transcript(run), expect) << c.name << "\n" << run.log;
    }
}

// In a step event other is self: the driver's "after" line names itself.
TEST(WithBlocks, EveryTargetKindVisitsItsInstancesWithOtherTheOldSelf)
{
    CheckCases({
        // Three or more: the last found first, then backwards.
        {"object with a descendant", With("pushi 1", kVisit, "a"),
         {"100004 visit 100001", "100003 visit 100001", "100002 visit 100001", "100001 after 100001"}},
        {"one instance", With("pushi 2", kVisit, "a"), {"100004 visit 100001", "100001 after 100001"}},
        {"no instances", With("pushi 3", kVisit, "a"), {"100001 after 100001"}},
        {"no such object", With("pushi 77", kVisit, "a"), {"100001 after 100001"}},
        {"all", With("pushi -3", kVisit, "a"),
         {"100004 visit 100001", "100003 visit 100001", "100002 visit 100001", "100001 visit 100001",
          "100001 after 100001"}},
        {"self", With("pushi -1", kVisit, "a"), {"100001 visit 100001", "100001 after 100001"}},
        {"noone", With("pushi -4", kVisit, "a"), {"100001 after 100001"}},
        {"instance id", With("push.i 100003", kVisit, "a"), {"100003 visit 100001", "100001 after 100001"}},
        {"missing instance id", With("push.i 100099", kVisit, "a"), {"100001 after 100001"}},
        {"stack value: a number", With("push.i 100002; conv.i.v; pushi -9", kVisit, "a"),
         {"100002 visit 100001", "100001 after 100001"}},
        {"stack value: an instance reference", With("pushasset instance 100003; pushi -9", kVisit, "a"),
         {"100003 visit 100001", "100001 after 100001"}},
        {"stack value: a string", With("push.s \"2\"; conv.s.v; pushi -9", kVisit, "a"),
         {"100004 visit 100001", "100001 after 100001"}},
        // Two targets run in the order found.
        {"two targets after a destroy",
         With("push.i 100003", "call instance_destroy, 0; popnull.v\n", "a") + With("pushi 1", kVisit, "b"),
         {"100002 visit 100001", "100004 visit 100001", "100001 after 100001"}},
        {"a destroyed id", With("push.i 100003", "call instance_destroy, 0; popnull.v\n", "a") +
                               With("push.i 100003", kVisit, "b"),
         {"100001 after 100001"}},
        // with (other) inside a with: self and other swap, and swap back.
        {"other", With("push.i 100002", With("pushi -2", kVisit, "in") + SayValue("back ", kOtherId), "out"),
         {"100001 visit 100002", "100002 back 100001", "100001 after 100001"}},
    });
}

TEST(WithBlocks, BreakAndContinueLeaveOrSkipAnIteration)
{
    const std::string isThree = "push.v self.id; push.i 100003; cmp.eq.i.v\n";
    CheckCases({
        {"break in a list", With("pushi -3", kVisit + isThree + "bf go\npopenv break\nb after\ngo:\n", "a") + "after:\n",
         {"100004 visit 100001", "100003 visit 100001", "100001 after 100001"}},
        {"break in a pair",
         With("pushi 1", isThree + "bf go\npopenv break\nb after\ngo:\n" + kVisit, "a") + "after:\n",
         {"100004 visit 100001", "100001 after 100001"}},
        {"break with one target", With("pushi 2", "popenv break\nb after\n", "a") + "after:\n",
         {"100001 after 100001"}},
        {"continue", With("pushi 1", isThree + "bt end_a\n" + kVisit, "a"),
         {"100004 visit 100001", "100002 visit 100001", "100001 after 100001"}},
        // Nested blocks over the same instances keep their own records.
        {"nested", With("pushi 2", With("pushi 2", kVisit, "in") + kVisit, "out"),
         {"100004 visit 100004", "100004 visit 100001", "100001 after 100001"}},
    });
}

// A return from inside a with-body of a script gives the caller back its own
// self and other; the record's list is left behind with the frame.
TEST(WithBlocks, ReturnFromInsideABodyRestoresTheCaller)
{
    const std::string find = "pushi -3\npushenv pe\nbd:\npush.v self.id; push.i 100003; cmp.eq.i.v; bf pe\n"
                             "push.v self.id; ret.v\npe: popenv bd\npushi -4; conv.i.v; ret.v\n";
    const std::string game = Game(SayValue("found ", "call find3, 0; conv.v.i; conv.i.v"), "entry \"find3\" { asm {\n" + find + "} }\n",
                                  "scripts { script \"find3\" code \"find3\" }\n");
    const auto run = RunGame(game, 2);
    EXPECT_EQ(lifetest::Transcript(run),
              (Lines{"frame 1", "100001 found 100003", "100001 after 100001", "frame 2", "100001 found 100003",
                     "100001 after 100001"}))
        << run.log;
    EXPECT_EQ(g_LiveWithListCount, 0u) << "a with-list outlived its frame";
}

TEST(WithBlocks, GlobalAndLocalAreNoTargets)
{
    const struct {
        const char* kind;
        const char* message;
    } cases[] = {{"pushi -5", "Cannot use global in with statement"}, {"pushi -7", "Cannot use local in with statement"}};
    for (const auto& c : cases) {
        const auto run = RunGame(Game(With(c.kind, kVisit, "a")), 1);
        EXPECT_EQ(run.exitStatus, 1) << run.log;
        EXPECT_TRUE(run.Contains(c.message)) << run.log;
    }
}

// Self and other are two structs tagged "self" and "other"; arg.5 is a
// third struct.
TEST(WithBlocks, StructTargetsBecomeSelf)
{
    const std::string tag = "push.s \"self\"; conv.s.v; pop.v.v self.tag\npush.s \"other\"; conv.s.v; pop.v.v other.tag\n"
                            "push.v arg.5\npushenv struct pe0\nb0: push.s \"five\"; conv.s.v; pop.v.v self.tag\n"
                            "pe0: popenv b0\n";
    const std::string show = "push.v self.tag; push.s \" \"; conv.s.v; add.v.v; push.v other.tag; add.v.v\n"
                             "call show_debug_message, 1; popnull.v\n";
    semantics::Setting setting;
    setting.selves = semantics::Selves::Structs;
    semantics::Check(
        {
            {"struct form", tag + "push.v arg.5\npushenv struct pe\nbd:\n" + show + "pe: popenv bd\n" + show,
             {"five self", "self other"}},
            {"stack value", tag + "push.v arg.5; pushi -9\npushenv pe\nbd:\n" + show + "pe: popenv bd\n" + show,
             {"five self", "self other"}},
            {"break", tag + "push.v arg.5\npushenv struct pe\nbd:\n" + show + "popenv break\nb out\npe: popenv bd\nout:\n" +
                          show,
             {"five self", "self other"}},
            {"stack value: undefined", tag + "push.v arg.4; pushi -9\npushenv pe\nbd:\n" + show + "pe: popenv bd\n" + show,
             {"self other"}},
            {"struct form without a struct", "push.v arg.0\npushenv struct pe\nbd:\npe: popenv bd\n", {"! FOo"}},
            {"stack value of another kind", "push.v arg.3; pushi -9\npushenv pe\nbd:\npe: popenv bd\n",
             {"! invalid with reference"}},
        },
        setting);
}

} // namespace
