// The physics functions called from game code, one try block a call: the
// world made and set up, fixture descriptions set up, refused and bound,
// the calling instance's body read, pushed and tested for overlaps, and a
// soft-body particle made. Each family's refusals are here
// too: no world, bad fixture ids, wrong argument kinds and numbers that are
// not finite. What the calls leave behind is read from the world after the
// frame.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/RunGlobals.h"
#include "object/Instance.h"
#include "object/InstanceIdTable.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsWorld.h"
#include "physics/PhysicsGame.h"
#include "room/Room.h"

namespace {

using physicsgame::Call;
using physicsgame::Global;
using physicsgame::Keep;
using physicsgame::Nan;
using physicsgame::Num;
using physicsgame::Row;
using physicsgame::Text;

// An expected text that starts with "! " stands for a refusal, and "..." for text left open, such
// as a new handle. These strings are built at start-up, as kControllerRows is, so they must stay
// above it: within one source file such objects are initialised in the order they are defined.
// This message carries no function name; physics_pause_enable puts its own in front, which is why
// W2 spells its text out.
const std::string kNoWorld = "! The current room does not have a physics world representation";
const std::string kNoFixture = "! The physics fixture does not exist";
const std::string kNoBody = "! The instance does not have an associated physics representation";
// The refusal names the function but not the argument at fault. Wrong kinds are reported
// differently, with the argument's number counted from 1: F22 passes text as the second argument
// and expects "argument 2".
std::string NotFinite(const std::string& name) { return "! " + name + ": physics values must be finite numbers"; }

// Expected in two places: F13, where a point is added to a circle, and L34, the polygon's 33rd
// point.
const std::string kPolygonRefused =
    "! The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points";

// A polygon takes 32 points: 32 on a circle, clockwise on the screen, then
// a 33rd is refused with the text games know.
std::vector<Row> PolygonLimitRows()
{
    // The polygon gets a fixture of its own in global h, so these rows do not depend on f, deleted
    // by F32, or on g, which ends as a chain shape.
    std::vector<Row> rows = {{"L0", Keep(Call("physics_fixture_create", {}), "h"), "..."},
                             {"L1", Call("physics_fixture_set_polygon_shape", {Global("h")}), "undefined"}};
    // Runs to 32 inclusive, which makes 33 points labelled L2 to L34. The points for i from 0 to
    // 31 are accepted; i = 32 is the one too many.
    for (int i = 0; i <= 32; ++i) {
        // Steps of 11.25 degrees. With y growing downwards on the screen, i = 0 gives (100, 0) at
        // the right and i = 8 gives (0, 100) at the bottom, so rising angles run clockwise, the
        // order the polygon needs.
        const double a = 2 * M_PI * i / 32;
        rows.push_back({"L" + std::to_string(i + 2),
                        Call("physics_fixture_add_point", {Global("h"), Num(100 * std::cos(a)), Num(100 * std::sin(a))}),
                        i < 32 ? "undefined" : kPolygonRefused});
    }
    return rows;
}

// The controller (no body): the world, the fixtures, and calls that need
// a body it does not have.
const std::vector<Row> kControllerRows = [] {
    // The rows are a script, and later ones use what earlier ones left. W0 makes f while there is
    // no world, W1 to W7 need that absence, and W11 ends it. F1 to F11 set f up and F25 to F27
    // bind it: object 1 is the ball, 100003 the peer, object 2 and 100004 the crate, whose second
    // fixture therefore gets index 1. F28 names object 3, which has no instance, and gets -1. F32
    // deletes f, yet the bound bodies keep their fixtures: B11 still reads density 2.
    std::vector<Row> rows = {
    {"W0", Keep(Call("physics_fixture_create", {}), "f"), "..."},
    {"W1", Call("physics_world_gravity", {Num(0), Num(0)}), kNoWorld},
    {"W2", Call("physics_pause_enable", {Num(1)}),
     "! physics_pause_enable() The current room does not have a physics world representation"},
    {"W3", Call("physics_world_draw_debug", {Num(1)}), kNoWorld},
    {"W4", Call("physics_draw_debug", {}), kNoWorld},
    {"W5", Call("physics_fixture_set_circle_shape", {Global("f"), Num(10)}), kNoWorld},
    {"W6", Call("physics_fixture_bind", {Global("f"), Num(1)}),
     "! Cannot bind a fixture if no physics world exists for the current room"},
    {"W7", Call("physics_joint_delete", {Num(1)}), kNoWorld},
    // A world of scale 0 would turn every length it hands back infinite.
    {"W8", Call("physics_world_create", {Num(0)}), "! physics_world_create: the scale must be above 0"},
    {"W9", Call("physics_world_create", {Nan()}), NotFinite("physics_world_create")},
    {"W10", Call("physics_world_create", {Text("big")}), "! physics_world_create argument 1 ..."},
    {"W11", Call("physics_world_create", {Num(0.1)}), "undefined"},
    {"W12", Call("physics_world_gravity", {Num(0), Nan()}), NotFinite("physics_world_gravity")},
    {"W13", Call("physics_world_gravity", {Num(0), Num(0)}), "undefined"},
    {"W14", Call("physics_world_update_iterations", {Num(8)}), "undefined"},
    {"W15", Call("physics_world_update_speed", {Num(120)}), "undefined"},
    {"W16", Call("physics_pause_enable", {Num(1)}), "undefined"},
    {"W17", Call("physics_pause_enable", {Num(0)}), "undefined"},
    {"W18", Call("physics_debug", {Num(0)}), "undefined"},
    {"W19", Call("physics_world_draw_debug", {Num(16)}), "undefined"},

    {"F1", Call("physics_fixture_set_circle_shape", {Global("f"), Num(10)}), "undefined"},
    {"F2", Call("physics_fixture_set_density", {Global("f"), Nan()}), NotFinite("physics_fixture_set_density")},
    {"F3", Call("physics_fixture_set_density", {Num(999999), Num(1)}), kNoFixture},
    {"F4", Call("physics_fixture_set_density", {Global("f"), Num(2)}), "undefined"},
    {"F5", Call("physics_fixture_set_friction", {Global("f"), Num(-0.5)}), "undefined"},
    {"F6", Call("physics_fixture_set_restitution", {Global("f"), Num(0.25)}), "undefined"},
    {"F7", Call("physics_fixture_set_collision_group", {Global("f"), Num(-3)}), "undefined"},
    {"F8", Call("physics_fixture_set_linear_damping", {Global("f"), Num(0.5)}), "undefined"},
    {"F9", Call("physics_fixture_set_angular_damping", {Global("f"), Num(0.75)}), "undefined"},
    {"F10", Call("physics_fixture_set_awake", {Global("f"), Num(1)}), "undefined"},
    {"F11", Call("physics_fixture_set_sensor", {Global("f"), Num(0)}), "undefined"},
    {"F12", Call("physics_fixture_set_kinematic", {Num(999999)}), kNoFixture},
    // A circle takes no points. The message games know says 8 points,
    // although a polygon takes 32.
    {"F13", Call("physics_fixture_add_point", {Global("f"), Num(1), Num(2)}), kPolygonRefused},
    {"F14", Keep(Call("physics_fixture_create", {}), "g"), "..."},
    {"F15", Call("physics_fixture_add_point", {Global("g"), Num(1), Num(2)}),
     "! physics_fixture_add_point called without shape having been set"},
    {"F16", Call("physics_fixture_set_polygon_shape", {Global("g")}), "undefined"},
    {"F17", Call("physics_fixture_add_point", {Global("g"), Num(0), Num(0)}), "undefined"},
    {"F18", Call("physics_fixture_add_point", {Global("g"), Num(10), Num(0)}), "undefined"},
    {"F19", Call("physics_fixture_add_point", {Global("g"), Num(10), Num(10)}), "undefined"},
    // (20, 5) lies outside the edge from (10, 0) to (10, 10): concave.
    {"F20", Call("physics_fixture_add_point", {Global("g"), Num(20), Num(5)}),
     "! ERROR: The polygon shape for fixture ..."},
    {"F21", Call("physics_fixture_add_point", {Global("g"), Num(1), Nan()}), NotFinite("physics_fixture_add_point")},
    {"F22", Call("physics_fixture_set_box_shape", {Global("g"), Text("wide"), Num(5)}),
     "! physics_fixture_set_box_shape argument 2 ..."},
    {"F23", Call("physics_fixture_set_edge_shape", {Global("g"), Num(0), Num(0), Num(10), Num(0)}), "undefined"},
    {"F24", Call("physics_fixture_set_chain_shape", {Global("g"), Num(1)}), "undefined"},
    // Each body's first fixture is index 0.
    {"F25", Call("physics_fixture_bind", {Global("f"), Num(1)}), "0"},
    {"F26", Call("physics_fixture_bind", {Global("f"), Num(2)}), "0"},
    {"F26b", Call("physics_fixture_bind", {Global("f"), Num(100003)}), "0"},
    {"F27", Call("physics_fixture_bind_ext", {Global("f"), Num(100004), Num(5), Num(0)}), "1"},
    {"F28", Call("physics_fixture_bind", {Global("f"), Num(3)}), "-1"},
    {"F29", Call("physics_fixture_bind_ext", {Global("f"), Num(100004), Nan(), Num(0)}),
     NotFinite("physics_fixture_bind_ext")},
    {"F30", Call("physics_fixture_bind", {Num(999999), Num(1)}), kNoFixture},
    {"F31", Call("physics_fixture_delete", {Num(999999)}), "undefined"},
    {"F32", Call("physics_fixture_delete", {Global("f")}), "undefined"},
    {"F33", Call("physics_fixture_set_density", {Global("f"), Num(1)}), kNoFixture},

    {"B1", Call("physics_apply_torque", {Num(1)}), kNoBody},
    {"B2", Call("physics_get_friction", {Num(0)}), kNoBody},
    {"B3", Call("physics_test_overlap", {Num(0), Num(0), Num(0), Num(-1)}), kNoBody},

    // The soft-body particles of the world: the data reader is registered
    // with two arguments though it wants three, and refuses two.
    {"P1", Call("physics_particle_create", {Num(0), Num(10), Num(10), Num(0), Num(0), Num(255), Num(1), Num(0)}),
     "0"},
    {"P2", Call("physics_particle_get_data_particle", {Num(0), Num(0)}),
     "! physics_particle_get_data_particle: a particle index, a buffer and a field mask are needed"},
    {"P3", Call("physics_particle_count", {}), "1"},
    {"P4", Call("physics_particle_group_end", {}), "0"},
    };
    const std::vector<Row> polygon = PolygonLimitRows();
    // Appended at the end, so the polygon is built after W11 has made the world and after the
    // particle rows.
    rows.insert(rows.end(), polygon.begin(), polygon.end());
    return rows;
}();

// Ball 100002 at (100, 100) (its peer 100003 at (130, 100)), a circle of 10 pixels (1 metre at 0.1 metres
// a pixel), density 2: its own body.
const std::vector<Row> kBallRows = {
    {"B10", Call("physics_get_friction", {Num(0)}), "0"},
    {"B11", Call("physics_get_density", {Num(0)}), "2"},
    {"B12", Call("physics_get_restitution", {Num(0)}), "0.25"},
    {"B13", Call("physics_get_friction", {Num(7)}), "0"},
    {"B14", Call("physics_set_friction", {Num(0), Num(0.5)}), "0"},
    {"B15", Call("physics_get_friction", {Num(0)}), "0.50"},
    {"B16", Call("physics_set_friction", {Num(0), Num(-2)}), "0"},
    {"B17", Call("physics_get_friction", {Num(0)}), "0"},
    {"B18", Call("physics_set_density", {Num(0), Num(3)}), "0"},
    {"B19", Call("physics_get_density", {Num(0)}), "3"},
    {"B20", Call("physics_set_restitution", {Num(0), Nan()}), NotFinite("physics_set_restitution")},
    {"B21", Call("physics_mass_properties", {Num(5), Num(0), Num(0), Num(1)}), "undefined"},
    {"B22", "push.v self.phy_mass\n", "5"},
    // An impulse of 5 at the centre: 1 metre a second, 10 pixels.
    {"B23", Call("physics_apply_impulse", {Num(100), Num(100), Num(5), Num(0)}), "undefined"},
    {"B24", "push.v self.phy_linear_velocity_x\n", "10"},
    // Inertia 1: 2 radians a second, clockwise on screen.
    {"B25", Call("physics_apply_angular_impulse", {Num(2)}), "undefined"},
    {"B26", "push.v self.phy_angular_velocity\n", "114.59"},
    {"B27", Call("physics_apply_force", {Nan(), Num(0), Num(0), Num(0)}), NotFinite("physics_apply_force")},
    {"B28", Call("physics_apply_local_force", {Text("here"), Num(0), Num(0), Num(0)}),
     "! physics_apply_local_force argument 1 ..."},
    {"B29", Call("physics_apply_torque", {Num(-1.0 / 0.0)}), NotFinite("physics_apply_torque")},
    // Ball 100003 sits at (130, 100); this body moved there overlaps it.
    {"B30", Call("physics_test_overlap", {Num(130), Num(100), Num(0), Num(100003)}), "1"},
    {"B31", Call("physics_test_overlap", {Num(300), Num(10), Num(0), Num(100003)}), "0"},
    {"B32", Call("physics_test_overlap", {Num(100), Num(100), Num(0), Num(-1)}), "1"},
    {"B33", Call("physics_test_overlap", {Num(200), Num(100), Num(45), Num(2)}), "1"},
    {"B34", Call("physics_test_overlap", {Num(100), Num(100), Num(0), Num(100001)}), "0"},
    {"B35", Call("physics_remove_fixture", {Num(100003), Num(7)}), "0"},
    {"B36", Call("physics_remove_fixture", {Num(100004), Num(1)}), "1"},
    {"B37", Call("physics_remove_fixture", {Num(100001), Num(0)}), "-1"},
    // A second world_create keeps the world and its bodies.
    {"B38", Call("physics_world_create", {Num(0.2)}), "undefined"},
};

// Builds the game as text. The ball's rows need bodies that the controller's rows create in the
// same single frame, so the controller has to step first: it is object 0, and 100001 leads
// creation_order.
std::string Game()
{
    // Objects are numbered in the order they are listed: ctl 0, ball 1, crate 2, empty 3, peer 4.
    // The rows use these numbers, for instance 2 for the crate in F26 and B33, so a new object
    // belongs at the end. The create code sets self.count to 0 on both objects that have a step
    // event, before that step runs.
    return "header { version 17; room_order 0 }\ncode {\n" +
           lifetest::Entry("zero", "push.d 0; pop.v.d self.count\n") +
           physicsgame::FirstStepEntry("ctl", kControllerRows) + physicsgame::FirstStepEntry("ball", kBallRows) + R"(}
objects {
  object "ctl" { event create 0 "zero"; event step 0 "ctl" }
  object "ball" { event create 0 "zero"; event step 0 "ball" }
  object "crate" { }
  object "empty" { }
  object "peer" { }
}
rooms { room "r" { size 320 240
  instance { at 50 50; object 0; id 100001 }
  instance { at 100 100; object 1; id 100002 }
  instance { at 130 100; object 4; id 100003 }
  instance { at 200 100; object 2; id 100004 }
  creation_order 100001 100002 100003 100004
} }
)";
}

