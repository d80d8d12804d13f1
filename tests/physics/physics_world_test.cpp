// A packed game's physics room: objects with physics settings get bodies in
// the room's world, fall, bounce, rest and collide as the same scene built
// directly with the rigid-body library; collision events reach both
// instances of each touching pair once a frame; a body destroyed inside a
// collision event waits for the events to end.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <vector>

#include <box2d/box2d.h>

#include "core/FrameState.h"
#include "core/RunGlobals.h"
#include "harness/GameHarness.h"
#include "object/Instance.h"
#include "object/InstanceIdTable.h"
#include "object/InstancePhysicsHooks.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsWorld.h"
#include "room/Room.h"
#include "vm/FunctionTable.h"

namespace {

// ground (static box 320 x 20 at y 200), ball (circle of radius 8 whose
// centre is 8, 8 from the instance), two crates (16 x 16 boxes). Every pair
// has collision events, which call test_hit.
const char* const kGame = R"(
header { version 17; room_order 0 }
sprites { sprite "spr" { size 16 16 } }
code { entry "hit" { asm { call test_hit, 0; popnull.v; exit } } }
objects {
  object "ground" { sprite 0
    physics { shape 1; density 0; friction 0.5; point 0 0; point 320 0; point 320 20; point 0 20 }
    event collision "ball" "hit"; event collision "crate" "hit" }
  object "ball" { sprite 0
    physics { shape 0; density 1; restitution 0.6; friction 0.3; point 8 8; point 8 0 }
    event collision "ground" "hit"; event collision "crate" "hit" }
  object "crate" { sprite 0
    physics { shape 1; density 2; restitution 0.1; friction 0.4; point 0 0; point 16 0; point 16 16; point 0 16 }
    event collision "ground" "hit"; event collision "ball" "hit"; event collision "crate" "hit" }
}
rooms { room "lab" {
  size 320 240
  physics on; gravity 0 10; pixels_to_metres 0.1
  instance { at 0 200; object 0; id 100001 }
  instance { at 100 40; object 1; id 100002 }
  instance { at 96 168; object 2; id 100003 }
  instance { at 104 100; object 2; id 100004 }
  layer "Instances" { id 2; depth 0; instances 100001 100002 100003 100004 }
} }
)";

constexpr float kScale = 0.1f;
constexpr int kFrames = 300;

struct Hit {
    int frame, self, other, points;
};
std::vector<Hit> g_hits;
int g_frame = 0;
// When set, the first event of the lower crate while the upper one touches
// it destroys the lower crate's body.
bool g_destroyOnStack = false;
bool g_destroyed = false;
int g_destroyingHit = -1;

bool Touching(const b2Body* a, const b2Body* b)
{
    for (const b2ContactEdge* e = a->GetContactList(); e; e = e->next)
        if (e->other == b && e->contact->IsTouching()) return true;
    return false;
}

void F_TestHit(RValue&, CInstance* self, CInstance* other, int, RValue*)
{
    const CPhysicsWorld* world = g_RunningRoom->m_pPhysicsWorld;
    g_hits.push_back({g_frame, self->m_ID, other->m_ID, world->GetCurrentContactPointCount(self)});
    if (!g_destroyOnStack || g_destroyed || self->m_ID != 100003) return;
    // Only in the lower crate's first pair of a frame in which it touches
    // both the ground and the upper crate: the other pair's record comes
    // after it.
    const size_t pairStart = (g_hits.size() - 1) & ~size_t(1);
    for (size_t i = 0; i < pairStart; ++i)
        if (g_hits[i].frame == g_frame && (g_hits[i].self == 100003 || g_hits[i].other == 100003)) return;
    CInstance* upper = CInstance::ms_ID2Instance.Find(100004);
    CInstance* ground = CInstance::ms_ID2Instance.Find(100001);
    const b2Body* body = self->m_pPhysicsObject->m_pBody;
    if (!upper || !upper->m_pPhysicsObject || !Touching(body, upper->m_pPhysicsObject->m_pBody) ||
        !Touching(body, ground->m_pPhysicsObject->m_pBody))
        return;
    g_destroyed = true;
    g_destroyingHit = int(g_hits.size()) - 1;
    InstancePhysics_DestroyBody(self);
}

