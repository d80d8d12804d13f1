// Every joint kind made from game code between instance bodies, its values
// read and changed by code and the joint deleted; and the joint functions'
// refusals: no body, no instance, no joint, values that are not finite.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/RunGlobals.h"
#include "object/Instance.h"
#include "physics/PhysicsGame.h"
#include "physics/PhysicsJoint.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsWorld.h"
#include "room/Room.h"

namespace {

using physicsgame::Call;
using physicsgame::Global;
using physicsgame::Keep;
using physicsgame::Nan;
using physicsgame::Num;
using physicsgame::Row;
using physicsgame::Text;

// The joint is given as the name of the game global that Keep filled, not as an id, so the row
// that creates it has to run earlier. A value the joint kind does not have reads as 0 instead of
// being refused: D11 to D13 ask a distance joint for 25, -1 and 7.
std::string Get(const std::string& joint, int code) { return Call("physics_joint_get_value", {Global(joint), Num(code)}); }
// Setting and reading do not always use the same unit. D5 sets a length of 2 metres and D6 reads 2
// / 0.1 = 20 pixels; R3 sets 5 and R4 reads 50. Angle limits go through unchanged, 30 in and 30
// out in V8 and V9. Setting something the kind cannot change has no effect and raises no error:
// after U4 the pulley still reads 100.
std::string Set(const std::string& joint, int code, double value)
{
    // The order is joint, code, value. X13 puts a value that is not finite in the last place and
    // expects the refusal to name the function.
    return Call("physics_joint_set_value", {Global(joint), Num(code), Num(value)});
}
// Deleting ends the joint but not the global that holds its id. Z10 and Z11 use the old id of d
// once more and must be told that no such joint exists, for reading as well as for a second
// delete. Joint o is never passed here, which leaves one joint for the checks after the run.
std::string Delete(const std::string& joint) { return Call("physics_joint_delete", {Global(joint)}); }

// Bodies (boxes of 20 x 20 pixels, scale 0.1): A 100002 at (100, 100),
// B 100003 at (160, 100), C 100004 at (100, 160), D 100005 at (160, 160);
// the controller 100001 has none.
const std::vector<Row> kRows = {
    {"S1", Call("physics_world_create", {Num(0.1)}), "undefined"},
    {"S2", Call("physics_world_gravity", {Num(0), Num(0)}), "undefined"},
    {"S3", Keep(Call("physics_fixture_create", {}), "f"), "..."},
    {"S4", Call("physics_fixture_set_box_shape", {Global("f"), Num(10), Num(10)}), "undefined"},
    {"S5", Call("physics_fixture_set_density", {Global("f"), Num(1)}), "undefined"},
    {"S6", Call("physics_fixture_bind", {Global("f"), Num(1)}), "0"},
    {"S7", Call("physics_fixture_bind", {Global("f"), Num(2)}), "0"},
    {"S8", Call("physics_fixture_bind", {Global("f"), Num(3)}), "0"},
    {"S9", Call("physics_fixture_bind", {Global("f"), Num(4)}), "0"},

    // Distance: A to B, 60 pixels.
    {"D1", Keep(Call("physics_joint_distance_create", {Num(100002), Num(100003), Num(100), Num(100), Num(160), Num(100), Num(0)}), "d"), "..."},
    {"D2", Get("d", 0), "100"},
    {"D3", Get("d", 3), "100"},
    {"D4", Get("d", 15), "60"},
    // The length is set in metres and read in pixels.
    {"D5", Set("d", 15, 2), "undefined"},
    {"D6", Get("d", 15), "20"},
    {"D7", Set("d", 18, 4), "undefined"},
    {"D8", Get("d", 18), "4"},
    {"D9", Set("d", 17, 0.5), "undefined"},
    {"D10", Get("d", 17), "0.50"},
    {"D11", Get("d", 25), "0"},
    {"D12", Get("d", -1), "0"},
    {"D13", Get("d", 7), "0"},

    // Rope: A to C, at most 80 pixels.
    {"R1", Keep(Call("physics_joint_rope_create", {Num(100002), Num(100004), Num(100), Num(100), Num(100), Num(160), Num(80), Num(0)}), "r"), "..."},
    {"R2", Get("r", 22), "80"},
    {"R3", Set("r", 22, 5), "undefined"},
    {"R4", Get("r", 22), "50"},
    {"R5", Get("r", 2), "100"},
    {"R6", Get("r", 3), "160"},

    // Revolute: A and B about (130, 100), limits -45 to 45 degrees.
    {"V1", Keep(Call("physics_joint_revolute_create", {Num(100002), Num(100003), Num(130), Num(100), Num(-45), Num(45), Num(1), Num(10), Num(2), Num(1), Num(0)}), "v"), "..."},
    {"V2", Get("v", 19), "-45"},
    {"V3", Get("v", 20), "45"},
    {"V4", Get("v", 21), "1"},
    {"V5", Get("v", 7), "2"},
    {"V6", Get("v", 10), "10"},
    {"V7", Get("v", 8), "0"},
    {"V8", Set("v", 19, 30), "undefined"},
    {"V9", Get("v", 19), "30"},
    {"V10", Set("v", 21, 0), "undefined"},
    {"V11", Get("v", 21), "0"},
    {"V12", Set("v", 7, -1), "undefined"},
    {"V13", Get("v", 7), "-1"},
    {"V14", Call("physics_joint_enable_motor", {Global("v"), Num(0)}), "undefined"},
    {"V15", Get("v", 0), "130"},

    // Prismatic: B and D along y through (160, 130).
    {"P1", Keep(Call("physics_joint_prismatic_create", {Num(100003), Num(100005), Num(160), Num(130), Num(0), Num(1), Num(-10), Num(10), Num(1), Num(50), Num(3), Num(1), Num(0)}), "p"), "..."},
    {"P2", Get("p", 14), "50"},
    {"P3", Set("p", 14, 20), "undefined"},
    {"P4", Get("p", 14), "20"},
    {"P5", Get("p", 7), "3"},
    {"P6", Get("p", 11), "0"},
    {"P7", Get("p", 19), "0"},

    // Pulley: C and D hanging 100 pixels below (100, 60) and (160, 60).
    {"U1", Keep(Call("physics_joint_pulley_create", {Num(100004), Num(100005), Num(100), Num(60), Num(160), Num(60), Num(0), Num(0), Num(0), Num(0), Num(1), Num(0)}), "u"), "..."},
    {"U2", Get("u", 15), "100"},
    {"U3", Get("u", 16), "100"},
    {"U4", Set("u", 15, 3), "undefined"},
    {"U5", Get("u", 15), "100"},

    // Wheel: A and D at (100, 100) along y.
    {"H1", Keep(Call("physics_joint_wheel_create", {Num(100002), Num(100005), Num(100), Num(100), Num(0), Num(1), Num(1), Num(5), Num(2), Num(4), Num(0.7), Num(0)}), "w"), "..."},
    {"H2", Get("w", 18), "4"},
    {"H3", Get("w", 17), "0.70"},
    {"H4", Get("w", 10), "5"},
    {"H5", Set("w", 10, 6), "undefined"},
    {"H6", Get("w", 10), "6"},
    {"H7", Get("w", 7), "2"},
    {"H8", Set("w", 18, 3), "undefined"},
    {"H9", Get("w", 18), "3"},

    // Weld: B and C at (130, 130), reference angle 30 degrees on screen.
    {"E1", Keep(Call("physics_joint_weld_create", {Num(100003), Num(100004), Num(130), Num(130), Num(30), Num(2), Num(0.5), Num(0)}), "e"), "..."},
    {"E2", Get("e", 8), "-0.52"},
    {"E3", Get("e", 18), "2"},
    {"E4", Set("e", 17, 0.25), "undefined"},
    {"E5", Get("e", 17), "0.25"},

    // Friction: A and C at (100, 130).
    {"R7", Keep(Call("physics_joint_friction_create", {Num(100002), Num(100004), Num(100), Num(130), Num(3), Num(4), Num(0)}), "fr"), "..."},
    {"R8", Get("fr", 24), "3"},
    {"R9", Get("fr", 23), "4"},
    {"R10", Set("fr", 23, 5), "undefined"},
    {"R11", Get("fr", 23), "5"},

    // Gear: over the revolute and the prismatic joint; not over a distance joint.
    {"G1", Keep(Call("physics_joint_gear_create", {Num(100002), Num(100005), Global("v"), Global("p"), Num(2)}), "g"), "..."},
    {"G2", Call("physics_joint_gear_create", {Num(100002), Num(100003), Global("v"), Global("d"), Num(1)}), "-1"},
    {"G3", Get("g", 7), "0"},
    {"G4", Set("g", 7, 1), "undefined"},

    // Object indices stand for their first instances.
    {"O1", Keep(Call("physics_joint_distance_create", {Num(1), Num(2), Num(100), Num(100), Num(160), Num(100), Num(1)}), "o"), "..."},

    // Refusals.
    {"X1", Call("physics_joint_distance_create", {Num(100001), Num(100002), Num(0), Num(0), Num(1), Num(1), Num(0)}),
     "! physics_joint_distance_create: An instance does not have an associated physics representation"},
    {"X2", Call("physics_joint_rope_create", {Num(100002), Num(100001), Num(0), Num(0), Num(1), Num(1), Num(5), Num(0)}),
     "! physics_rope_distance_create: An instance does not have an associated physics representation"},
    {"X3", Call("physics_joint_weld_create", {Num(-1), Num(100002), Num(0), Num(0), Num(0), Num(0), Num(0), Num(0)}),
     "! physics_joint_weld_create: An instance does not have an associated physics representation"},
    {"X4", Call("physics_joint_distance_create", {Num(77), Num(100002), Num(0), Num(0), Num(1), Num(1), Num(0)}),
     "! Unable to find instance: 77"},
    {"X5", Call("physics_joint_friction_create", {Num(100002), Num(123456), Num(0), Num(0), Num(1), Num(1), Num(0)}),
     "! Unable to find instance: 123456"},
    // An object without instances; then "other", which outside a collision
    // is the controller itself.
    {"X6", Call("physics_joint_distance_create", {Num(100002), Num(5), Num(0), Num(0), Num(1), Num(1), Num(0)}),
     "! Unable to find instance: 5"},
    {"X6b", Call("physics_joint_distance_create", {Num(100002), Num(-2), Num(0), Num(0), Num(1), Num(1), Num(0)}),
     "! physics_joint_distance_create: An instance does not have an associated physics representation"},
    {"X7", Call("physics_joint_revolute_create", {Num(100002), Num(100003), Num(130), Nan(), Num(0), Num(0), Num(0), Num(0), Num(0), Num(0), Num(0)}),
     "! physics_joint_revolute_create: physics values must be finite numbers"},
    {"X8", Call("physics_joint_set_value", {Num(999999), Num(7), Num(1)}), "! A joint does not exist"},
    {"X9", Call("physics_joint_enable_motor", {Num(999999), Num(1)}), "! A joint does not exist"},
    {"X10", Call("physics_joint_get_value", {Num(999999), Num(0)}), "! A joint does not exist"},
    {"X11", Call("physics_joint_gear_create", {Num(100002), Num(100003), Num(999999), Global("v"), Num(1)}),
     "! A joint does not exist"},
    {"X12", Call("physics_joint_get_value", {Global("v"), Text("code")}),
     "! physics_joint_get_value argument 2 ..."},
    {"X13", Call("physics_joint_set_value", {Global("w"), Num(18), Nan()}),
     "! physics_joint_set_value: physics values must be finite numbers"},

    // The gear goes before the joints it turns.
    {"Z1", Delete("g"), "undefined"},
    {"Z2", Delete("d"), "undefined"},
    {"Z3", Delete("r"), "undefined"},
    {"Z4", Delete("v"), "undefined"},
    {"Z5", Delete("p"), "undefined"},
    {"Z6", Delete("u"), "undefined"},
    {"Z7", Delete("w"), "undefined"},
    {"Z8", Delete("e"), "undefined"},
    {"Z9", Delete("fr"), "undefined"},
    {"Z10", Get("d", 15), "! A joint does not exist"},
    {"Z11", Delete("d"), "! A joint does not exist"},
};

// Only the controller has events; a to d are there to carry bodies, so the whole of kRows runs in
// one step of one instance, in order.
std::string Game()
{
    // Objects are numbered as listed, from ctl 0 and a 1 to d 4, and S6 to S9 bind the fixture by
    // those numbers. "unplaced" is 5 and has no instance in the room, which X6 needs: a valid
    // object that still leads to no instance. X4's 77 is neither an object nor an instance. The
    // positions matter too: A and B are 60 pixels apart, the length D4 reads, and C and D lie 160
    // - 60 = 100 pixels below the pulley's upper points.
    return "header { version 17; room_order 0 }\ncode {\n" +
           lifetest::Entry("zero", "push.d 0; pop.v.d self.count\n") + physicsgame::FirstStepEntry("ctl", kRows) +
           R"(}
objects {
  object "ctl" { event create 0 "zero"; event step 0 "ctl" }
  object "a" { }
  object "b" { }
  object "c" { }
  object "d" { }
  object "unplaced" { }
}
rooms { room "r" { size 320 240
  instance { at 50 50; object 0; id 100001 }
  instance { at 100 100; object 1; id 100002 }
  instance { at 160 100; object 2; id 100003 }
  instance { at 100 160; object 3; id 100004 }
  instance { at 160 160; object 4; id 100005 }
  creation_order 100001 100002 100003 100004 100005
} }
)";
}

