// The nine joint kinds made through a world's creators and read and changed
// by value code: anchors and lengths in pixels at the world's scale, angle
// limits in degrees, gears only over revolute and prismatic joints.
#include <gtest/gtest.h>

#include <memory>

#include "object/Instance.h"
#include "physics/PhysicsJoint.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsWorld.h"

namespace {

struct Pair {
    CPhysicsWorld world{0.1f, 60};
    CInstance a{0.0f, 0.0f, 100001, -1, false}, b{0.0f, 0.0f, 100002, -1, false};
    CPhysicsObject* oa = nullptr;
    CPhysicsObject* ob = nullptr;

    CPhysicsObject* Body(CInstance& instance, b2Vec2 at)
    {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position = at;
        b2Body* body = world.m_world.CreateBody(&def);
        b2PolygonShape box;
        box.SetAsBox(0.5f, 0.5f);
        body->CreateFixture(&box, 1.0f);
        PhysicsBodySetInstance(body, &instance);
        instance.m_pPhysicsObject = new CPhysicsObject(&world, body);
        return instance.m_pPhysicsObject;
    }
    Pair()
    {
        oa = Body(a, b2Vec2(1.0f, 1.0f));
        ob = Body(b, b2Vec2(4.0f, 1.0f));
    }
};

TEST(PhysicsJoints, EveryKindIsMadeAndReadByCode)
{
    Pair p;
    CPhysicsWorld& w = p.world;
    struct Row {
        const char* name;
        int id;
        int32_t kind;
        int code;
        float expected;
    };
    // Anchors in pixels: body A sits at (10, 10) px, body B at (40, 10) px.
    const int revolute = w.CreateRevoluteJoint(p.oa, p.ob, 25, 10, -0.5f, 0.5f, true, 10, 1, true, false);
    const int prismatic = w.CreatePrismaticJoint(p.oa, p.ob, 10, 10, 1, 0, -20, 20, true, 5, 2, false, false);
    const Row rows[] = {
        {"distance", w.CreateDistanceJoint(p.oa, p.ob, 10, 10, 40, 10, false), kJointDistance, kJointLength1, 30},
        {"rope", w.CreateRopeJoint(p.oa, p.ob, 10, 10, 40, 10, 50, false), kJointRope, kJointMaxLength, 50},
        {"revolute", revolute, kJointRevolute, kJointUpperAngleLimit, 0.5f * 180.0f / 3.1415927f},
        {"prismatic", prismatic, kJointPrismatic, kJointMaxMotorForce, 5},
        {"pulley", w.CreatePulleyJoint(p.oa, p.ob, 10, 0, 40, 0, 0, 0, 0, 0, 1, false), kJointPulley, kJointLength1, 10},
        {"wheel", w.CreateWheelJoint(p.oa, p.ob, 40, 10, 0, 1, true, 7, 3, 4, 0.7f, false), kJointWheel,
         kJointFrequency, 4},
        {"weld", w.CreateWeldJoint(p.oa, p.ob, 25, 10, 90, 2, 0.5f, false), kJointWeld, kJointAngle,
         -90 * 3.1415927f / 180},
        {"friction", w.CreateFrictionJoint(p.oa, p.ob, 25, 10, 6, 8, false), kJointFriction, kJointMaxTorque, 8},
        {"gear", w.CreateGearJoint(p.oa, p.ob, CPhysicsJointFactory::FindJoint(uint32_t(revolute)),
                                   CPhysicsJointFactory::FindJoint(uint32_t(prismatic)), 2),
         kJointGear, kJointAnchor1X, 25},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_GT(row.id, 0);
        const CPhysicsJoint* joint = CPhysicsJointFactory::FindJoint(uint32_t(row.id));
        ASSERT_NE(joint, nullptr);
        EXPECT_EQ(joint->m_kind, row.kind);
        EXPECT_NEAR(joint->GetValue(row.code), row.expected, 1e-4);
        EXPECT_EQ(joint->GetValue(25), 0.0f);
        EXPECT_EQ(joint->GetValue(-1), 0.0f);
    }
    // Round trips and the unscaled length.
    CPhysicsJoint* r = CPhysicsJointFactory::FindJoint(uint32_t(revolute));
    r->SetValue(kJointLowerAngleLimit, 20);
    EXPECT_NEAR(r->GetValue(kJointLowerAngleLimit), 20, 1e-4);
    // A lower limit above the upper one (28.6 degrees) takes it along
    // instead of stopping the program.
    r->SetValue(kJointLowerAngleLimit, 30);
    EXPECT_NEAR(r->GetValue(kJointLowerAngleLimit), 30, 1e-4);
    EXPECT_NEAR(r->GetValue(kJointUpperAngleLimit), 30, 1e-4);
    CPhysicsJoint* d = CPhysicsJointFactory::FindJoint(uint32_t(rows[0].id));
    d->SetValue(kJointLength1, 2);
    EXPECT_NEAR(d->GetValue(kJointLength1), 20, 1e-4) << "2 metres at 0.1 metres a pixel";
    // A gear needs two revolute or prismatic joints.
    EXPECT_EQ(w.CreateGearJoint(p.oa, p.ob, r, d, 1), -1);
    // Deleting answers 1 once.
    EXPECT_EQ(w.DeleteJoint(rows[0].id), 1);
    EXPECT_EQ(w.DeleteJoint(rows[0].id), 0);
    // The bodies' joints go with them.
    const int friction = rows[7].id;
    delete p.a.m_pPhysicsObject;
    p.a.m_pPhysicsObject = nullptr;
    EXPECT_EQ(CPhysicsJointFactory::FindJoint(uint32_t(friction)), nullptr);
    delete p.b.m_pPhysicsObject;
    p.b.m_pPhysicsObject = nullptr;
}

} // namespace
