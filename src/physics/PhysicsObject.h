// An instance's physics body: the rigid body in its room's world (the body's
// user data points back at the instance), the instance's offset from the
// body's origin, the body's position before the last world step (metres),
// its collision category and its fixtures by index. Setters take metres and
// degrees, as the built-in variables hand them over after scaling.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include <box2d/box2d.h>

class CInstance;
class CPhysicsWorld;

class CPhysicsObject {
public:
    // A body that its world owns and destroys when this object goes.
    CPhysicsObject(CPhysicsWorld* world, b2Body* body);
    // A body that somebody else destroys (tests that build bodies directly).
    explicit CPhysicsObject(b2Body* body) : m_pBody(body) {}
    // Destroys the body's joints and then the body in its world; while the
    // world is stepping or running collision events that waits until it ends.
    ~CPhysicsObject();
    CPhysicsObject(const CPhysicsObject&) = delete;
    CPhysicsObject& operator=(const CPhysicsObject&) = delete;

    // Moves the body, keeping its angle, and wakes it.
    void SetPosition(float x, float y);
    // Turns the body to that angle at its position and wakes it.
    void SetRotation(float degrees);
    // A static body given a velocity becomes kinematic, as a static body
    // cannot move; the body is woken in every case.
    void SetLinearVelocity(float x, float y);
    // A static body keeps 0; the body is woken in every case.
    void SetAngularVelocity(float degreesPerSecond);

    // World point and vector (metres); the local forms take both in the
    // body's frame. They act on dynamic bodies only, and wake them.
    void ApplyForce(float px, float py, float fx, float fy);
    void ApplyImpulse(float px, float py, float ix, float iy);
    void ApplyLocalForce(float lx, float ly, float fx, float fy);
    void ApplyLocalImpulse(float lx, float ly, float ix, float iy);
    void ApplyTorque(float torque);
    void ApplyAngularImpulse(float impulse);
    // Mass, centre of mass (metres, body frame) and rotational inertia about
    // the body's origin; false (nothing changed) when the inertia about the
    // centre of mass would not be positive.
    bool SetMass(float mass, float centreX, float centreY, float inertia);

    // Files the library fixtures of one binding under the next index (only
    // those of this body) and answers the index; indices are never reused.
    int AddFixtures(const std::vector<b2Fixture*>& fixtures);
    int GetFixtureIndex(b2Fixture* fixture) { return AddFixtures({fixture}); }
    bool IsOurFixture(const b2Fixture* fixture) const { return fixture && fixture->GetBody() == m_pBody; }
    // 1 when the index was filed: its fixtures leave the pending contacts
    // and the body; 0 otherwise.
    int RemoveFixture(int index);
    // 0 for an index that is not filed; setters ignore such indices.
    float GetFriction(int index) const;
    float GetDensity(int index) const;
    float GetRestitution(int index) const;
    void SetFriction(int index, float value);
    void SetDensity(int index, float value);
    void SetRestitution(int index, float value);

    // A ray in pixels (the world's scale turns it into metres) against every
    // fixture of the body; the nearest hit's normal and fraction.
    bool Raycast(double x1, double y1, double x2, double y2, double maxFraction, double* normalX, double* normalY,
                 double* fraction) const;

    CPhysicsWorld* m_pWorld = nullptr;
    b2Body* m_pBody;
    float m_offsetX = 0.0f;
    float m_offsetY = 0.0f;
    b2Vec2 m_previousPosition{0.0f, 0.0f};
    int32_t m_collisionCategory = -1;
    int32_t m_nextFixtureIndex = 0;
    std::map<int, std::vector<b2Fixture*>> m_fixtures;

private:
    const std::vector<b2Fixture*>* Fixtures(int index) const;
};

// The instance a body belongs to, or null.
CInstance* PhysicsBodyInstance(const b2Body* body);
void PhysicsBodySetInstance(b2Body* body, CInstance* instance);

// Angles: script code speaks degrees, the body radians, through this value of pi.
constexpr float kPhysicsPi = 3.1415927f;
