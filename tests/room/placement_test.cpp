// The placement functions in a packed room: move_and_collide stepping,
// sliding along what blocks it and listing each thing hit once;
// move_random in a room its box just fills; place_snapped, move_wrap,
// place_empty with and without a target, place_meeting with other; and the
// errors of a caller that is not an instance.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "RoomFixture.h"
#include "support/BuiltinCaller.h"
#include "core/Array.h"
#include "core/RunGlobals.h"
#include "object/Instance.h"
#include "object/InstanceIdTable.h"
#include "room/Room.h"

namespace {

using CallAs = testsupport::BuiltinCaller;

constexpr int kMover = 100001, kWall = 100002, kTallWall = 100003, kThing = 100004, kWide = 100005;
constexpr int kWallObject = 1, kThingObject = 2;
constexpr uint32_t kRefInstance = 0x4000001;

const char* kGame = R"(
header { version 17; room_order 0 }
sprites {
  sprite "box" { size 16 16; collision box; frames 1 }
  sprite "wide" { size 640 16; collision box; frames 1 }
}
objects {
  object "mover" { sprite 0 }
  object "wall" { sprite 0; solid on }
  object "thing" { sprite 0 }
  object "wide" { sprite 1 }
}
rooms { room "r" { size 640 480
  instance { at 0 0; object 0; id 100001 }
  instance { at 1000 1000; object 1; id 100002 }
  instance { at 1000 1000; object 1; id 100003; scale 1 10 }
  instance { at 1000 1000; object 2; id 100004 }
  instance { at 0 100; object 3; id 100005 }
  layer "Instances" { id 1; depth 0; instances 100001 100002 100003 100004 100005 }
} }
)";

using testsupport::Num;

CInstance* Instance(int id) { return CInstance::ms_ID2Instance.Find(id); }

// The instance ids of a move_and_collide result.
std::vector<int> Ids(RValue& result)
{
    std::vector<int> out;
    EXPECT_EQ(result.Kind(), uint32_t(VALUE_ARRAY));
    if (result.Kind() != VALUE_ARRAY) return out;
    for (int32_t i = 0; i < result.pRefArray->m_length; ++i) {
        const RValue& v = result.pRefArray->m_pItems[i];
        EXPECT_EQ(uint32_t(v.v64 >> 32), kRefInstance);
        out.push_back(v.v32);
    }
    RELEASE_RValue(&result);
    return out;
}

void Put(int id, float x, float y) { Instance(id)->SetPosition(x, y); }

void RunInRoom(const std::function<void(CInstance* mover, CallAs& call)>& body)
{
    bool ran = false;
    roomtest::RunGame(roomtest::Pack(kGame), [&] {
        ASSERT_NE(Instance(kMover), nullptr);
        CallAs call;
        body(Instance(kMover), call);
        ran = true;
    });
    EXPECT_TRUE(ran);
}

TEST(MoveAndCollide, SlidesAlongWhatBlocksItAndListsEachHitOnce)
{
    RunInRoom([](CInstance* mover, CallAs& call) {
        struct Case {
            const char* what;
            float wallX, wallY;
            int wall;
            double dx, dy;
            float endX, endY;
        } cases[] = {
            // Steps of 5; the second meets a wall's lower corner, turns up
            // (blocked again) and then down, where the way is free.
            {"corner", 21.5f, -14, kWall, 20, 0, 18.5355339f, 3.5355339f},
            // Diagonal into a tall wall, steps of (2, 2): the third and
            // fourth are turned down along it, each by 2.83.
            {"along a wall", 20, -40, kTallWall, 8, 8, 4, 9.6568542f},
            // Overlapping at the start: no move.
            {"overlapping", -8, 0, kWall, 20, 0, 0, 0},
        };
        for (const Case& c : cases) {
            Put(kWall, 1000, 1000);
            Put(kTallWall, 1000, 1000);
            Put(c.wall, c.wallX, c.wallY);
            Put(kMover, 0, 0);
            RValue result = call.Call("move_and_collide", {Num(c.dx), Num(c.dy), Num(kWallObject)}, mover);
            EXPECT_EQ(Ids(result), std::vector<int>{c.wall}) << c.what;
            EXPECT_NEAR(mover->x, c.endX, 1e-4) << c.what;
            EXPECT_NEAR(mover->y, c.endY, 1e-4) << c.what;
        }
        // noone names nothing: an empty array at once.
        Put(kWall, 21.5f, -14);
        Put(kMover, 0, 0);
        RValue none = call.Call("move_and_collide", {Num(20), Num(0), Num(-4)}, mover);
        EXPECT_TRUE(Ids(none).empty());
        EXPECT_EQ(mover->x, 0.0f);
        // A slide direction of its own and a limit on x: steps of 5 along x
        // stopped at 7 from the start.
        Put(kWall, 1000, 1000);
        RValue limited = call.Call(
            "move_and_collide", {Num(20), Num(0), Num(kWallObject), Num(4), Num(0), Num(1), Num(7), Num(-1)}, mover);
        EXPECT_TRUE(Ids(limited).empty());
        EXPECT_NEAR(mover->x, 7.0, 1e-5);
        EXPECT_TRUE(call.Errors().empty());
    });
}

