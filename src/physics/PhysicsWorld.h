// A room's physics world: the rigid-body world, its scale in metres per
// pixel, its update speed and iterations, the pause switch, the 32 collision
// categories, the contacts gathered during a step and the one whose
// collision events are being run (which event code asks about through the
// phy_collision_ and phy_col_normal_ built-ins).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <box2d/box2d.h>

#include "physics/PhysicsContacts.h"

class CInstance;
class CPhysicsFixture;
class CPhysicsJoint;
class CPhysicsObject;
class PhysicsParticleSolver;

// One of the 32 collision categories: the object that owns it (-1: free),
// its bit and the categories it collides with.
struct PhysicsCategory {
    int32_t m_object = -1;
    uint64_t m_categoryBits = 0;
    uint64_t m_maskBits = 0;
};

class CPhysicsWorld {
public:
    static constexpr int kCategoryCount = 32;

    CPhysicsWorld(float pixelToMetres, int updateSpeed);
    // A fresh world with the other's scale, update speed, iterations and
    // current gravity, and nothing else.
    explicit CPhysicsWorld(const CPhysicsWorld* other);
    ~CPhysicsWorld();
    CPhysicsWorld(const CPhysicsWorld&) = delete;
    CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;

    // One frame: paths, the sub-steps that advance the world by 1/fps
    // seconds, the copy of the bodies to their instances and the collision
    // events of the step. Nothing below 1 frame a second.
    void Update(int fps, bool paths);
    // Path following of the running room's instances with bodies.
    void UpdatePaths();
    // Metres per second squared, y down; a non-zero gravity wakes sleepers.
    void SetGravity(float x, float y);
    // Whether failed library checks are raised as script errors.
    static void SetDebugMode(bool on);
    static bool DebugMode();

    // Bodies. The index of the new fixture on the instance's body, or -1.
    int CreateBody(CPhysicsFixture* fixture, CInstance* instance, float xOffset, float yOffset, bool offsetIsInstance);
    void DestroyBody(CPhysicsObject* object);
    bool TestOverlap(CInstance* a, CInstance* b, float x, float y, float angle) const;

    // Collision categories.
    int GetCollisionCategory(int object) const;
    int AssignCollisionCategory(int object);
    int BuildCollisionBits(int object);
    const PhysicsCategory& Category(int k) const { return m_categories[k]; }
    // Gives every fixture of every instance body the bits of its category.
    void RefreshFilters();

    // Contacts and collision events.
    void RegisterContactResult(b2Contact* contact) { m_contacts.Push(contact); }
    void InvalidateFixture(b2Fixture* fixture) { m_contacts.Invalidate(fixture); }
    void DispatchContactEvents();
    // The contact being dispatched, asked about by one of its instances: the
    // point count is 0 and the points and normals are missing (false, x and
    // y untouched) when there is none or the instance takes no part in it.
    int GetCurrentContactPointCount(const CInstance* instance) const;
    // Point n in pixels.
    bool GetCurrentContactPosition(const CInstance* instance, int n, float& x, float& y) const;
    // The normal of the manifold that holds point n, pointing away from the
    // asking instance.
    bool GetCurrentContactNormal(const CInstance* instance, int n, float& x, float& y) const;

    // Joints (anchors in pixels, angles of limits in radians unless named
    // degrees; the other values in the library's units). Each wakes both
    // bodies and answers the new joint's id, -1 when none is made.
    int CreateDistanceJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx, float by,
                            bool collide);
    int CreateRopeJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx, float by,
                        float maxLength, bool collide);
    int CreateRevoluteJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float lowerAngle,
                            float upperAngle, bool enableLimit, float maxMotorTorque, float motorSpeed,
                            bool enableMotor, bool collide);
    int CreatePrismaticJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX, float axisY,
                             float lowerTranslation, float upperTranslation, bool enableLimit,
                             float maxMotorForce, float motorSpeed, bool enableMotor, bool collide);
    int CreatePulleyJoint(CPhysicsObject* a, CPhysicsObject* b, float groundAx, float groundAy, float groundBx,
                          float groundBy, float localAx, float localAy, float localBx, float localBy, float ratio,
                          bool collide);
    int CreateWheelJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX, float axisY,
                         bool enableMotor, float maxMotorTorque, float motorSpeed, float frequency,
                         float dampingRatio, bool collide);
    int CreateWeldJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float referenceDegrees,
                        float frequency, float dampingRatio, bool collide);
    int CreateFrictionJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float maxForce,
                            float maxTorque, bool collide);
    int CreateGearJoint(CPhysicsObject* a, CPhysicsObject* b, CPhysicsJoint* first, CPhysicsJoint* second,
                        float ratio);
    // 1 when the id named a joint.
    int DeleteJoint(int id);

    // While the library steps or collision events run, bodies, fixtures and
    // joints are not destroyed at once but when that ends.
    bool Busy() const { return m_world.IsLocked() || m_dispatching; }
    void DestroyLibraryBody(b2Body* body);
    void DestroyLibraryFixture(b2Fixture* fixture);
    void DestroyLibraryJoint(b2Joint* joint);

    // The soft-body particles stepped beside the world, when there are any.
    void SetParticleSolver(std::unique_ptr<PhysicsParticleSolver> solver);

    b2World m_world;
    float m_pixelToMetres;
    int m_updateSpeed;
    int m_iterations = 10;
    bool m_paused = false;
    const PhysicsContactRecord* m_pCurrentContact = nullptr;

private:
    class FixtureCleanup;

    // The manifold of the current contact that holds point n and the point's
    // number in it, or -1 past the end or when the instance is not part of it.
    int FindManifold(const CInstance* instance, int n, int* point) const;
    void Init();
    void Step(float dt);
    void CopyBodiesToInstances();
    void DestroyDeferred();
    int FinishJoint(CPhysicsObject* a, CPhysicsObject* b, const b2JointDef& def, int32_t kind, float frequency,
                    float dampingRatio);
    void ReleaseFixtureBits(b2Fixture* fixture);
    void ReleaseAllFixtureBits();

    PhysicsCategory m_categories[kCategoryCount];
    PhysicsContactStack m_contacts;
    std::unique_ptr<PhysicsContactListener> m_pListener;
    std::unique_ptr<PhysicsContactFilter> m_pFilter;
    std::unique_ptr<FixtureCleanup> m_pCleanup;
    std::unique_ptr<PhysicsParticleSolver> m_pParticles;
    bool m_dispatching = false;
    std::vector<b2Body*> m_deadBodies;
    std::vector<b2Fixture*> m_deadFixtures;
    std::vector<b2Joint*> m_deadJoints;

    friend class CPhysicsObject;
};