// Checks the game twice: through the printed rows, and through the one joint left in the Box2D
// world when the frame is over.
TEST(PhysicsJointsGame, EveryKindMadeReadChangedAndDeleted)
{
    // -1 means not read yet. A count of 0 would be a real answer, a world whose joints are all
    // gone, so it cannot serve as the marker.
    int joints = -1, kind = 0;
    // 0 stays in place when a body leads to no instance, so the id checks fail with a readable
    // value.
    int32_t firstId = 0, secondId = 0;
    // Starts false because joint o is made with the collide argument at 1, and true is expected.
    bool collide = false;
    const auto run = lifetest::Run(Game(), 1, {}, [&](int64_t) {
        const CPhysicsWorld* world = g_RunningRoom ? g_RunningRoom->m_pPhysicsWorld : nullptr;
        // Waits for a world, then reads once; joints doubles as the flag, as any count read is 0
        // or more.
        if (!world || joints >= 0) return;
        // Ten joints are made in the rows: nine kept under d, r, v, p, u, w, e, fr and g, then o.
        // The Z rows delete the first nine. G2, which names a distance joint for a gear, returns
        // -1 and must add none, and neither must the refused X rows.
        joints = world->m_world.GetJointCount();
        // The world is reached through a pointer to const, whose joint list would be const as
        // well, while the lookups below are given plain Box2D pointers. The cast is only for
        // reading; nothing in the world is changed. With one joint left, the head of the list is
        // that joint.
        if (b2Joint* j = const_cast<b2World&>(world->m_world).GetJointList()) {
            // Goes from the Box2D joint back to the engine's own record of it. If the deletions
            // had removed the wrong record, this lookup would show it as a missing wrapper or a
            // wrong kind.
            const CPhysicsJoint* wrapper = CPhysicsJointFactory::FindJoint(j);
            kind = wrapper ? wrapper->m_kind : 0;
            // Goes from the body back to the instance it belongs to, which is how the test learns
            // what the object numbers in O1 were resolved to.
            const CInstance* a = PhysicsBodyInstance(j->GetBodyA());
            const CInstance* b = PhysicsBodyInstance(j->GetBodyB());
            firstId = a ? a->m_ID : 0;
            secondId = b ? b->m_ID : 0;
            // The last argument of O1. The other distance joint, D1, passed 0 there, so a true
            // value also tells that the joint left over is o and not d.
            collide = j->GetCollideConnected();
        }
    });
    // Comes before the transcript check, so a failed run is reported with its log instead of as
    // many missing rows.
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    // Some values in the rows are converted on the way: E1 gives the weld a reference angle of 30
    // degrees on the screen, and E2 reads -30 x pi / 180 = -0.52, in radians and with the sign
    // turned, because the screen's y axis points down.
    physicsgame::ExpectTranscript(lifetest::Transcript(run), kRows);
    // Only the joint made through object indices is left.
    EXPECT_EQ(joints, 1);
    // The enum is cast because the kind was copied into a plain int.
    EXPECT_EQ(kind, int(kJointDistance));
    // O1 named object 1 first and object 2 second. Each has one instance, 100002 and 100003, and
    // the order of the arguments must survive as body A and body B.
    EXPECT_EQ(firstId, 100002);
    EXPECT_EQ(secondId, 100003);
    EXPECT_TRUE(collide);
}

} // namespace
