// Collision categories from the game's collision events: an object whose
// parent takes part in as many collision pairs shares the parent's
// category, each category's mask holds its partners' categories, and an
// object without collision partners gets none.
#include <gtest/gtest.h>

#include "harness/GameHarness.h"
#include "physics/PhysicsWorld.h"

namespace {

// parent collides with wall; child inherits that event (one pair each);
// wall takes part in both pairs; loner in none. Every object uses physics,
// which makes the game keep its collision pairs.
const char* const kGame = R"(
header { version 17; room_order 0 }
sprites { sprite "spr" { size 16 16 } }
objects {
  object "parent" { sprite 0; physics { shape 0; point 0 0; point 8 0 }; event collision "wall" none }
  object "child" { sprite 0; parent "parent"; physics { shape 0; point 0 0; point 8 0 } }
  object "wall" { sprite 0; physics { shape 0; point 0 0; point 8 0 } }
  object "loner" { sprite 0; physics { shape 0; point 0 0; point 8 0 } }
}
rooms { room "r" { size 64 64 } }
)";

TEST(PhysicsCategories, SharedThroughParentsAndMaskedByPartners)
{
    bool ran = false;
    int child = -2, parent = -2, wall = -2, loner = -2;
    uint64_t parentMask = 0, wallMask = 0, parentBit = 0, wallBit = 0;
    int owner = -2;
    solvane::harness::RunOptions options;
    options.frames = 1;
    options.afterTick = [&](int64_t) {
        if (ran) return;
        ran = true;
        CPhysicsWorld world(0.1f, 60);
        child = world.BuildCollisionBits(1);
        parent = world.BuildCollisionBits(0);
        wall = world.BuildCollisionBits(2);
        loner = world.BuildCollisionBits(3);
        if (child >= 0) {
            owner = world.Category(child).m_object;
            parentMask = world.Category(child).m_maskBits;
            parentBit = world.Category(child).m_categoryBits;
        }
        if (wall >= 0) {
            wallMask = world.Category(wall).m_maskBits;
            wallBit = world.Category(wall).m_categoryBits;
        }
    };
    const auto run = solvane::harness::RunDescription(kGame, options);
    ASSERT_TRUE(ran) << run.log;
    EXPECT_EQ(child, 0) << "the first category";
    EXPECT_EQ(owner, 0) << "owned by the parent, which has as many pairs";
    EXPECT_EQ(parent, child);
    EXPECT_EQ(wall, 1);
    EXPECT_EQ(loner, -1);
    EXPECT_EQ(parentBit, 1u);
    EXPECT_EQ(wallBit, 2u);
    EXPECT_EQ(parentMask, wallBit);
    EXPECT_EQ(wallMask, parentBit);
}

} // namespace
