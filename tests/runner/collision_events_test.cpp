// The collision stage in whole games: collision events of moving and static
// instances, solid instances put back before the events, events inherited
// from parents and expanded to descendants, a destroyed instance dropping
// its other pairs, precise masks of turned and scaled sprites, the
// compatibility-mode retry, and the trees staying exact (checked against the
// room after every frame) through a mass destruction that rebuilds them and
// a room change that leaves instances behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>

#include "LifeGame.h"
#include "core/GameOptions.h"
#include "core/RunGlobals.h"
#include "object/CollisionTree.h"
#include "object/Instance.h"
#include "object/Object.h"
#include "room/Room.h"

namespace {

using lifetest::Entry;
using lifetest::Lines;
using lifetest::Say;
using lifetest::SayValue;

std::string Number(const std::string& value) { return value + "; conv.v.i; conv.i.v"; }

// Prints "> ID TEXT OTHER at X" where X is self's x.
std::string SayHit(const std::string& text)
{
    return "push.s \"> \"; conv.s.v; push.v self.id; call string, 1; add.v.v; push.s \" " + text +
           " \"; conv.s.v; add.v.v; " + Number("push.v other.id") +
           "; call string, 1; add.v.v; push.s \" at \"; conv.s.v; add.v.v; push.v self.x; call string, 1; "
           "add.v.v; call show_debug_message, 1; popnull.v\n";
}

// A 16 x 16 sprite with a box collision shape.
const char* kBlockSprite =
    "sprites { sprite \"block\" { size 16 16; origin 0 0; bbox 0 0 15 15; collision box; frames 1 } }\n";

// Every instance of the running room that may be in a tree is in the tree
// of its domain under its current box, nothing else is, and box searches
// answer what a scan of those boxes answers.
void ExpectTreesMatchTheRoom(std::mt19937& random)
{
    UpdateTree();
    ASSERT_NE(g_RunningRoom, nullptr);
    std::set<CInstance*> expected[3];
    for (CInstance* i = g_RunningRoom->m_active.m_pFirst; i; i = i->m_pNext) {
        const CObjectQB* object = i->m_pObject;
        if (!object || (i->m_InstanceFlags & INSTANCE_SKIP_MASK)) continue;
        const bool may = (object->m_flags & OBJECT_FLAG_TREE_ALLOWED) &&
                         ((object->m_flags & (OBJECT_FLAG_COLLISION_EVENTS | OBJECT_FLAG_IN_COLLISION)) ||
                          (i->m_InstanceFlags & INSTANCE_SOLID));
        if (may) expected[i->CollisionSpace()].insert(i);
    }
    auto collect = [](CInstance* instance, void* context) {
        static_cast<std::multiset<CInstance*>*>(context)->insert(instance);
        return true;
    };
    for (int d = 0; d < 3; ++d) {
        std::multiset<CInstance*> all;
        CollisionSearchRect(d, {-1e9f, -1e9f, 1e9f, 1e9f}, collect, &all);
        ASSERT_EQ(std::set<CInstance*>(all.begin(), all.end()), expected[d]) << "domain " << d;
        ASSERT_EQ(all.size(), expected[d].size()) << "an instance is in a tree twice";
        for (CInstance* i : expected[d]) EXPECT_TRUE(i->m_InstanceFlags & INSTANCE_IN_TREE);
        std::uniform_real_distribution<float> coord(-50.0f, 700.0f);
        for (int q = 0; q < 50; ++q) {
            const float x = coord(random), y = coord(random);
            const RTreeRect rect{x, y, x + 40.0f, y + 40.0f};
            std::multiset<CInstance*> hits;
            CollisionSearchRect(d, rect, collect, &hits);
            std::multiset<CInstance*> scan;
            for (CInstance* i : expected[d]) {
                const tagQXRECT& b = i->m_bbox;
                if (!(rect.minX > b.right || b.left > rect.maxX || rect.minY > b.bottom || b.top > rect.maxY))
                    scan.insert(i);
            }
            ASSERT_EQ(hits, scan) << "domain " << d << " query " << q;
        }
    }
}

// mover (hspeed 4) runs into the solid wall; a second mover runs into a
// brick, a child of wall: mover's event for wall reaches the brick and the
// brick inherits wall's event for mover. a and b overlap without moving;
// the bomb destroys itself on its first hit, so its second target gets no
// event.
std::string EventsGame()
{
    const std::string moverCreate = "push.d 4; pop.v.d self.hspeed\n";
    return std::string("header { version 17; room_order 0; max_instance_id 100100 }\n") + kBlockSprite +
           "code {\n" + Entry("mover_create", moverCreate) + Entry("mover_hit", SayHit("mover hits")) +
           Entry("wall_hit", SayHit("wall hit by")) + Entry("a_hit", Say("a meets b")) +
           Entry("b_hit", Say("b meets a")) +
           Entry("bomb_hit", SayHit("bomb hits") + "call instance_destroy, 0; popnull.v\n") + R"(}
objects {
  object "mover" { sprite 0; event create 0 "mover_create"; event collision "wall" "mover_hit" }
  object "wall" { sprite 0; solid on; event collision "mover" "wall_hit" }
  object "brick" { sprite 0; parent "wall" }
  object "a" { sprite 0; event collision "b" "a_hit" }
  object "b" { sprite 0; event collision "a" "b_hit" }
  object "bomb" { sprite 0; event collision "target" "bomb_hit" }
  object "target" { sprite 0 }
}
rooms { room "only" {
  size 640 480
  instance { at 0 0; object 0; id 100001 }
  instance { at 24 0; object 1; id 100002 }
  instance { at 0 100; object 0; id 100003 }
  instance { at 24 100; object 2; id 100004 }
  instance { at 300 300; object 3; id 100005 }
  instance { at 304 300; object 4; id 100006 }
  instance { at 500 400; object 5; id 100007 }
  instance { at 506 400; object 6; id 100008 }
  instance { at 494 400; object 6; id 100009 }
  creation_order 100001 100002 100003 100004 100005 100006 100007 100008 100009
  layer "Things" { id 1; depth 0; instances 100001 100002 100003 100004 100005 100006 100007 100008 100009 }
} }
)";
}

