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
#include "physics/PhysicsParticleSystem.h"

class CInstance;
class CPhysicsFixture;
class CPhysicsJoint;
class CPhysicsObject;
class CSprite;
class IBuffer;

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

    // Soft-body particles (PhysicsWorldParticles.cpp, PhysicsParticleDraw.cpp):
    // positions and sizes in pixels, speeds in pixels a second, angles in
    // degrees. Groups are known by their slot in the world's group table.
    PhysicsParticleSystem& Particles();
    int ParticleCount() const { return m_pParticles ? m_pParticles->Count() : 0; }
    int CreateParticle(uint32_t flags, float x, float y, float xSpeed, float ySpeed, uint32_t colour, float alpha,
                       int32_t category);
    void DeleteParticle(int index);
    void BeginParticleGroup(uint32_t flags, uint32_t groupFlags, float x, float y, float angle, float xSpeed,
                            float ySpeed, float angularSpeed, uint32_t colour, float alpha, float strength,
                            int32_t category);
    void ParticleGroupCircle(float radius);
    void ParticleGroupBox(float halfWidth, float halfHeight);
    void ParticleGroupPoly();
    void ParticleGroupAddPoint(float x, float y);
    int EndParticleGroup();
    void JoinParticleGroups(int a, int b);
    void DeleteParticleGroup(int index);
    void DeleteParticleCircleRegion(float x, float y, float radius);
    void DeleteParticleBoxRegion(float x, float y, float halfWidth, float halfHeight);
    void DeleteParticlePolyRegion(const float* points, int count);
    void SetParticleFlags(int index, uint32_t flags);
    void SetParticleCategoryFlags(int32_t category, uint32_t flags);
    void SetParticleGroupFlags(int index, uint32_t flags);
    uint32_t GetParticleGroupFlags(int index) const;
    void GetParticleData(IBuffer* buffer, uint32_t mask);
    void GetParticleDataParticle(int index, IBuffer* buffer, uint32_t mask);
    void GetParticleDataGroup(int group, IBuffer* buffer, uint32_t mask);
    // Particles [first, end) into the buffer; the buffer's position is left
    // where it was.
    void GetParticleData(IBuffer* buffer, uint32_t mask, int first, int end);
    int GetParticleGroupCount(int index) const;
    float GetParticleGroupMass(int index) const;
    float GetParticleGroupInertia(int index) const;
    float GetParticleGroupCentreX(int index) const;
    float GetParticleGroupCentreY(int index) const;
    float GetParticleGroupX(int index) const;
    float GetParticleGroupY(int index) const;
    float GetParticleGroupVelocityX(int index) const;
    float GetParticleGroupVelocityY(int index) const;
    float GetParticleGroupOmega(int index) const;
    float GetParticleGroupAngle(int index) const;
    void DrawParticles(uint32_t typeMask, int32_t category, CSprite* sprite, int subimage);
    void DrawParticlesExt(uint32_t typeMask, int32_t category, CSprite* sprite, int subimage, float xscale,
                          float yscale, float angle, uint32_t colour, float alpha);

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
    // The group being described: its settings carry over to the next one.
    struct PendingParticleGroup {
        PhysicsParticleGroupDef def;
        enum { kNone, kCircle, kBox, kPolygon } shape = kNone;
        float radius = 0, halfWidth = 0, halfHeight = 0;
        std::vector<b2Vec2> points;
    };
    const PhysicsParticleGroup* ParticleGroupAt(int index) const;

    std::unique_ptr<PhysicsParticleSystem> m_pParticles;
    PendingParticleGroup m_pendingGroup;
    std::vector<PhysicsParticleGroup*> m_particleGroups;
    bool m_dispatching = false;
    std::vector<b2Body*> m_deadBodies;
    std::vector<b2Fixture*> m_deadFixtures;
    std::vector<b2Joint*> m_deadJoints;

    friend class CPhysicsObject;
};
