// Sprite animation in a whole 60-frames-a-second game: each sprite plays at
// its own speed, counted in frames per second or per game frame, scaled by
// the instance's image speed, and wraps once a step with animation end.
#include <gtest/gtest.h>

#include <string>

#include "LifeGame.h"

namespace {

using lifetest::Entry;
using lifetest::Lines;

// One instance of a 4-frame sprite of the given speed statement, placed
// with the given image speed; it reports its image index every end step.
std::string AnimationGame(const std::string& speed, const std::string& imageSpeed)
{
    return "header { version 17; room_order 0; speed 60 }\ncode {\n" +
           Entry("report", lifetest::SayValue("index ", "push.v self.image_index")) +
           Entry("ended", lifetest::Say("animation end")) + R"(}
sprites { sprite "walk" { size 4 4; frames 4; )" +
           speed + R"( } }
objects { object "walker" { sprite 0; event step 2 "report"; event other 7 "ended" } }
rooms { room "only" { instance { object 0; id 100001; image_speed )" +
           imageSpeed + " }; creation_order 100001 } }\n";
}

TEST(AnimationGame, EachSpritePlaysAtItsOwnSpeedAndUnit)
{
    const struct {
        const char* what;
        const char* speed;
        const char* imageSpeed;
        Lines transcript;
    } cases[] = {
        {"30 a second at 60 frames a second", "speed 30 per_second", "1",
         {"frame 1", "100001 index 0.50", "frame 2", "100001 index 1", "frame 3", "100001 index 1.50", "frame 4",
          "100001 index 2"}},
        {"2 a game frame", "speed 2 per_frame", "1",
         {"frame 1", "100001 index 2", "frame 2", "100001 animation end", "100001 index 0", "frame 3",
          "100001 index 2", "frame 4", "100001 animation end", "100001 index 0"}},
        {"2 a game frame at half image speed", "speed 2 per_frame", "0.5",
         {"frame 1", "100001 index 1", "frame 2", "100001 index 2", "frame 3", "100001 index 3", "frame 4",
          "100001 animation end", "100001 index 0"}},
        {"90 a second played backwards", "speed 90 per_second", "-1",
         {"frame 1", "100001 animation end", "100001 index 2.50", "frame 2", "100001 index 1", "frame 3",
          "100001 animation end", "100001 index 3.50", "frame 4", "100001 index 2"}},
        {"a still sprite", "speed 0 per_second", "1",
         {"frame 1", "100001 index 0", "frame 2", "100001 index 0", "frame 3", "100001 index 0", "frame 4",
          "100001 index 0"}},
    };
    for (const auto& c : cases) {
        const auto run = lifetest::Run(AnimationGame(c.speed, c.imageSpeed), 4);
        ASSERT_EQ(run.exitStatus, 0) << c.what << "\n" << run.log;
        EXPECT_EQ(lifetest::Transcript(run), c.transcript) << c.what << "\n" << run.log;
    }
}

} // namespace