TEST(PhysicsFunctionsGame, EachFamilyFromGameCode)
{
    // Values copied out of the running game. Each field starts at something other than the value
    // expected below, gravity at 1 and paused at true for example, so a field that was never
    // filled in fails its check instead of passing by accident.
    struct State {
        bool read = false;
        float scale = 0, gravityX = 1, gravityY = 1;
        int iterations = 0, bodies = 0;
        bool paused = true;
        // Ball 100003's fixture, as the description made it.
        float friction = -1, restitution = -1, density = -1, linearDamping = -1, angularDamping = -1;
        // Starts at 0 because the fixtures are counted up from here; an unread crate gives 0 where
        // 1 is expected.
        int group = 0, crateFixtures = 0;
        // awake records whether the body is of the dynamic type, see where it is filled in, and
        // not Box2D's own sleep state.
        bool sensor = true, awake = false;
    } s;
    // Runs one frame. The callback reads the world while the room is still there and copies plain
    // values into s, so the checks after the run need no pointer into the game.
    const auto run = lifetest::Run(Game(), 1, {}, [&](int64_t) {
        const CPhysicsWorld* world = g_RunningRoom ? g_RunningRoom->m_pPhysicsWorld : nullptr;
        // Takes the first call that finds a world and ignores later ones, so the values all belong
        // to the same moment. If no world ever appears, read stays false and the assertion below
        // reports it.
        if (s.read || !world) return;
        s.read = true;
        s.scale = world->m_pixelToMetres;
        s.gravityX = world->m_world.GetGravity().x;
        s.gravityY = world->m_world.GetGravity().y;
        s.iterations = world->m_iterations;
        s.paused = world->m_paused;
        s.bodies = world->m_world.GetBodyCount();
        // The peer is read rather than the ball because the ball's own rows change its friction,
        // density and mass. No row changes the peer's fixture, so it still shows what f described
        // when F26b bound it.
        const CInstance* b = CInstance::ms_ID2Instance.Find(100003);
        if (b && b->m_pPhysicsObject) {
            const b2Body* body = b->m_pPhysicsObject->m_pBody;
            // The head of the list is enough: the peer was bound once and has one fixture.
            const b2Fixture* f = body->GetFixtureList();
            s.friction = f->GetFriction();
            s.restitution = f->GetRestitution();
            s.density = f->GetDensity();
            // In Box2D, fixtures that share a negative group never collide with each other. Ball
            // and peer both have -3, and still B30 expects an overlap of 1, so
            // physics_test_overlap does not go by the group.
            s.group = f->GetFilterData().groupIndex;
            s.sensor = f->IsSensor();
            s.linearDamping = body->GetLinearDamping();
            s.angularDamping = body->GetAngularDamping();
            // The body type follows from the density: f has 2, so the body must come out dynamic.
            s.awake = body->GetType() == b2_dynamicBody;
        }
        // F26 gives the crate fixture 0 and F27 fixture 1; B36 then removes index 1. Counting
        // needs a walk along the linked list, as a Box2D body offers no count.
        const CInstance* crate = CInstance::ms_ID2Instance.Find(100004);
        if (crate && crate->m_pPhysicsObject)
            for (const b2Fixture* f = crate->m_pPhysicsObject->m_pBody->GetFixtureList(); f; f = f->GetNext())
                ++s.crateFixtures;
    });
    // Checked first, because a game that stopped early would have printed only part of its rows,
    // and the log says more than a list of missing lines.
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    const lifetest::Lines printed = lifetest::Transcript(run);
    // Both tables are checked against the same printed lines, so labels must not repeat between
    // them: the controller's B rows end at B3 and the ball's start at B10.
    physicsgame::ExpectTranscript(printed, kControllerRows);
    // B21 sets mass 5 and inertia 1. The impulse of 5 then gives 5 / 5 = 1 metre a second, which
    // is 1 / 0.1 = 10 pixels, and the angular impulse of 2 gives 2 radians a second, 2 x 180 / pi
    // = 114.59 degrees. B38 changes the scale to 0.2 and has to stay last, since the rows before
    // it count on 0.1.
    physicsgame::ExpectTranscript(printed, kBallRows);

    ASSERT_TRUE(s.read) << "no world after the frame\n" << run.log;
    // W11 made the world with 0.1 and B38 called world_create again with 0.2.
    EXPECT_FLOAT_EQ(s.scale, 0.2f) << "the second world_create changes the scale";
    // Ball, peer and crate. The controller was never bound, F27 added a fixture to a body the
    // crate already had, and F28 found no instance to make a body for.
    EXPECT_EQ(s.bodies, 3) << "and keeps the bodies";
    // Gravity starts at 1 in the state, so 0 shows that W13 was read back, and that the call W12
    // refused left nothing behind.
    EXPECT_EQ(s.gravityX, 0.0f);
    EXPECT_EQ(s.gravityY, 0.0f);
    EXPECT_EQ(s.iterations, 8);
    // W16 pauses the world and W17 releases it; the last call counts.
    EXPECT_FALSE(s.paused);
    // F5 passed -0.5. The ball shows the same rule in B16 and B17, where -2 is set and 0 is read.
    EXPECT_EQ(s.friction, 0.0f) << "a negative friction is stored as 0";
    EXPECT_FLOAT_EQ(s.restitution, 0.25f);
    // The density F4 set on the description. The ball's change to 3 in B18 stays on the ball,
    // although both were bound from f.
    EXPECT_FLOAT_EQ(s.density, 2.0f);
    EXPECT_EQ(s.group, -3);
    EXPECT_FALSE(s.sensor);
    EXPECT_FLOAT_EQ(s.linearDamping, 0.5f);
    EXPECT_FLOAT_EQ(s.angularDamping, 0.75f);
    EXPECT_TRUE(s.awake) << "density above 0 makes a dynamic body";
    EXPECT_EQ(s.crateFixtures, 1) << "the crate's second fixture was removed";
}

} // namespace