TEST(Placement, RandomPlaceInARoomTheBoxJustFillsKeepsItInside)
{
    RunInRoom([](CInstance*, CallAs& call) {
        CInstance* wide = Instance(kWide);
        // The box spans the room's width: x has one place, 0, however the
        // generator draws.
        for (int i = 0; i < 20; ++i) {
            RValue r = call.Call("move_random", {Num(0), Num(0)}, wide);
            RELEASE_RValue(&r);
            EXPECT_EQ(wide->x, 0.0f);
            EXPECT_GE(wide->y, 0.0f);
            EXPECT_LE(wide->y, 464.0f);
        }
        RValue r = call.Call("move_random", {Num(0), Num(8)}, wide);
        RELEASE_RValue(&r);
        EXPECT_EQ(int(wide->y) % 8, 0);
        EXPECT_TRUE(call.Errors().empty());
    });
}

TEST(Placement, SnappingWrappingAndPlaceTests)
{
    RunInRoom([](CInstance* mover, CallAs& call) {
        auto number = [&](CInstance* self, const char* name, std::vector<RValue> args, CInstance* other = nullptr) {
            RValue r = call.Call(name, std::move(args), self, other);
            const double d = r.Kind() == VALUE_BOOL || r.Kind() == VALUE_REAL ? r.val : -999;
            RELEASE_RValue(&r);
            return d;
        };
        const struct {
            float x, y, hsnap, vsnap;
            bool snapped;
        } snaps[] = {{32.0005f, 0, 16, 0, true}, {32.002f, 0, 16, 0, false}, {33, 48, 0, 16, true},
                     {33, 47, 0, 16, false},    {-7, 5, -1, 0, true}};
        for (const auto& s : snaps) {
            Put(kMover, s.x, s.y);
            EXPECT_EQ(number(mover, "place_snapped", {Num(s.hsnap), Num(s.vsnap)}), s.snapped ? 1 : 0)
                << s.x << ", " << s.y << " on " << s.hsnap << ", " << s.vsnap;
        }

        const struct {
            float x, y;
            bool horizontal, vertical;
            float margin, endX, endY;
        } wraps[] = {{-1, 10, true, true, 0, 639, 10},   {641, 10, true, false, 0, 1, 10},
                     {30, 495, false, true, 10, 30, -5}, {-20, 495, false, false, 0, -20, 495}};
        for (const auto& w : wraps) {
            Put(kMover, w.x, w.y);
            RValue r = call.Call("move_wrap", {Num(w.horizontal), Num(w.vertical), Num(w.margin)}, mover);
            RELEASE_RValue(&r);
            EXPECT_EQ(mover->x, w.endX);
            EXPECT_EQ(mover->y, w.endY);
        }

        // A thing (not solid) at (100, 100), the wall elsewhere.
        Put(kThing, 100, 100);
        Put(kWall, 300, 300);
        Put(kMover, 0, 0);
        EXPECT_EQ(number(mover, "place_free", {Num(104), Num(104)}), 1);
        EXPECT_EQ(number(mover, "place_free", {Num(304), Num(304)}), 0);
        EXPECT_EQ(number(mover, "place_empty", {Num(104), Num(104)}), 0);
        EXPECT_EQ(number(mover, "place_empty", {Num(104), Num(104), Num(kWallObject)}), 1);
        EXPECT_EQ(number(mover, "place_meeting", {Num(104), Num(104), Num(kThingObject)}), 1);
        EXPECT_EQ(number(mover, "place_meeting", {Num(104), Num(104), Num(-2)}, Instance(kThing)), 1);
        EXPECT_EQ(number(mover, "place_meeting", {Num(150), Num(104), Num(-2)}, Instance(kThing)), 0);
        EXPECT_TRUE(call.Errors().empty());

        // Called from outside any instance.
        const struct {
            const char* name;
            std::vector<double> args;
            const char* error;
        } refusals[] = {
            {"place_snapped", {16, 16}, "place_snapped() can only be called from an instance"},
            {"move_random", {0, 0}, "move_random() can only be called from an instance"},
            {"move_and_collide", {1, 1, -3}, "Error:: move_and_collide::current self is not an instance"},
            {"place_free", {0, 0}, "current self is not an instance"},
            {"move_contact_solid", {0, 10}, "current self is not an instance"},
        };
        for (const auto& r : refusals) {
            std::vector<RValue> args;
            for (double d : r.args) args.push_back(Num(d));
            RValue result = call.Call(r.name, std::move(args), nullptr);
            RELEASE_RValue(&result);
            const std::vector<std::string> errors = call.Errors();
            ASSERT_EQ(errors.size(), 1u) << r.name;
            EXPECT_NE(errors[0].find(r.error), std::string::npos) << r.name << ": " << errors[0];
        }
    });
}

// A move far beyond any float step ends where a step of one pixel no longer
// changes the position (2^24 along an axis), instead of testing that place
// again until the count runs out; a distance beyond any whole count, once
// undefined, counts as the most steps. Started near that point to be quick.
TEST(Placement, HugeMovesEndWhereAStepNoLongerMoves)
{
    RunInRoom([](CInstance* mover, CallAs& call) {
        for (const double distance : {1e9, 1e12, 1e300}) {
            for (const char* name : {"move_contact_solid", "move_contact_all"}) {
                Put(kMover, 16700000, 0);
                RValue r = call.Call(name, {Num(0), Num(distance)}, mover);
                RELEASE_RValue(&r);
                EXPECT_EQ(mover->x, 16777216.0f) << name << " " << distance;
                EXPECT_EQ(mover->y, 0.0f) << name << " " << distance;
            }
        }
        EXPECT_TRUE(call.Errors().empty());
    });
}

} // namespace
