// Bodies and the contact being dispatched: what the phy_* built-ins rely on
// beyond one body touching one other (static bodies, the second instance of
// a contact, several manifolds, instances outside the contact).
#include <gtest/gtest.h>

#include <memory>

#include "object/Instance.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsWorld.h"

namespace {

std::unique_ptr<CInstance> NewInstance(int id) { return std::make_unique<CInstance>(0.0f, 0.0f, id, -1, false); }

// A body of that type with a 1 x 1 metre box, belonging to the instance.
b2Fixture* AddBody(CPhysicsWorld& world, CInstance& instance, b2BodyType type, std::unique_ptr<CPhysicsObject>& object)
{
    b2BodyDef def;
    def.type = type;
    b2Body* body = world.m_world.CreateBody(&def);
    b2PolygonShape box;
    // SetAsBox takes half the width and height, so 0.5 gives a side of one metre.
    box.SetAsBox(0.5f, 0.5f);
    b2Fixture* fixture = body->CreateFixture(&box, 1.0f);
    PhysicsBodySetInstance(body, &instance);
    // Ownership is split: the world owns the body, the caller owns the CPhysicsObject through
    // `object`, and the instance gets a bare pointer that the test has to clear.
    object = std::make_unique<CPhysicsObject>(body);
    instance.m_pPhysicsObject = object.get();
    return fixture;
}

TEST(PhysicsBody, StaticBodiesMoveOnlyWhenMadeKinematic)
{
    CPhysicsWorld world(0.1f, 60);
    auto instance = NewInstance(100001);
    std::unique_ptr<CPhysicsObject> object;
    AddBody(world, *instance, b2_staticBody, object);
    b2Body* body = object->m_pBody;

    object->SetAngularVelocity(90.0f);
    EXPECT_EQ(body->GetAngularVelocity(), 0.0f) << "a static body does not spin";
    object->SetLinearVelocity(0.0f, 0.0f);
    EXPECT_EQ(body->GetType(), b2_staticBody) << "no velocity, no change";
    object->SetLinearVelocity(3.0f, 0.0f);
    EXPECT_EQ(body->GetType(), b2_kinematicBody);
    // The velocity arrives as given; the world's scale of 0.1 is not applied to it.
    EXPECT_EQ(body->GetLinearVelocity().x, 3.0f);
    EXPECT_TRUE(body->IsAwake());
    object->SetRotation(180.0f);
    EXPECT_FLOAT_EQ(body->GetAngle(), 3.1415927f);
    // `object` is declared after `instance` and so destroyed before it. Clearing the pointer keeps
    // the instance from holding a dangling one when its own destructor runs.
    instance->m_pPhysicsObject = nullptr;
}

TEST(PhysicsBody, TheCurrentContactAsEachInstanceSeesIt)
{
    // At 0.5 metres a pixel, positions in metres double when reported in pixels: (3, 4) becomes
    // (6, 8). Normals are directions and stay unscaled.
    CPhysicsWorld world(0.5f, 60);
    auto a = NewInstance(100001), b = NewInstance(100002), outsider = NewInstance(100003);
    std::unique_ptr<CPhysicsObject> objectA, objectB;
    PhysicsContactRecord contact;
    contact.m_pFixtureA = AddBody(world, *a, b2_dynamicBody, objectA);
    contact.m_pFixtureB = AddBody(world, *b, b2_dynamicBody, objectB);
    // Two manifolds: one point, then two.
    contact.m_manifoldCount = 2;
    // Points are numbered straight through the manifolds: n = 0 is this manifold's single point, n
    // = 1 and 2 are the two points of the next.
    contact.m_manifolds[0].pointCount = 1;
    contact.m_world[0].normal.Set(1.0f, 0.0f);
    contact.m_world[0].points[0].Set(1.0f, 1.0f);
    contact.m_manifolds[1].pointCount = 2;
    contact.m_world[1].normal.Set(0.0f, 1.0f);
    contact.m_world[1].points[0].Set(2.0f, 2.0f);
    contact.m_world[1].points[1].Set(3.0f, 4.0f);

    // -7 occurs in no expected result, so finding it afterwards shows that a failed lookup left
    // the outputs untouched.
    float x = -7.0f, y = -7.0f;
    EXPECT_EQ(world.GetCurrentContactPointCount(a.get()), 0) << "no contact is being dispatched";
    world.m_pCurrentContact = &contact;

    const struct {
        const char* what;
        CInstance* asking;
        int n;
        bool found;
        float px, py, nx, ny;
    } cases[] = {
        {"A's first point", a.get(), 0, true, 2, 2, 1, 0},
        {"the second manifold's last point, in pixels", a.get(), 2, true, 6, 8, 0, 1},
        {"B sees the normal reversed", b.get(), 1, true, 4, 4, -0.0f, -1},
        {"past the last point", a.get(), 3, false, -7, -7, -7, -7},
        {"an instance outside the contact", outsider.get(), 0, false, -7, -7, -7, -7},
    };
    for (const auto& c : cases) {
        // Reset before both calls, since the position lookup would otherwise leave its values for
        // the normal check.
        x = y = -7.0f;
        EXPECT_EQ(world.GetCurrentContactPosition(c.asking, c.n, x, y), c.found) << c.what;
        EXPECT_EQ(x, c.px) << c.what;
        EXPECT_EQ(y, c.py) << c.what;
        x = y = -7.0f;
        EXPECT_EQ(world.GetCurrentContactNormal(c.asking, c.n, x, y), c.found) << c.what;
        // Reversing (0, 1) for B gives (-0, -1); negative and positive zero compare equal, so the
        // sign of the zero does not matter here.
        EXPECT_EQ(x, c.nx) << c.what;
        EXPECT_EQ(y, c.ny) << c.what;
    }
    // One point plus two, the same total for B as the numbering above implies for A.
    EXPECT_EQ(world.GetCurrentContactPointCount(b.get()), 3);
    EXPECT_EQ(world.GetCurrentContactPointCount(outsider.get()), 0);
    a->m_pPhysicsObject = nullptr;
    b->m_pPhysicsObject = nullptr;
}

} // namespace
