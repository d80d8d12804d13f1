// Sprites of a packed game as its instances see them: frame count, size and
// origin come from the "SPRT" chunk through the sprite table.
#include <gtest/gtest.h>

#include <string>

#include "runner/LifeGame.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteTable.h"

namespace {

using lifetest::Entry;
using lifetest::Lines;
using lifetest::SayValue;

}  // namespace

// Three instances, one for each sprite slot, print their built-in sprite variables in the create
// event, and the transcript of one frame is compared line by line. Slot 1 is left empty, so object
// "none" shows that an instance without a real sprite reads zeros instead of failing.
TEST(SpriteGame, InstancesReadTheirSpriteFromTheTable)
{
    // An empty entry still takes up an index: "spr_b" is sprite 2, which is why object "b" names 2
    // and object "none" names 1.
    const std::string game = R"(
header { version 17; room_order 0 }
sprites {
  sprite "spr_a" { size 24 10; origin 5 3; frames 3; mask rect }
  empty
  sprite "spr_b" { size 8 40; origin 0 0; layout counted; frames 1 }
}
code {
)" + Entry("create", SayValue("frames", "push.v self.image_number") +
                            SayValue("width", "push.v self.sprite_width") +
                            SayValue("height", "push.v self.sprite_height") +
                            SayValue("xoffset", "push.v self.sprite_xoffset") +
                            SayValue("yoffset", "push.v self.sprite_yoffset")) +
                             R"(}
objects {
  object "a" { sprite 0; event create 0 "create" }
  object "b" { sprite 2; event create 0 "create" }
  object "none" { sprite 1; event create 0 "create" }
}
rooms { room "r" {
  instance { at 10 10; object 0; id 100001 }
  instance { at 10 10; object 1; id 100002 }
  instance { at 10 10; object 2; id 100003 }
  creation_order 100001 100002 100003
} }
)";
    // Starts at -1 so that a callback that did not run cannot pass for a count. The empty slot is
    // not counted, hence 2 for three entries.
    int32_t loadedSprites = -1;
    const auto run = lifetest::Run(game, 1, {}, [&](int64_t) { loadedSprites = CountSprites(); });
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(loadedSprites, 2);
    const Lines expected = {
        "100001 frames3", "100001 width24", "100001 height10", "100001 xoffset5", "100001 yoffset3",
        "100002 frames1", "100002 width8",  "100002 height40", "100002 xoffset0", "100002 yoffset0",
        "100003 frames0", "100003 width0",  "100003 height0",  "100003 xoffset0", "100003 yoffset0",
        "frame 1",
    };
    EXPECT_EQ(lifetest::Transcript(run), expected);
}