// Runs the game for `frames` frames, checking the trees against the room
// after each.
solvane::harness::RunResult RunChecked(const std::string& description, int frames)
{
    std::mt19937 random(5);
    return lifetest::Run(description, frames, {}, [&](int64_t) {
        if (!::testing::Test::HasFatalFailure()) ExpectTreesMatchTheRoom(random);
    });
}

TEST(CollisionEvents, SolidPairsMoveBackBeforeTheirEventsAndStaticPairsAlternate)
{
    const auto run = RunChecked(EventsGame(), 4);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    // The mover meets the solid wall in frame 3 at x 12 and is back at 8
    // when the events run, every frame; the brick (a wall, not solid) lets
    // its mover through. The bomb's second pair is dropped once it is
    // destroyed. a and b are found from alternate sides: their events
    // swap order every frame.
    EXPECT_EQ(lifetest::Transcript(run),
              (Lines{"frame 1", "100007 bomb hits 100009 at 500", "100006 b meets a", "100005 a meets b",
                     "frame 2", "100005 a meets b", "100006 b meets a",
                     "frame 3", "100003 mover hits 100004 at 12", "100004 wall hit by 100003 at 24",
                     "100001 mover hits 100002 at 8", "100002 wall hit by 100001 at 24", "100006 b meets a",
                     "100005 a meets b",
                     "frame 4", "100003 mover hits 100004 at 16", "100004 wall hit by 100003 at 24",
                     "100001 mover hits 100002 at 8", "100002 wall hit by 100001 at 24", "100005 a meets b",
                     "100006 b meets a"}));
}

// 300 dust instances (with a collision event, so in the trees) destroy
// themselves in the second frame: the sweep drops the trees and the next
// stage finds them rebuilt from the room.
std::string MassDestructionGame()
{
    std::string instances, ids;
    for (int i = 0; i < 300; ++i) {
        const int id = 100010 + i;
        instances += "  instance { at " + std::to_string(100 + (i % 20) * 20) + " " + std::to_string(200 + (i / 20) * 20) +
                     "; object 2; id " + std::to_string(id) + " }\n";
        ids += " " + std::to_string(id);
    }
    return std::string("header { version 17; room_order 0; max_instance_id 100400 }\n") + kBlockSprite + "code {\n" +
           Entry("mover_create", "push.d 4; pop.v.d self.hspeed\n") + Entry("mover_hit", SayHit("mover hits")) +
           Entry("dust_create", "push.d 0; pop.v.d self.count\n") +
           Entry("dust_step", std::string(lifetest::kCountUp) +
                                  lifetest::WhenCount(2, "call instance_destroy, 0; popnull.v\n", "gone")) +
           Entry("dust_hit", Say("dust hit")) + R"(}
objects {
  object "mover" { sprite 0; event create 0 "mover_create"; event collision "wall" "mover_hit" }
  object "wall" { sprite 0; solid on }
  object "dust" { sprite 0; event create 0 "dust_create"; event step 0 "dust_step"; event collision "wall" "dust_hit" }
}
rooms { room "only" {
  size 640 640
  instance { at 0 0; object 0; id 100001 }
  instance { at 24 0; object 1; id 100002 }
)" + instances + "  creation_order 100001 100002" + ids + "\n  layer \"Things\" { id 1; depth 0; instances 100001 100002" + ids +
           " }\n} }\n";
}

TEST(CollisionEvents, MassDestructionRebuildsTheTreesExactly)
{
    const auto run = RunChecked(MassDestructionGame(), 5);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(lifetest::Transcript(run),
              (Lines{"frame 1", "frame 2", "frame 3", "100001 mover hits 100002 at 8", "frame 4",
                     "100001 mover hits 100002 at 8", "frame 5", "100001 mover hits 100002 at 8"}));
}

// Precise masks: a 32 x 4 bar turned by 45 degrees about its centre, and
// 4 x 4 dots. The dot on the bar's line touches it; the dot in the corner
// of the bar's box does not. A dot past the end of the unscaled bar is
// reached by the same bar stretched to 1.5 times its length.
std::string PreciseGame()
{
    return std::string("header { version 17; room_order 0; max_instance_id 100100 }\n") +
           "sprites {\n"
           "  sprite \"bar\" { size 32 4; origin 16 2; bbox 0 0 31 3; collision precise; frames 1; mask rect }\n"
           "  sprite \"dot\" { size 4 4; origin 0 0; bbox 0 0 3 3; collision precise; frames 1; mask rect }\n"
           "}\ncode {\n" +
           Entry("dot_hit", SayHit("dot touches")) + R"(}
objects {
  object "bar" { sprite 0 }
  object "dot" { sprite 1; event collision "bar" "dot_hit" }
}
rooms { room "only" {
  size 640 480
  instance { at 100 100; object 0; id 100001; angle 45 }
  instance { at 108 90; object 1; id 100002 }
  instance { at 90 90; object 1; id 100003 }
  instance { at 300 100; object 0; id 100004; angle 45; scale 1.5 1 }
  instance { at 314 85; object 1; id 100005 }
  instance { at 500 100; object 0; id 100006; angle 45 }
  instance { at 514 85; object 1; id 100007 }
  creation_order 100001 100002 100003 100004 100005 100006 100007
  layer "Things" { id 1; depth 0; instances 100001 100002 100003 100004 100005 100006 100007 }
} }
)";
}

