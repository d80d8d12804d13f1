// The room's collision queries and placement moves against a few instances
// with 16-pixel boxes, asked between frames of a running game: nearest and
// furthest, point, rectangle, ellipse and line searches, places, moves
// until contact or until free, bounces and snapping.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "LifeGame.h"
#include "ScriptCalls.h"
#include "object/CollisionHooks.h"
#include "room/CollisionCommands.h"

namespace {

using scriptcalls::Call;
using scriptcalls::Instance;
using scriptcalls::Num;
using scriptcalls::Number;

// What a script search answers when it finds nothing. In the target argument of the cases below,
// -3 stands for every instance and -1 for the asking instance itself.
constexpr int kNoone = -4;
// Object indices follow the order of the objects block in kGame, and the ids below repeat those
// written in its room. Reordering the objects or renumbering an instance there means changing
// these constants too. Queries take either kind of number as their target.
constexpr int kBall = 0, kWall = 1, kMover = 2, kKid = 3;
constexpr int kBall1 = 100001, kBall2 = 100002, kWallId = 100003, kMoverId = 100004, kKidId = 100005;

// Balls at (0, 0) and (40, 0), a solid wall 16 x 64 at (100, 0), the mover
// at (60, 80) and a child of ball at (200, 200). Boxes: 16 x 16 from the
// position, the wall's 16 x 64.
const char* kGame = R"(
header { version 17; room_order 0; max_instance_id 100100 }
sprites {
  sprite "box" { size 16 16; origin 0 0; bbox 0 0 15 15; bbox_mode manual; collision box; frames 1 }
  sprite "tall" { size 16 64; origin 0 0; bbox 0 0 15 63; bbox_mode manual; collision box; frames 1 }
}
objects {
  object "ball" { sprite 0 }
  object "wall" { sprite 1; solid on }
  object "mover" { sprite 0 }
  object "kid" { sprite 0; parent "ball" }
}
rooms { room "only" {
  instance { object 0; id 100001; at 0 0 }
  instance { object 0; id 100002; at 40 0 }
  instance { object 1; id 100003; at 100 0 }
  instance { object 2; id 100004; at 60 80 }
  instance { object 3; id 100005; at 200 200 }
  creation_order 100001 100002 100003 100004 100005
  layer "Things" { id 1; depth 0; instances 100001 100002 100003 100004 100005 }
} }
)";

// Runs `checks` after the first frame of the game.
void AfterFirstFrame(const std::function<void()>& checks)
{
    // Trees start empty with each game: no query has put every object in them.
    g_fast_collision_add_all_objects = false;
    // The checks run inside the callback because the instances they look up belong to the running
    // game. An ASSERT that fails in there leaves the callback alone, not the test.
    const auto run = lifetest::Run(kGame, 1, {}, [&](int64_t frame) {
        // Called with the number of frames run so far.
        if (frame == 1) checks();
    });
    // A game that stops before its first frame would not reach the checks, and the test would pass
    // without testing anything. The exit status catches that, and the log says why.
    ASSERT_EQ(run.exitStatus, 0) << run.log;
}