// The same scene made directly: bodies in the same order, with the room's
// gravity, one step of 1/60 s a frame and 10 iterations.
struct DirectScene : b2ContactListener {
    b2World world{b2Vec2(0.0f, 10.0f)};
    std::vector<b2Body*> bodies;  // ground, ball, crate, crate
    std::set<std::pair<int, int>> touching;  // body numbers of the pairs solved in the last step

    int Number(const b2Body* body) const
    {
        for (size_t i = 0; i < bodies.size(); ++i)
            if (bodies[i] == body) return int(i);
        return -1;
    }
    void PostSolve(b2Contact* c, const b2ContactImpulse*) override
    {
        int a = Number(c->GetFixtureA()->GetBody()), b = Number(c->GetFixtureB()->GetBody());
        touching.insert({std::min(a, b), std::max(a, b)});
    }
    b2Body* Add(b2BodyType type, b2Vec2 position, const b2Shape& shape, float density, float friction,
                float restitution)
    {
        b2BodyDef def;
        def.type = type;
        def.position = position;
        b2Body* body = world.CreateBody(&def);
        b2FixtureDef fixture;
        fixture.shape = &shape;
        fixture.density = density;
        fixture.friction = friction;
        fixture.restitution = restitution;
        body->CreateFixture(&fixture);
        bodies.push_back(body);
        return body;
    }
    DirectScene()
    {
        world.SetContactListener(this);
        b2PolygonShape ground;
        const b2Vec2 g[] = {{0, 0}, {32, 0}, {32, 2}, {0, 2}};
        ground.Set(g, 4);
        Add(b2_staticBody, b2Vec2(0, 20), ground, 0, 0.5f, 0);
        b2CircleShape ball;
        ball.m_radius = 0.8f;
        Add(b2_dynamicBody, b2Vec2(10.8f, 4.8f), ball, 1, 0.3f, 0.6f);
        b2PolygonShape crate;
        const b2Vec2 c[] = {{0, 0}, {1.6f, 0}, {1.6f, 1.6f}, {0, 1.6f}};
        crate.Set(c, 4);
        Add(b2_dynamicBody, b2Vec2(9.6f, 16.8f), crate, 2, 0.4f, 0.1f);
        Add(b2_dynamicBody, b2Vec2(10.4f, 10.0f), crate, 2, 0.4f, 0.1f);
    }
    void Step()
    {
        touching.clear();
        world.Step(1.0f / 60.0f, 10, 10);
    }
    // Where the instance of body n stands: the ball's instance is its
    // centre less (8, 8) turned with the body.
    b2Vec2 InstancePlace(int n) const
    {
        const b2Body* body = bodies[size_t(n)];
        b2Vec2 p = (1.0f / kScale) * body->GetPosition();
        if (n == 1) {
            const float a = body->GetAngle();
            p += b2Vec2(-8.0f * std::cos(a) + 8.0f * std::sin(a), -8.0f * std::sin(a) - 8.0f * std::cos(a));
        }
        return p;
    }
};

constexpr int kIds[] = {100001, 100002, 100003, 100004};

solvane::harness::RunResult RunScene(const std::function<void(int frame)>& afterFrame)
{
    g_hits.clear();
    g_frame = 0;
    g_destroyed = false;
    g_destroyingHit = -1;
    Function_Add("test_hit", F_TestHit, 0, false);
    solvane::harness::RunOptions options;
    options.frames = kFrames + 1;
    options.afterTick = [&](int64_t) {
        if (!g_RunningRoom || !g_RunningRoom->m_pPhysicsWorld) return;
        afterFrame(g_frame);
        ++g_frame;
    };
    options.beforeTick = [](int64_t, HeadlessHost&) {};
    return solvane::harness::RunDescription(kGame, options);
}

