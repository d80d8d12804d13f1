// Keyboard and mouse input injected on the headless host reaches the
// instances that listen for it, in a whole game.
#include <gtest/gtest.h>

#include <string>

#include "LifeGame.h"
#include "platform/headless/Host.h"

namespace {

using lifetest::Entry;
using lifetest::Lines;
using lifetest::Say;

TEST(InputGame, KeysAndButtonsReachTheListeningInstances)
{
    // "near" and "far" listen to A and the left button; only "near" hears
    // any key. Both wear a 33x33 box sprite: near at 0,0, far at 100,100.
    const std::string game = "header { version 17; room_order 0 }\ncode {\n" + Entry("hold", Say("holds A")) +
                             Entry("press", Say("pressed A")) + Entry("release", Say("released A")) +
                             Entry("any", Say("pressed any key")) + Entry("lp", Say("left pressed")) +
                             Entry("ld", Say("left down")) + Entry("lr", Say("left released")) +
                             Entry("glp", Say("global left pressed")) + R"(}
sprites { sprite "box" { size 33 33; collision box; frames 1 } }
objects {
  object "near" { sprite 0; event keyboard 65 "hold"; event keypress 65 "press"; event keyrelease 65 "release"
                  event keypress 1 "any"; event mouse 4 "lp"; event mouse 0 "ld"; event mouse 7 "lr" }
  object "far" { sprite 0; event keypress 65 "press"; event mouse 4 "lp"; event mouse 53 "glp" }
}
rooms { room "only" { instance { object 0; id 100001 }; instance { object 1; id 100002; at 100 100 }
                      creation_order 100001 100002 } }
)";
    const auto input = [](int64_t frame, HeadlessHost& host) {
        if (frame == 0) {
            host.InjectMouseMove(10, 10);
            host.InjectKeyDown(65, 'a');
        }
        if (frame == 2) host.InjectKeyUp(65);
        if (frame == 3) host.InjectMouseButton(1, true);
        if (frame == 4) host.InjectMouseButton(1, false);
        if (frame == 5) host.InjectKeyDown(66, 'b');
    };
    const auto run = lifetest::Run(game, 6, input);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(lifetest::Transcript(run),
              (Lines{"frame 1", "100001 holds A", "100001 pressed A", "100002 pressed A", "100001 pressed any key",
                     "frame 2", "100001 holds A",
                     "frame 3", "100001 released A",
                     "frame 4", "100001 left pressed", "100002 global left pressed", "100001 left down",
                     "frame 5", "100001 left released",
                     "frame 6", "100001 pressed any key"}));
}

} // namespace