// Returns the ids in ascending order, so a case does not depend on the order in which a search
// fills its list. Expected ids must therefore be written in ascending order as well.
std::vector<int> Ids(const CollisionList& list)
{
    std::vector<int> ids;
    for (const CInstance* instance : list) ids.push_back(instance->m_ID);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Turns a null result into the number scripts get for nothing found, so a missing instance can be
// compared like an id.
int IdOf(const CInstance* instance) { return instance ? instance->m_ID : kNoone; }

// One call of a script function by name. `self` is the id of the instance the call is made as, and
// `expected` is a count, a truth value or an instance id, all compared as numbers.
struct ScriptCase {
    const char* function;
    int self;
    std::vector<double> args;
    double expected;
};

TEST(CollisionQueries, ScriptFunctionsAnswerTheInstanceOrNumberOfEachCase)
{
    // Distances go by position, not by box: (20, 8) is 20 across and 8 down from both balls, hence
    // the tie. Nearest with an instance id as target answers kNoone, although instance_number
    // accepts one and counts 1. For the places, the mover's box at x 84 ends at 100, where the
    // wall starts, so they do not meet; at 84.6 it ends at 100.6 and covers the pixel centre at
    // 100.5. A place also leaves the mover itself out, as the search at its own (60, 80) shows.
    const ScriptCase cases[] = {
        // A tie goes to the instance earlier in the list; descendants count.
        {"instance_nearest", kMoverId, {20, 8, kBall}, kBall1},
        {"instance_nearest", kMoverId, {30, 0, kBall}, kBall2},
        {"instance_nearest", kMoverId, {210, 210, kBall}, kKidId},
        {"instance_nearest", kMoverId, {0, 0, kBall2}, kNoone},
        {"instance_furthest", kMoverId, {20, 8, -3}, kKidId},
        {"instance_furthest", kMoverId, {0, 0, kWall}, kWallId},
        // Boxes hold their left and top edges, not their right and bottom.
        {"instance_position", kMoverId, {5, 5, kBall}, kBall1},
        {"instance_position", kMoverId, {15.9, 5, kBall}, kBall1},
        {"instance_position", kMoverId, {16, 5, kBall}, kNoone},
        {"instance_position", kMoverId, {45, 5, -3}, kBall2},
        {"instance_position", kMoverId, {105, 63.9, kWall}, kWallId},
        {"instance_position", kMoverId, {105, 64, kWall}, kNoone},
        {"instance_position", kMoverId, {205, 205, kBall}, kKidId},
        {"position_meeting", kMoverId, {105, 50, kWall}, 1},
        {"position_meeting", kMoverId, {105, 50, kBall}, 0},
        {"position_meeting", kBall1, {5, 5, -1}, 1},
        {"position_meeting", kBall2, {5, 5, -1}, 0},
        {"position_empty", kMoverId, {5, 5}, 0},
        {"position_empty", kMoverId, {300, 300}, 1},
        // Touching boxes do not meet; a pixel centre covered does.
        {"instance_place", kMoverId, {84, 0, kWall}, kNoone},
        {"instance_place", kMoverId, {84.6, 0, kWall}, kWallId},
        {"instance_place", kMoverId, {85, 48.5, kWall}, kWallId},
        {"instance_place", kMoverId, {85, 64, kWall}, kNoone},
        {"instance_place", kMoverId, {0, 0, -3}, kBall1},
        {"instance_place", kMoverId, {60, 80, -3}, kNoone},
        {"instance_place", kMoverId, {0, 0, kMoverId}, kNoone},
        {"instance_number", kMoverId, {kBall}, 3},
        {"instance_number", kMoverId, {-3}, 5},
        {"instance_number", kMoverId, {kWallId}, 1},
        {"instance_number", kMoverId, {42}, 0},
        {"instance_find", kMoverId, {kBall, 0}, kBall1},
        {"instance_find", kMoverId, {kBall, 2}, kKidId},
        {"instance_find", kMoverId, {kBall, 3}, kNoone},
        {"instance_find", kMoverId, {kBall, -1}, kNoone},
        {"instance_id_get", kMoverId, {3}, kMoverId},
        {"instance_id_get", kMoverId, {5}, kNoone},
    };
    AfterFirstFrame([&] {
        for (const ScriptCase& c : cases) {
            std::vector<RValue> args;
            for (double a : c.args) args.push_back(Num(a));
            CInstance* self = Instance(c.self);
            ASSERT_NE(self, nullptr);
            // Taken before the call, since a place asks about self at another position. The cases
            // share their instances, so a position left changed would alter the answers of later
            // cases.
            const float x = self->x, y = self->y;
            const RValue result = Call(c.function, self, args);
            // The pointer difference is the index in the table, which tells apart the many cases
            // that share a function name.
            EXPECT_EQ(Number(result), c.expected) << c.function << " case " << (&c - cases);
            // Places put self back where it was.
            EXPECT_EQ(self->x, x);
            EXPECT_EQ(self->y, y);
        }
    });
}

TEST(CollisionQueries, ShapeSearchesFindTheFirstHitOrListEveryHit)
{
    AfterFirstFrame([] {
        CInstance* ball1 = Instance(kBall1);
        // The query takes its list as a parameter so that the same search can run both with a list
        // and without one. `hits` holds the ids in ascending order, to match Ids.
        struct Case {
            const char* what;
            std::function<CInstance*(CollisionList*)> query;
            std::vector<int> hits;
        };
        // The flag just before the list leaves out the asking instance, which is why those cases
        // pass ball1 and not null. The gap case fits between the first ball's right edge at 16 and
        // the second ball's left edge at 40. The line at y 8 runs from right to left through both
        // balls and the wall, while the one at y 70 passes below the wall's bottom at 64.
        const Case cases[] = {
            {"rectangle over both balls",
             [](CollisionList* l) { return Command_CollisionRectangle(nullptr, 0, 0, 50, 10, 3, kBall, false, false, l); },
             {kBall1, kBall2}},
            {"rectangle corners in any order",
             [](CollisionList* l) { return Command_CollisionRectangle(nullptr, 50, 10, 0, 0, 3, kBall, true, false, l); },
             {kBall1, kBall2}},
            {"rectangle in the gap",
             [](CollisionList* l) { return Command_CollisionRectangle(nullptr, 17, 0, 39, 10, 3, kBall, false, false, l); },
             {}},
            {"rectangle, every instance, but me",
             [&](CollisionList* l) { return Command_CollisionRectangle(ball1, 0, 0, 50, 10, 3, -3, false, true, l); },
             {kBall2}},
            {"line across the top row",
             [](CollisionList* l) { return Command_CollisionLine(nullptr, 300, 8, 0, 8, 3, -3, false, false, l); },
             {kBall1, kBall2, kWallId}},
            {"line under the wall",
             [](CollisionList* l) { return Command_CollisionLine(nullptr, 0, 70, 300, 70, 3, kWall, false, false, l); },
             {}},
            {"ellipse on the first ball",
             [](CollisionList* l) { return Command_CollisionEllipse(nullptr, 0, 0, 16, 16, kBall, false, false, l); },
             {kBall1}},
            {"point, not me",
             [&](CollisionList* l) { return Command_CollisionPoint(ball1, 5, 5, kBall, true, true, l); },
             {}},
            {"point by instance id",
             [&](CollisionList* l) { return Command_CollisionPoint(ball1, 5, 5, kBall1, true, false, l); },
             {kBall1}},
            {"point at a descendant",
             [](CollisionList* l) { return Command_CollisionPoint(nullptr, 201, 201, kBall, false, false, l); },
             {kKidId}},
        };
        for (const Case& c : cases) {
            // A fresh list for each case, so hits of an earlier search cannot be counted again.
            CollisionList list;
            // With a list given, the hits go into the list and the returned pointer stays null
            // even when something was found.
            EXPECT_EQ(c.query(&list), nullptr) << c.what;
            EXPECT_EQ(Ids(list), c.hits) << c.what;
            // Without a list: the first hit, or none.
            CInstance* first = c.query(nullptr);
            // Which of several hits comes first is left open: one of the expected ids is enough,
            // so a change in search order does not fail here.
            if (c.hits.empty())
                EXPECT_EQ(first, nullptr) << c.what;
            else
                EXPECT_TRUE(std::count(c.hits.begin(), c.hits.end(), IdOf(first))) << c.what;
        }
    });
}

TEST(CollisionQueries, MovesStepUntilContactOrUntilFree)
{
    // `outside` picks the command: move until free, or else move until contact. `all` makes every
    // instance an obstacle; without it the solid wall is what stops the mover. Direction 0 is
    // right and 180 is left.
    struct Case {
        const char* what;
        bool outside;
        float x, y, direction, distance;
        bool all;
        float expectedX;
    };
    // A distance of zero or less means the default limit, which is long enough for the 24 pixels
    // from 60 to 84. Other distances round to whole steps, halves to the even number, so 2.5 gives
    // 2 and 3.5 gives 4. With any instance as obstacle, the mover going left from 60 stops at 56,
    // the right edge of the second ball (40 + 16). Leaving the wall from 95 takes 11 steps to 84,
    // and a limit of 5 ends the move at 90, still inside.
    const Case cases[] = {
        // The wall's left edge is at 100: contact leaves the mover touching it.
        {"contact, default distance", false, 60, 20, 0, 0, false, 84},
        {"contact, negative distance", false, 60, 20, 0, -5, false, 84},
        {"contact, 2.5 rounds to 2 steps", false, 60, 20, 0, 2.5f, false, 62},
        {"contact, 3.5 rounds to 4 steps", false, 60, 20, 0, 3.5f, false, 64},
        {"contact, 0.4 rounds to no step", false, 60, 20, 0, 0.4f, false, 60},
        {"contact with any instance", false, 60, 8, 180, 0, true, 56},
        {"contact when already inside", false, 90, 20, 0, 0, false, 90},
        {"outside, leftwards", true, 95, 20, 180, 0, false, 84},
        {"outside, at most 5 steps", true, 95, 20, 180, 5, false, 90},
        {"outside when already free", true, 60, 20, 180, 0, false, 60},
    };
    AfterFirstFrame([&] {
        CInstance* mover = Instance(kMoverId);
        for (const Case& c : cases) {
            // Each move starts from its own place, because the previous case left the mover where
            // it stopped.
            mover->SetPosition(c.x, c.y);
            if (c.outside)
                Command_MoveOutside(mover, c.direction, c.distance, c.all);
            else
                Command_MoveContact(mover, c.direction, c.distance, c.all);
            EXPECT_FLOAT_EQ(mover->x, c.expectedX) << c.what;
            // These moves are purely horizontal, so y must stay what the case set, also for
            // direction 180.
            EXPECT_FLOAT_EQ(mover->y, c.y) << c.what;
        }
    });
}

TEST(CollisionQueries, BounceReversesTheSpeedAcrossWhatItMeets)
{
    struct Case {
        const char* what;
        float x, y, hspeed, vspeed;
        float expectedH, expectedV;
    };
    // The expected signs follow from trying the speeds separately. At (84, 30) the step right to
    // 88 enters the wall, but the step down to 33 merely slides along it, so hspeed alone turns.
    // At (84, 68) neither (88, 68) nor (84, 62) overlaps the wall, but both together, (88, 62),
    // do, so both speeds turn.
    const Case plain[] = {
        {"sliding along the wall", 84, 30, 4, 3, -4, 3},
        {"diagonally into the corner", 84, 68, 4, -6, -4, 6},
        {"nothing in the way", 60, 80, 4, 3, 4, 3},
    };
    struct PreciseCase {
        float direction, expected;
    };
    // The wall's face is vertical, so a direction d comes back as 180 - d: 30 becomes 150, and 330
    // becomes -150, which is 210.
    const PreciseCase precise[] = {{0, 180}, {30, 150}, {330, 210}};
    AfterFirstFrame([&] {
        CInstance* mover = Instance(kMoverId);
        for (const Case& c : plain) {
            mover->SetPosition(c.x, c.y);
            // Bounce may put the mover back to its previous position, as the last block of this
            // test shows. Keeping that equal to the start stops a position from an earlier case
            // from leaking in.
            mover->xprevious = c.x;
            mover->yprevious = c.y;
            mover->SetHspeed(c.hspeed);
            mover->SetVspeed(c.vspeed);
            Command_Bounce(mover, false, false);
            EXPECT_FLOAT_EQ(mover->hspeed, c.expectedH) << c.what;
            EXPECT_FLOAT_EQ(mover->vspeed, c.expectedV) << c.what;
        }
        for (const PreciseCase& c : precise) {
            mover->SetPosition(84, 30);
            mover->SetSpeed(4);
            mover->SetDirection(c.direction);
            Command_Bounce(mover, true, false);
            EXPECT_NEAR(mover->direction, c.expected, 1e-3) << "direction " << c.direction;
        }
        // Inside the wall: back to the previous position first.
        mover->xprevious = 60;
        mover->yprevious = 30;
        mover->SetPosition(90, 30);
        // From the restored x of 60 a step of 4 ends with the box's right edge at 80, well short
        // of the wall at 100. That is why the speed is expected to stay 4 and not turn.
        mover->SetHspeed(4);
        mover->SetVspeed(0);
        Command_Bounce(mover, false, false);
        EXPECT_EQ(mover->x, 60);
        EXPECT_FLOAT_EQ(mover->hspeed, 4);
    });
}

TEST(CollisionQueries, SnapRoundsHalfToEvenOnEachAxisWithAGrid)
{
    struct Case {
        float x, y, h, v, expectedX, expectedY;
    };
    // 37 / 16 is about 2.3 and gives 2 * 16 = 32. The halves show the rule: 24 / 16 = 1.5 goes to
    // 2 and 32, 8 / 16 = 0.5 goes to 0, and -24 / 16 = -1.5 goes to -2 and -32. A grid of zero or
    // less leaves its axis alone, as y 50 and y 40 show.
    const Case cases[] = {
        {37, 50, 16, 0, 32, 50}, {24, 8, 16, 16, 32, 0}, {8, 7, 0, 0, 8, 7}, {-24, 40, 16, -1, -32, 40}};
    AfterFirstFrame([&] {
        CInstance* mover = Instance(kMoverId);
        for (const Case& c : cases) {
            mover->SetPosition(c.x, c.y);
            Command_Snap(mover, c.h, c.v);
            EXPECT_EQ(mover->x, c.expectedX);
            EXPECT_EQ(mover->y, c.expectedY);
        }
        // The offset (30, 40) has length 50, so a speed of 10 splits into 10 * 30 / 50 = 6 and 10
        // * 40 / 50 = 8.
        Command_MoveTowards(mover, mover->x + 30, mover->y + 40, 10);
        EXPECT_FLOAT_EQ(mover->hspeed, 6);
        EXPECT_FLOAT_EQ(mover->vspeed, 8);
    });
}

} // namespace