TEST(PhysicsWorld, BodiesMoveAsTheLibrarySceneAndEventsReachBothInstances)
{
    g_destroyOnStack = false;
    DirectScene direct;
    std::map<int, std::set<std::pair<int, int>>> expectedPairs;
    int stepsBehind = -1;  // the direct scene's steps before the first frame seen
    double worst = 0.0;
    bool everyBody = true;
    const auto run = RunScene([&](int frame) {
        for (int id : kIds) {
            CInstance* instance = CInstance::ms_ID2Instance.Find(id);
            everyBody = everyBody && instance && instance->m_pPhysicsObject;
        }
        if (stepsBehind < 0) {
            // The room's first frame may or may not have stepped its world.
            stepsBehind = CInstance::ms_ID2Instance.Find(100002)->y != 40.0f ? 1 : 0;
        }
        if (frame > 0 || stepsBehind == 1) {
            direct.Step();
            for (auto [a, b] : direct.touching) expectedPairs[frame].insert({kIds[a], kIds[b]});
        }
        for (int n = 1; n < 4; ++n) {
            const CInstance* instance = CInstance::ms_ID2Instance.Find(kIds[n]);
            const b2Vec2 place = direct.InstancePlace(n);
            worst = std::max({worst, std::abs(double(instance->x) - place.x), std::abs(double(instance->y) - place.y)});
            const double angle = -direct.bodies[size_t(n)]->GetAngle() * 180.0 / 3.1415927;
            worst = std::max(worst, std::abs(double(instance->m_ImageAngle) - angle));
        }
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    ASSERT_EQ(g_frame, kFrames + 1) << run.log;
    EXPECT_TRUE(everyBody) << "every physics instance has a body";
    // The same steps in the same order: the same numbers, to float rounding.
    EXPECT_LT(worst, 0.01) << "pixels or degrees";
    // The scene did fall, bounce and come to rest: the ball ends on the
    // lower crate or the ground, both crates stacked on the ground.
    const b2Vec2 lower = direct.InstancePlace(2);
    EXPECT_NEAR(lower.y, 184.0, 0.5);

    // Events: per frame, each touching pair twice, as self and as other, in
    // two consecutive calls.
    std::map<int, std::multiset<std::pair<int, int>>> seen;
    for (size_t i = 0; i < g_hits.size(); i += 2) {
        ASSERT_LT(i + 1, g_hits.size());
        const Hit& first = g_hits[i];
        const Hit& second = g_hits[i + 1];
        EXPECT_EQ(first.frame, second.frame);
        EXPECT_EQ(first.self, second.other);
        EXPECT_EQ(first.other, second.self);
        EXPECT_GT(first.points, 0) << "solid contacts have points";
        seen[first.frame].insert({std::min(first.self, first.other), std::max(first.self, first.other)});
    }
    size_t framesWithContacts = 0;
    for (int frame = 0; frame <= kFrames; ++frame) {
        const auto& expected = expectedPairs[frame];
        std::multiset<std::pair<int, int>> want(expected.begin(), expected.end());
        EXPECT_EQ(seen[frame], want) << "frame " << frame;
        framesWithContacts += expected.empty() ? 0 : 1;
    }
    EXPECT_GT(framesWithContacts, size_t(100)) << "until the pile sleeps";
}

TEST(PhysicsWorld, ABodyDestroyedByACollisionEventWaitsForTheEventsToEnd)
{
    g_destroyOnStack = true;
    int destroyedAt = -1;
    float upperY = 0.0f;
    const auto run = RunScene([&](int frame) {
        if (g_destroyed && destroyedAt < 0) destroyedAt = frame;
        upperY = CInstance::ms_ID2Instance.Find(100004)->y;
    });
    g_destroyOnStack = false;
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    ASSERT_GE(destroyedAt, 0) << "the upper crate landed on the lower one";
    // After the event that destroyed its body the lower crate took part in
    // its partner's event of that pair only, and in no event later: the
    // other pair's record of that frame is passed over.
    const size_t pairEnd = (size_t(g_destroyingHit) & ~size_t(1)) + 2;
    int lowerEventsAfter = 0;
    for (size_t i = pairEnd; i < g_hits.size(); ++i)
        if (g_hits[i].self == 100003 || g_hits[i].other == 100003) ++lowerEventsAfter;
    EXPECT_EQ(lowerEventsAfter, 0);
    // The partner's event, when it comes after, still sees the contact it
    // shares with the body being destroyed.
    if (g_destroyingHit % 2 == 0) {
        const Hit& partner = g_hits[size_t(g_destroyingHit + 1)];
        EXPECT_EQ(partner.other, 100003);
        EXPECT_GT(partner.points, 0);
    }
    // With the lower crate gone the upper one falls through to the ground.
    EXPECT_NEAR(upperY, 184.0, 0.5);
}

} // namespace

namespace {

// A persistent ball carried from one physics room to another, and back to
// the first: each room's world gets its own body for it.
const char* const kTwoRooms = R"(
header { version 17; room_order 0 1 }
sprites { sprite "spr" { size 16 16 } }
objects {
  object "ball" { sprite 0; persistent on
    physics { shape 0; density 1; point 8 8; point 8 0 } }
}
rooms {
  room "first" { size 320 240; physics on; gravity 0 10; pixels_to_metres 0.1
    instance { at 100 40; object 0; id 100001 }
    layer "Instances" { id 2; depth 0; instances 100001 } }
  room "second" { size 320 240; physics on; gravity 0 -10; pixels_to_metres 0.05
    layer "Instances" { id 2; depth 0 } }
}
)";

TEST(PhysicsWorld, ACarriedInstanceGetsABodyInEachRoomsWorld)
{
    struct Seen {
        int room;
        const CPhysicsWorld* world;
        const CPhysicsWorld* bodyWorld;
        float y;
    };
    std::vector<Seen> seen;
    solvane::harness::RunOptions options;
    options.frames = 12;
    options.afterTick = [&](int64_t frame) {
        if (!g_RunningRoom) return;
        CInstance* ball = CInstance::ms_ID2Instance.Find(100001);
        if (!ball) return;
        seen.push_back({g_CurrentRoomIndex, g_RunningRoom->m_pPhysicsWorld,
                        ball->m_pPhysicsObject ? ball->m_pPhysicsObject->m_pWorld : nullptr, ball->y});
        if (frame == 4) g_PendingRoom = 1;
        if (frame == 8) g_PendingRoom = 0;
    };
    const auto run = solvane::harness::RunDescription(kTwoRooms, options);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    ASSERT_GE(seen.size(), size_t(10));
    bool visitedSecond = false;
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(seen[i].world, nullptr);
        EXPECT_EQ(seen[i].bodyWorld, seen[i].world) << "the body is in the running room's world";
        if (i == 0 || seen[i].room != seen[i - 1].room) continue;
        // Gravity pulls down in the first room and up in the second.
        if (seen[i].room == 0) { EXPECT_GE(seen[i].y, seen[i - 1].y); }
        if (seen[i].room == 1) {
            visitedSecond = true;
            EXPECT_LT(seen[i].y, seen[i - 1].y);
        }
    }
    EXPECT_TRUE(visitedSecond);
    EXPECT_EQ(seen.back().room, 0);
}

} // namespace

