// Reading the object chunk: the record layouts of the data versions (no
// physics before 6, physics from 6 with points at 72, friction, awake and
// kinematic from 9 with points at 84), and damaged chunks refused with the
// reason instead of read outside the chunk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ObjectGame.h"
#include "object/Event.h"
#include "object/Object.h"
#include "object/ObjectTable.h"

namespace {

// Builds small games from text descriptions, runs them on the harness and checks what the loader
// made of their object data. One path runs a good description under several data versions:
// LoadObject copies the loaded object's fields into a Loaded while the game is up, and the test
// compares that copy once the run is over. The damaged descriptions need no callback, since exit
// status and log tell the outcome. The last test looks at the object table from inside the run,
// where empty slots and events without code can be told apart.
struct Loaded {
    bool present = false;
    int32_t sprite = 0, depth = 0, parent = 0, mask = 0, shape = 0, group = 0, points = 0;
    uint32_t flags = 0;
    bool physics = false, sensor = false, awake = false, kinematic = false;
    float density = 0, restitution = 0, linear = 0, angular = 0, friction = 0;
    std::vector<float> coordinates;
    bool hasStep = false;
    int32_t stepOwner = -1;
};

// The description is the same for each version and only the header's number changes, so any
// difference in the result comes from the layout chosen for that version.
Loaded LoadObject(int version)
{
    // "base" takes index 0 and "body" index 1, which is why the parent reads back as 0 and the
    // step event's owner as 1. The physics numbers differ from one another and are exact in
    // binary, so a value read from a neighbouring field would show up.
    const std::string game = "header { version " + std::to_string(version) + R"( }
code { entry "step" { asm { exit } } }
objects {
  object "base" { }
  object "body" {
    sprite 2; visible off; solid on; persistent on; depth 12; parent "base"; mask 5
    physics { shape 1; sensor on; density 0.5; restitution 0.25; group -3; linear_damping 0.125
              angular_damping 0.75; friction 0.625; awake off; kinematic on; point 1 2; point 3 4; point -5 6.5 }
    event step 2 "step"
  }
}
)";
    Loaded seen;
    const auto run = objtest::Run(game, [&] {
        const CObjectQB* o = Object_Data(1);
        // Leaves present false, so the caller stops there instead of comparing the defaults of
        // Loaded.
        if (!o) return;
        seen.present = true;
        seen.sprite = o->m_spriteIndex;
        seen.depth = o->m_depth;
        seen.parent = o->m_parentIndex;
        seen.mask = o->m_maskIndex;
        // Other flag bits are masked off, so the caller can compare the three described ones for
        // equality.
        seen.flags = o->m_flags & (OBJECT_FLAG_SOLID | OBJECT_FLAG_VISIBLE | OBJECT_FLAG_PERSISTENT);
        seen.physics = o->m_usesPhysics;
        seen.sensor = o->m_physicsSensor;
        seen.shape = o->m_physicsShape;
        seen.density = o->m_physicsDensity;
        seen.restitution = o->m_physicsRestitution;
        seen.group = o->m_physicsGroup;
        seen.linear = o->m_physicsLinearDamping;
        seen.angular = o->m_physicsAngularDamping;
        seen.friction = o->m_physicsFriction;
        seen.awake = o->m_physicsAwake;
        seen.kinematic = o->m_physicsKinematic;
        seen.points = o->m_physicsShapePointCount;
        // Points are flattened to x, y pairs: three points give six floats.
        for (int i = 0; i < o->m_physicsShapePointCount; ++i) {
            seen.coordinates.push_back(o->m_pPhysicsShapePoints[i].x);
            seen.coordinates.push_back(o->m_pPhysicsShapePoints[i].y);
        }
        // Event type 3 with number 2 is what the description writes as "step 2". An event found
        // without code still sets the owner but leaves hasStep false.
        if (const CEvent* step = o->GetEventRecursive(3, 2)) {
            seen.hasStep = step->m_pCode != nullptr;
            seen.stepOwner = step->m_OwnerObjectID;
        }
    });
    // An EXPECT, because gtest's fatal ASSERT macros need a function returning void.
    EXPECT_EQ(run.exitStatus, 0) << "version " << version << "\n" << run.log;
    return seen;
}

