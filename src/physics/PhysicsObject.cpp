/*
 * Wraps one Box2D body for an instance and turns calls in metres and degrees into library calls.
 * Setting a position, angle or velocity also wakes the body, while forces and impulses reach
 * dynamic bodies only. Fixtures are filed in groups under an index, and the friction, density and
 * restitution methods look the group up through Fixtures. The destructor leaves the body alone
 * when there is no world, since somebody else then owns it.
 */
#include "physics/PhysicsObject.h"

#include <cmath>

#include "core/RunGlobals.h"
#include "physics/PhysicsJoint.h"
#include "physics/PhysicsWorld.h"
#include "room/Room.h"

CPhysicsObject::CPhysicsObject(CPhysicsWorld* world, b2Body* body) : m_pWorld(world), m_pBody(body)
{
    m_previousPosition = body->GetPosition();
}

CPhysicsObject::~CPhysicsObject()
{
    if (!m_pWorld || !m_pBody) return;
    // Joints first: their wrappers go with them.
    for (b2JointEdge* edge = m_pBody->GetJointList(); edge;) {
        b2Joint* joint = edge->joint;
        // The edge is part of the joint, so the next one has to be read before the joint is
        // destroyed.
        edge = edge->next;
        if (CPhysicsJoint* wrapper = CPhysicsJointFactory::FindJoint(joint))
            CPhysicsJointFactory::DestroyJoint(m_pWorld, wrapper->m_id);
    }
    m_pWorld->DestroyBody(this);
    m_pBody = nullptr;
}

void CPhysicsObject::SetPosition(float x, float y)
{
    m_pBody->SetTransform(b2Vec2(x, y), m_pBody->GetAngle());
    // SetTransform does not wake a sleeping body; without this call it could hang where it was
    // put, ignoring gravity.
    m_pBody->SetAwake(true);
}

void CPhysicsObject::SetRotation(float degrees)
{
    m_pBody->SetTransform(m_pBody->GetPosition(), degrees * kPhysicsPi / 180.0f);
    m_pBody->SetAwake(true);
}

void CPhysicsObject::SetLinearVelocity(float x, float y)
{
    const b2Vec2 velocity(x, y);
    // Box2D ignores a velocity set on a static body, so the type has to change first. A zero
    // velocity leaves a static body static.
    if ((x != 0.0f || y != 0.0f) && m_pBody->GetType() == b2_staticBody) m_pBody->SetType(b2_kinematicBody);
    m_pBody->SetLinearVelocity(velocity);
    m_pBody->SetAwake(true);
}

void CPhysicsObject::SetAngularVelocity(float degreesPerSecond)
{
    if (m_pBody->GetType() != b2_staticBody) m_pBody->SetAngularVelocity(degreesPerSecond * kPhysicsPi / 180.0f);
    m_pBody->SetAwake(true);
}

// Box2D adds forces up until a world step uses them, so a steady push needs a call for each step.
// A point away from the centre of mass adds spin as well.
void CPhysicsObject::ApplyForce(float px, float py, float fx, float fy)
{
    if (m_pBody->GetType() == b2_dynamicBody) m_pBody->ApplyForce(b2Vec2(fx, fy), b2Vec2(px, py), true);
}

// An impulse changes the velocity at once, whatever the step length: 6 through the centre of a
// body of mass 2 adds 3 metres per second.
void CPhysicsObject::ApplyImpulse(float px, float py, float ix, float iy)
{
    if (m_pBody->GetType() == b2_dynamicBody) m_pBody->ApplyLinearImpulse(b2Vec2(ix, iy), b2Vec2(px, py), true);
}

void CPhysicsObject::ApplyLocalForce(float lx, float ly, float fx, float fy)
{
    if (m_pBody->GetType() != b2_dynamicBody) return;
    // GetWorldVector only rotates, while GetWorldPoint also adds the body's position: for a body
    // at (5, 0) turned 90 degrees, the vector (1, 0) becomes (0, 1) and the point (1, 0) becomes
    // (5, 1).
    m_pBody->ApplyForce(m_pBody->GetWorldVector(b2Vec2(fx, fy)), m_pBody->GetWorldPoint(b2Vec2(lx, ly)), true);
}

void CPhysicsObject::ApplyLocalImpulse(float lx, float ly, float ix, float iy)
{
    if (m_pBody->GetType() != b2_dynamicBody) return;
    m_pBody->ApplyLinearImpulse(m_pBody->GetWorldVector(b2Vec2(ix, iy)), m_pBody->GetWorldPoint(b2Vec2(lx, ly)),
                                true);
}

void CPhysicsObject::ApplyTorque(float torque)
{
    if (m_pBody->GetType() == b2_dynamicBody) m_pBody->ApplyTorque(torque, true);
}

void CPhysicsObject::ApplyAngularImpulse(float impulse)
{
    if (m_pBody->GetType() == b2_dynamicBody) m_pBody->ApplyAngularImpulse(impulse, true);
}