namespace {

// A ball falling through a sensor zone: the zone's contact begins once, and
// its events run once on each instance, with no contact points.
const char* const kSensorGame = R"(
header { version 17; room_order 0 }
sprites { sprite "spr" { size 16 16 } }
code { entry "hit" { asm { call test_hit, 0; popnull.v; exit } } }
objects {
  object "zone" { sprite 0
    physics { shape 1; sensor on; point 0 0; point 100 0; point 100 20; point 0 20 }
    event collision "ball" "hit" }
  object "ball" { sprite 0
    physics { shape 0; density 1; point 8 8; point 8 0 }
    event collision "zone" "hit" }
}
rooms { room "lab" {
  size 320 240
  physics on; gravity 0 10; pixels_to_metres 0.1
  instance { at 0 100; object 0; id 100001 }
  instance { at 40 40; object 1; id 100002 }
  layer "Instances" { id 2; depth 0; instances 100001 100002 }
} }
)";

TEST(PhysicsWorld, ASensorRaisesItsEventsOnceWithoutPoints)
{
    g_hits.clear();
    g_frame = 0;
    g_destroyOnStack = false;
    Function_Add("test_hit", F_TestHit, 0, false);
    solvane::harness::RunOptions options;
    options.frames = 120;
    float lastY = 0;
    options.afterTick = [&](int64_t) {
        if (!g_RunningRoom || !g_RunningRoom->m_pPhysicsWorld) return;
        ++g_frame;
        lastY = CInstance::ms_ID2Instance.Find(100002)->y;
    };
    const auto run = solvane::harness::RunDescription(kSensorGame, options);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_GT(lastY, 240.0f) << "the ball fell through the zone";
    ASSERT_EQ(g_hits.size(), size_t(2));
    EXPECT_EQ(g_hits[0].frame, g_hits[1].frame);
    EXPECT_EQ(g_hits[0].self, g_hits[1].other);
    EXPECT_EQ(g_hits[0].other, g_hits[1].self);
    EXPECT_EQ(g_hits[0].points, 0);
    EXPECT_EQ(g_hits[1].points, 0);
}

} // namespace