TEST(ObjectChunk, EachDataVersionReadsItsOwnLayout)
{
    // 5 and 6 lie on either side of the change that brings in physics, 8 and 9 on either side of
    // the one that adds friction, awake and kinematic.
    for (int version : {5, 6, 8, 9, 17}) {
        SCOPED_TRACE("version " + std::to_string(version));
        const Loaded o = LoadObject(version);
        ASSERT_TRUE(o.present);
        EXPECT_EQ(o.sprite, 2);
        EXPECT_EQ(o.depth, 12);
        EXPECT_EQ(o.parent, 0);
        EXPECT_EQ(o.mask, 5);
        // Equality also proves the visible bit clear, as the description turns it off.
        EXPECT_EQ(o.flags, OBJECT_FLAG_SOLID | OBJECT_FLAG_PERSISTENT);
        // The event part follows the points: a wrong layout loses the event.
        EXPECT_TRUE(o.hasStep);
        EXPECT_EQ(o.stepOwner, 1);
        // The description still has its physics block here, yet the object must show the defaults:
        // friction 0.2, awake, not kinematic.
        if (version < 6) {
            EXPECT_FALSE(o.physics);
            EXPECT_EQ(o.points, 0);
            EXPECT_FLOAT_EQ(o.friction, 0.2f);
            EXPECT_TRUE(o.awake);
            EXPECT_FALSE(o.kinematic);
            continue;
        }
        EXPECT_TRUE(o.physics);
        EXPECT_TRUE(o.sensor);
        EXPECT_EQ(o.shape, 1);
        EXPECT_FLOAT_EQ(o.density, 0.5f);
        EXPECT_FLOAT_EQ(o.restitution, 0.25f);
        EXPECT_EQ(o.group, -3);
        EXPECT_FLOAT_EQ(o.linear, 0.125f);
        EXPECT_FLOAT_EQ(o.angular, 0.75f);
        // Comparing the whole vector checks the number of points and their order as well as the
        // values.
        EXPECT_EQ(o.coordinates, (std::vector<float>{1, 2, 3, 4, -5, 6.5f}));
        // Versions 6 and 8 read the other physics fields, but the described friction of 0.625 must
        // come back as the default 0.2.
        if (version < 9) {
            EXPECT_FLOAT_EQ(o.friction, 0.2f);
            EXPECT_TRUE(o.awake);
            EXPECT_FALSE(o.kinematic);
        } else {
            EXPECT_FLOAT_EQ(o.friction, 0.625f);
            EXPECT_FALSE(o.awake);
            EXPECT_TRUE(o.kinematic);
        }
    }
}

