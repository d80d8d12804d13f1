// An instance's physics body: the rigid body in its room's world (the body's
// user data points back at the instance) and the body's position before the
// last world step, in metres. Setters take metres and degrees, as the
// built-in variables hand them over after scaling.
#pragma once

#include <box2d/box2d.h>

class CInstance;

class CPhysicsObject {
public:
    explicit CPhysicsObject(b2Body* body) : m_pBody(body) {}

    // Moves the body, keeping its angle, and wakes it.
    void SetPosition(float x, float y);
    // Turns the body to that angle at its position and wakes it.
    void SetRotation(float degrees);
    // A static body given a velocity becomes kinematic, as a static body
    // cannot move; the body is woken in every case.
    void SetLinearVelocity(float x, float y);
    // A static body keeps 0; the body is woken in every case.
    void SetAngularVelocity(float degreesPerSecond);
    bool IsOurFixture(const b2Fixture* fixture) const { return fixture && fixture->GetBody() == m_pBody; }

    b2Body* m_pBody;
    b2Vec2 m_previousPosition{0.0f, 0.0f};
};

// The instance a body belongs to, or null.
CInstance* PhysicsBodyInstance(const b2Body* body);
void PhysicsBodySetInstance(b2Body* body, CInstance* instance);

// Angles: script code speaks degrees, the body radians, through this value of pi.
constexpr float kPhysicsPi = 3.1415927f;