namespace {

// The ids of the instance references a ds_list holds, in list order.
std::vector<int> ListIds(const RValue& list)
{
    std::vector<int> ids;
    const int size = int(Number(Call("ds_list_size", nullptr, {list})));
    for (int i = 0; i < size; ++i) {
        RValue entry = Call("ds_list_find_value", nullptr, {list, Num(i)});
        // An entry that is not an instance reference becomes -1, even if it is a number equal to
        // an instance id. A list form that stored plain numbers would so be noticed.
        ids.push_back(entry.Kind() == VALUE_REF ? entry.v32 : -1);
        RELEASE_RValue(&entry);
    }
    return ids;
}

TEST(CollisionQueries, ListFormsAppendTheirHitsToAScriptListAndCountThem)
{
    AfterFirstFrame([] {
        CInstance* mover = Instance(kMoverId);
        const RValue list = Call("ds_list_create", nullptr, {});
        Call("ds_list_add", nullptr, {list, Num(kWallId)});  // earlier contents stay
        // The result counts the hits of this call, not the list's length, which is already 2
        // afterwards.
        EXPECT_EQ(Number(Call("instance_position_list", mover, {Num(5), Num(5), Num(kBall), list, Num(0)})), 1);
        // An instance found through two elements of an array counts twice.
        RValue targets = Call("array_create", nullptr, {Num(2), Num(-3)});
        // Both elements of the array are -3, and the ball at (5, 5) is found once through each of
        // them.
        EXPECT_EQ(Number(Call("instance_position_list", mover, {Num(5), Num(5), targets, list, Num(1)})), 2);
        EXPECT_EQ(Number(Call("instance_place_list", mover, {Num(195), Num(195), Num(-3), list, Num(1)})), 1);
        EXPECT_EQ(Number(Call("instance_place_list", mover, {Num(300), Num(300), Num(-3), list, Num(0)})), 0);
        const std::vector<int> ids = ListIds(list);
        // One entry from before plus 1, 2, 1 and 0 hits. This must stop the checks on failure,
        // since the next line steps past the first entry.
        ASSERT_EQ(ids.size(), 5u);
        // The first entry is skipped because it is the plain number added at the start, which
        // ListIds shows as -1.
        EXPECT_EQ(std::vector<int>(ids.begin() + 1, ids.end()), (std::vector<int>{kBall1, kBall1, kBall1, kKidId}));
        RELEASE_RValue(&targets);
        Call("ds_list_destroy", nullptr, {list});

        // A list that does not exist is reported and nothing is searched.
        scriptcalls::SuppressedErrors suppressed;
        RValue none = Call("instance_place_list", mover, {Num(195), Num(195), Num(-3), Num(99), Num(0)});
        EXPECT_TRUE(g_CodeErrorOccurred);
        // Undefined, not 0, so a script can tell a missing list from a search without hits.
        EXPECT_EQ(none.Kind(), VALUE_UNDEFINED);
    });
}

} // namespace