TEST(ObjectChunk, DamagedChunksFailTheLoadWithTheReason)
{
    // A version-5 record is 36 bytes: name and eight words, then the events.
    const std::string record = "string \"a\"; s32 -1 1 0 0 0 0 -1 -1;";
    const struct {
        const char* what;
        std::string body;
        // Matched as a substring of the log; some reasons end at "at offset" because the number
        // after it depends on where the chunk lands.
        const char* reason;
    } cases[] = {
        {"count beyond the chunk", "chunk OBJT { u32 5; u32 0 }", "Object chunk claims 5 objects but holds only 8 bytes"},
        {"record outside the chunk", "chunk OBJT { u32 1; u32 4 }",
         "Object 0: its record at offset 4 lies outside the object chunk"},
        {"name outside the file", "chunk OBJT { u32 1; offset r; label r; u32 0x7FFFFFF0; s32 -1 1 0 0 0 0 -1 -1; u32 0 }",
         "Object 0: its name offset 2147483632 lies outside the game file"},
        {"event type list past the chunk", "chunk OBJT { u32 1; offset r; label r; " + record + " u32 1000 }",
         "Object 0 (a): its event type list at offset"},
        {"event list past the chunk",
         "chunk OBJT { u32 1; offset r; label r; " + record + " u32 1; offset l; label l; u32 7 }",
         "Object 0 (a): its list of type 0 events at offset"},
        {"event entry outside the chunk",
         "chunk OBJT { u32 1; offset r; label r; " + record + " u32 1; offset l; label l; u32 1; u32 8 }",
         "Object 0 (a): an event entry of type 0 at offset 8 lies outside the object chunk"},
        {"action outside the chunk",
         "chunk OBJT { u32 1; offset r; label r; " + record +
             " u32 1; offset l; label l; u32 1; offset e; label e; s32 0; u32 0; u32 4 }",
         "Object 0 (a): the action of event 0/0 at offset 4 lies outside the object chunk"},
        {"physics points past the chunk", "objects { object \"a\" { physics { point_count 1000 } } }",
         "Object 0 (a): its 1000 physics points run past the object chunk"},
        {"code index beyond the code table", "objects { object \"a\" { event create 0 7 } }",
         "Object 0 (a): event 0/0 names code entry 7, outside the 1 entries of the code table"},
        {"negative code index", "objects { object \"a\" { event create 0 -5 } }",
         "Object 0 (a): event 0/0 names code entry -5, outside the 1 entries of the code table"},
        {"parent loop", "objects { object \"a\" { parent \"b\" }; object \"b\" { parent \"c\" }; object \"c\" { parent \"a\" } }",
         "its parent chain loops back on itself"},
        {"own parent", "objects { object \"a\" { parent \"a\" } }",
         "Object 0 (a): its parent chain loops back on itself"},
    };
    for (const auto& c : cases) {
        // Hand-written chunks use the version-5 record, so they need a version 5 header; bodies
        // that begin with "objects" are laid out by the builder and run as 17.
        const std::string version = std::string(c.body).find("objects") == 0 ? "17" : "5";
        // The code table holds the single entry "c", so 0 is the one valid index and both 7 and -5
        // fall outside.
        const std::string game = "header { version " + version + " }\ncode { entry \"c\" { asm { exit } } }\n" + c.body;
        const auto run = objtest::Run(game);
        EXPECT_NE(run.exitStatus, 0) << c.what << "\n" << run.log;
        EXPECT_TRUE(run.Contains("Error on load")) << c.what << "\n" << run.log;
        EXPECT_TRUE(run.Contains(c.reason)) << c.what << "\n" << run.log;
        // The refusal has to come during loading, before the game starts to run.
        EXPECT_FALSE(run.Contains("Entering main loop.")) << c.what;
    }
}

TEST(ObjectChunk, ZeroOffsetsLeaveEmptySlotsAndEventsWithoutCode)
{
    // Slot 1 empty; an entry without an action and one whose code index is -1.
    const char* game = R"(
header { version 17 }
code { entry "c" { asm { exit } } }
objects {
  object "a" { event create 0 noaction; event destroy 0 none; event step 0 "c" }
  empty
  object none { }
}
)";
    // A failed ASSERT inside the lambda returns from the lambda alone, and the run may still exit
    // with 0. This flag shows that the callback ran and reached its end.
    bool ok = false;
    const auto run = objtest::Run(game, [&] {
        const CObjectQB* a = Object_Data(0);
        ASSERT_NE(a, nullptr);
        // The event itself must exist even though its code is null; a missing event would be a
        // different result.
        ASSERT_NE(a->GetEventRecursive(0, 0), nullptr);
        EXPECT_EQ(a->GetEventRecursive(0, 0)->m_pCode, nullptr);
        ASSERT_NE(a->GetEventRecursive(1, 0), nullptr);
        EXPECT_EQ(a->GetEventRecursive(1, 0)->m_pCode, nullptr);
        ASSERT_NE(a->GetEventRecursive(3, 0), nullptr);
        EXPECT_NE(a->GetEventRecursive(3, 0)->m_pCode, nullptr);
        // The empty slot keeps its index, so the object after it is 2, not 1.
        EXPECT_FALSE(Object_Exists(1));
        EXPECT_TRUE(Object_Exists(2));
        // The nameless object keeps a null name pointer, and Object_Name supplies the placeholder
        // text.
        EXPECT_STREQ(Object_Name(2), "<undefined>");
        EXPECT_EQ(Object_Data(2)->m_pName, nullptr);
        // Index 3 is past the three slots, and the name returned is built from the index.
        EXPECT_STREQ(Object_Name(3), "__QXInternalObject__3");
        ok = true;
    });
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_TRUE(ok);
}

} // namespace