namespace {

// An instance changed into an object that uses physics gets its body in the
// running room's world, and loses it when changed back.
const char* const kChangeGame = R"(
header { version 17; room_order 0 }
sprites { sprite "spr" { size 16 16 } }
objects {
  object "plain" { sprite 0 }
  object "ball" { sprite 0
    physics { shape 0; density 1; point 8 8; point 8 0 } }
}
rooms { room "lab" {
  size 320 240
  physics on; gravity 0 10; pixels_to_metres 0.1
  instance { at 40 40; object 0; id 100001 }
  layer "Instances" { id 2; depth 0; instances 100001 }
} }
)";

TEST(PhysicsWorld, AnInstanceChangedIntoAPhysicsObjectGetsItsBodyAndLosesItAgain)
{
    std::vector<bool> hasBody;
    std::vector<float> ys;
    solvane::harness::RunOptions options;
    options.frames = 10;
    options.afterTick = [&](int64_t frame) {
        CInstance* instance = CInstance::ms_ID2Instance.Find(100001);
        if (!instance || !g_RunningRoom) return;
        hasBody.push_back(instance->m_pPhysicsObject != nullptr &&
                          instance->m_pPhysicsObject->m_pWorld == g_RunningRoom->m_pPhysicsWorld);
        ys.push_back(instance->y);
        if (frame == 2) instance->ChangeObjectIndex(1);
        if (frame == 6) instance->ChangeObjectIndex(0);
    };
    const auto run = solvane::harness::RunDescription(kChangeGame, options);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    ASSERT_GE(hasBody.size(), size_t(9));
    EXPECT_FALSE(hasBody[1]) << "a plain object has no body";
    EXPECT_TRUE(hasBody[3]) << "changed into the ball: a body in the room's world";
    EXPECT_GT(ys[5], ys[3]) << "and it falls";
    EXPECT_FALSE(hasBody[7]) << "changed back: the body is gone";
}

} // namespace