bool CPhysicsObject::SetMass(float mass, float centreX, float centreY, float inertia)
{
    // The library stops the program when the inertia about the centre of
    // mass would not be positive; such a mass is refused.
    const float effectiveMass = mass > 0.0f ? mass : 1.0f;
    // Box2D moves the inertia to the centre of mass by subtracting mass times distance squared:
    // mass 2 at (3, 0) takes off 18, so an inertia of 18 is refused and 19 leaves 1. The negated
    // comparison also refuses a NaN centre.
    if (inertia > 0.0f && !m_pBody->IsFixedRotation() &&
        !(inertia - effectiveMass * (centreX * centreX + centreY * centreY) > 0.0f))
        return false;
    b2MassData data;
    data.mass = mass;
    data.center = b2Vec2(centreX, centreY);
    data.I = inertia;
    m_pBody->SetMassData(&data);
    return true;
}

int CPhysicsObject::AddFixtures(const std::vector<b2Fixture*>& fixtures)
{
    const int index = m_nextFixtureIndex++;
    std::vector<b2Fixture*> ours;
    for (b2Fixture* fixture : fixtures) {
        if (IsOurFixture(fixture)) ours.push_back(fixture);
    }
    // The index is used up even when no fixture qualifies, but an empty list is not filed; the
    // getters rely on that when they call front().
    if (!ours.empty()) m_fixtures[index] = std::move(ours);
    return index;
}

const std::vector<b2Fixture*>* CPhysicsObject::Fixtures(int index) const
{
    auto found = m_fixtures.find(index);
    return found == m_fixtures.end() ? nullptr : &found->second;
}

int CPhysicsObject::RemoveFixture(int index)
{
    auto found = m_fixtures.find(index);
    if (found == m_fixtures.end()) return 0;
    const std::vector<b2Fixture*> fixtures = std::move(found->second);
    m_fixtures.erase(found);
    for (b2Fixture* fixture : fixtures) {
        if (m_pWorld) {
            // Pending contacts must let go of the fixture while its pointer is still good.
            m_pWorld->InvalidateFixture(fixture);
            m_pWorld->DestroyLibraryFixture(fixture);
        } else {
            m_pBody->DestroyFixture(fixture);
        }
    }
    return 1;
}

float CPhysicsObject::GetFriction(int index) const
{
    const auto* fixtures = Fixtures(index);
    return fixtures ? fixtures->front()->GetFriction() : 0.0f;
}

float CPhysicsObject::GetDensity(int index) const
{
    const auto* fixtures = Fixtures(index);
    return fixtures ? fixtures->front()->GetDensity() : 0.0f;
}

float CPhysicsObject::GetRestitution(int index) const
{
    const auto* fixtures = Fixtures(index);
    return fixtures ? fixtures->front()->GetRestitution() : 0.0f;
}

void CPhysicsObject::SetFriction(int index, float value)
{
    if (const auto* fixtures = Fixtures(index))
        for (b2Fixture* fixture : *fixtures) fixture->SetFriction(value);
}

void CPhysicsObject::SetDensity(int index, float value)
{
    const auto* fixtures = Fixtures(index);
    if (!fixtures) return;
    // The library stops the program on a negative density.
    if (!(value >= 0.0f) || !std::isfinite(value)) value = 0.0f;
    for (b2Fixture* fixture : *fixtures) fixture->SetDensity(value);
    // Box2D does not recompute the mass on a density change by itself. This call does, and it
    // replaces whatever SetMass put in before.
    m_pBody->ResetMassData();
}

void CPhysicsObject::SetRestitution(int index, float value)
{
    if (const auto* fixtures = Fixtures(index))
        for (b2Fixture* fixture : *fixtures) fixture->SetRestitution(value);
}

bool CPhysicsObject::Raycast(double x1, double y1, double x2, double y2, double maxFraction, double* normalX,
                             double* normalY, double* fraction) const
{
    const CPhysicsWorld* world = g_RunningRoom ? g_RunningRoom->m_pPhysicsWorld : nullptr;
    // The running room's world decides the scale, then the body's own world, then 1.
    const float scale = world ? world->m_pixelToMetres : (m_pWorld ? m_pWorld->m_pixelToMetres : 1.0f);
    b2RayCastInput input;
    input.p1 = b2Vec2(float(x1) * scale, float(y1) * scale);
    input.p2 = b2Vec2(float(x2) * scale, float(y2) * scale);
    input.maxFraction = float(maxFraction);
    bool hit = false;
    b2RayCastOutput best{};
    for (const b2Fixture* fixture = m_pBody->GetFixtureList(); fixture; fixture = fixture->GetNext()) {
        const b2Shape* shape = fixture->GetShape();
        for (int32 child = 0; child < shape->GetChildCount(); ++child) {
            b2RayCastOutput output;
            if (!shape->RayCast(&output, input, m_pBody->GetTransform(), child)) continue;
            // Fractions run along the ray, so the smallest is the nearest: a hit 25 pixels into a
            // 100 pixel ray gives 0.25.
            if (!hit || output.fraction < best.fraction) {
                best = output;
                hit = true;
            }
        }
    }
    if (!hit) return false;
    *normalX = best.normal.x;
    *normalY = best.normal.y;
    *fraction = best.fraction;
    return true;
}

CInstance* PhysicsBodyInstance(const b2Body* body)
{
    // The library's user-data accessor is not const; reading it changes nothing.
    return body ? reinterpret_cast<CInstance*>(const_cast<b2Body*>(body)->GetUserData().pointer) : nullptr;
}

void PhysicsBodySetInstance(b2Body* body, CInstance* instance)
{
    body->GetUserData().pointer = reinterpret_cast<uintptr_t>(instance);
}
