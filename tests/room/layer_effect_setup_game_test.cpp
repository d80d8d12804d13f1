// When a room's layer effects are made: once, at game start, so that the
// create events of the first visit already see them and later visits of a
// room that is not persistent use the same effect; and what a definition
// that does not parse raises.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/LifeGame.h"
#include "support/BuiltinCaller.h"

namespace {

using lifetest::Entry;
using lifetest::SayPlain;
using lifetest::WhenCount;

// Effect "fx_mine" is made by make_mine, which prints "> made". Room "a"
// (not persistent) has layer "Fx" with that effect and the walker, which
// prints the effect it sees on "Fx" in its create event and goes to room
// "b" in its first step; room "b"'s walker comes back in its first step.
std::string Game()
{
    const std::string seen = "push.s \"> create sees \"; conv.s.v\n"
                             "push.s \"Fx\"; conv.s.v; call layer_get_fx, 1; call fx_get_name, 1\n"
                             "call string, 1; add.v.v; call show_debug_message, 1; popnull.v\n";
    const std::string create = "push.d 0; pop.v.d self.count\n" + seen +
                               "push.s \"{ bad\"; conv.s.v; pop.v.v global.fx_bad_info\n";
    const std::string go = std::string(lifetest::kCountUp) +
                           WhenCount(1, "pushi 1; conv.i.v; call room_goto, 1; popnull.v\n", "go");
    const std::string back = std::string(lifetest::kCountUp) +
                             WhenCount(1, "pushi 0; conv.i.v; call room_goto, 1; popnull.v\n", "back");
    return "header { version 17; room_order 0 1 }\ncode {\n" + Entry("qbl_Script_make_mine", SayPlain("made")) +
           Entry("walker_create", create) + Entry("walker_step", go) + Entry("zero", "push.d 0; pop.v.d self.count\n") +
           Entry("back_step", back) + R"(}
scripts { script "make_mine" code 0x80000000 }
objects {
  object "walker" { event create 0 "walker_create"; event step 0 "walker_step" }
  object "back" { event create 0 "zero"; event step 0 "back_step" }
}
effects { effect "fx_mine" "{\"name\":\"fx_mine\",\"type\":\"effect\",\"scriptname\":\"make_mine\",\"parameters\":[]}" }
rooms {
  room "a" { size 16 16
    instance { object 0; id 100001 }; creation_order 100001
    layer "Things" { id 1; depth 0; instances 100001 }
    layer "Fx" { id 2; depth 100; effect "fx_mine" }
  }
  room "b" { size 16 16
    instance { object 1; id 100002 }; creation_order 100002
    layer "Things" { id 1; depth 0; instances 100002 }
  }
}
)";
}

TEST(LayerEffectSetup, EffectsAreMadeAtGameStartAndSharedByEveryVisit)
{
    const auto run = lifetest::Run(Game(), 3);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    // Frame 1 goes to "b", frame 2 back to "a", frame 3 to "b" again: the
    // effect was made once, before the first create event.
    const lifetest::Lines expected = {"made", "create sees fx_mine", "frame 1", "frame 2", "create sees fx_mine",
                                      "frame 3"};
    EXPECT_EQ(lifetest::Transcript(run), expected) << run.log;
}

// A definition found in a global "<name>_info" that does not parse is a
// script error; a good one read from the game data still makes its effect.
TEST(LayerEffectSetup, DefinitionThatDoesNotParseRaises)
{
    std::vector<std::string> errors;
    std::string good;
    const auto run = lifetest::Run(Game(), 1, {}, [&](int64_t) {
        testsupport::BuiltinCaller calls;
        RValue bad = calls.Call("fx_create", {testsupport::Str("fx_bad")});
        RELEASE_RValue(&bad);
        errors = calls.Errors();
        good = calls.CallText("fx_get_name", {calls.Call("fx_create", {testsupport::Str("fx_mine")})});
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(errors, std::vector<std::string>{"JSON parse error"}) << run.log;
    EXPECT_EQ(good, "fx_mine") << run.log;
}

} // namespace