TEST(CollisionEvents, PreciseMasksOfTurnedAndScaledSpritesDecide)
{
    const auto run = RunChecked(PreciseGame(), 1);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    Lines hits = lifetest::Transcript(run);
    std::sort(hits.begin(), hits.end());
    EXPECT_EQ(hits, (Lines{"100002 dot touches 100001 at 108", "100005 dot touches 100004 at 314", "frame 1"}));
}

// a stays behind in a persistent room when the game moves to a room where
// b stands on the same spot: the kept instance must not meet b there.
TEST(CollisionEvents, InstancesKeptInALeftRoomMeetNothing)
{
    const std::string game = std::string("header { version 17; room_order 0 1; max_instance_id 100100 }\n") +
                             kBlockSprite + "code {\n" + Entry("a_hit", Say("a meets b")) +
                             Entry("b_hit", Say("b meets a")) +
                             Entry("a_step", "pushi 1; conv.i.v; call room_goto, 1; popnull.v\n") + R"(}
objects {
  object "a" { sprite 0; event collision "b" "a_hit"; event step 0 "a_step" }
  object "b" { sprite 0; event collision "a" "b_hit" }
}
rooms {
  room "kept" { size 640 480; persistent on
    instance { at 300 300; object 0; id 100001 }; creation_order 100001
    layer "Things" { id 1; depth 0; instances 100001 } }
  room "next" { size 640 480
    instance { at 304 300; object 1; id 100002 }; creation_order 100002
    layer "Things" { id 1; depth 0; instances 100002 } }
}
)";
    const auto run = RunChecked(game, 3);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(lifetest::Transcript(run), (Lines{"frame 1", "frame 2", "frame 3"}));
}

// In collision compatibility mode a solid pair, put back before its events,
// is moved once more by its speeds after them and stays there unless the
// boxes at the new places meet: the mover that bounces off the wall leaves
// at once instead of a frame later.
TEST(CollisionEvents, CompatibilityModeMovesSolidPairsOnAfterTheirEvents)
{
    struct Case {
        const char* options;
        Lines transcript;
    } cases[] = {
        {"", {"frame 1", "100001 at 0", "frame 2", "100001 at 4", "frame 3", "100001 at 8",
              "100001 bounces off 100002 at 8", "frame 4", "100001 at 8"}},
        {"options { flags collision_compatibility }\n",
         {"frame 1", "100001 at 0", "frame 2", "100001 at 4", "frame 3", "100001 at 8",
          "100001 bounces off 100002 at 8", "frame 4", "100001 at 4"}},
    };
    for (const Case& c : cases) {
        const std::string game =
            std::string("header { version 17; room_order 0; max_instance_id 100100 }\n") + c.options +
            kBlockSprite + "code {\n" + Entry("mover_create", "push.d 4; pop.v.d self.hspeed\n") +
            Entry("mover_step", SayValue("at ", "push.v self.x")) +
            Entry("mover_hit", SayHit("bounces off") + "push.d -4; pop.v.d self.hspeed\n") + R"(}
objects {
  object "mover" { sprite 0; event create 0 "mover_create"; event step 0 "mover_step"; event collision "wall" "mover_hit" }
  object "wall" { sprite 0; solid on }
}
rooms { room "only" {
  size 640 480
  instance { at 0 0; object 0; id 100001 }
  instance { at 24 0; object 1; id 100002 }
  creation_order 100001 100002
  layer "Things" { id 1; depth 0; instances 100001 100002 }
} }
)";
        const auto run = RunChecked(game, 4);
        // Options outlive a game within one process; the next game here has none.
        g_CollisionCompatibility = 0;
        ASSERT_EQ(run.exitStatus, 0) << run.log;
        EXPECT_EQ(lifetest::Transcript(run), c.transcript) << "options: " << c.options;
    }
}

} // namespace
