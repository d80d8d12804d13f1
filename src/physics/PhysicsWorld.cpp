/*
 * Runs a Box2D world for the instances of a room. Update moves path followers, steps the library
 * in fixed slices, copies body positions and angles back to the instances, and then plays the
 * queued contacts as collision events. While one contact's events run, m_pCurrentContact points to
 * its record, and the contact queries answer from that alone. Bodies, fixtures and joints
 * destroyed while the world is busy wait in lists that DestroyDeferred empties after the events.
 */
#include "physics/PhysicsWorld.h"

#include <cmath>

#include "core/Error.h"
#include "core/RunGlobals.h"
#include "object/CollisionHooks.h"
#include "object/EventDispatch.h"
#include "object/Instance.h"
#include "physics/PhysicsJoint.h"
#include "physics/PhysicsObject.h"
#include "room/Room.h"

namespace {

bool g_physicsDebugMode = false;

const CInstance* ContactFixtureInstance(const b2Fixture* fixture)
{
    // Null for a missing fixture; the callers have already refused a null instance, so such a side
    // matches nobody.
    return fixture ? PhysicsBodyInstance(fixture->GetBody()) : nullptr;
}

// Deletes an instance's body record of a world whose library world frees
// the body itself.
void ForgetBodyOf(CInstance* instance, const CPhysicsWorld* world)
{
    CPhysicsObject* object = instance->m_pPhysicsObject;
    // A record that belongs to another world is left alone.
    if (!object || object->m_pWorld != world) return;
    instance->m_pPhysicsObject = nullptr;
    // Both links are cut before the delete, so code it runs finds no world to call back.
    object->m_pWorld = nullptr;
    delete object;
}

constexpr int kPhysicsCollisionEvent = 4;
constexpr int kPhysicsOtherEvent = 7;
constexpr int kPhysicsEndOfPathEvent = 8;

} // namespace

// Fixtures and joints that the library destroys with their body: their
// collision bits are freed and their wrappers forgotten.
class CPhysicsWorld::FixtureCleanup final : public b2DestructionListener {
public:
    explicit FixtureCleanup(CPhysicsWorld* world) : m_pWorld(world) {}
    // The library calls these only for what goes along with a destroyed body. A fixture destroyed
    // directly brings no call, which is why DestroyLibraryFixture does the same work itself.
    void SayGoodbye(b2Joint* joint) override { CPhysicsJointFactory::ForgetJoint(joint); }
    void SayGoodbye(b2Fixture* fixture) override
    {
        m_pWorld->InvalidateFixture(fixture);
        m_pWorld->ReleaseFixtureBits(fixture);
    }

private:
    CPhysicsWorld* m_pWorld;
};

CPhysicsWorld::CPhysicsWorld(float pixelToMetres, int updateSpeed)
    : m_world(b2Vec2(0.0f, 10.0f)), m_pixelToMetres(pixelToMetres), m_updateSpeed(updateSpeed)
{
    Init();
}

// Takes over the settings only: gravity, scale, update speed and iterations. Bodies, joints and
// particles are not copied, and Init starts the new world unpaused with default collision
// categories.
CPhysicsWorld::CPhysicsWorld(const CPhysicsWorld* other)
    : m_world(other->m_world.GetGravity()), m_pixelToMetres(other->m_pixelToMetres),
      m_updateSpeed(other->m_updateSpeed), m_iterations(other->m_iterations)
{
    Init();
}

void CPhysicsWorld::Init()
{
    m_paused = false;
    m_pCurrentContact = nullptr;
    m_pListener = std::make_unique<PhysicsContactListener>(this);
    m_pFilter = std::make_unique<PhysicsContactFilter>();
    m_pCleanup = std::make_unique<FixtureCleanup>(this);
    // The library keeps bare pointers to these three, so the members that own them must stay alive
    // as long as it may call them.
    m_world.SetContactListener(m_pListener.get());
    m_world.SetContactFilter(m_pFilter.get());
    m_world.SetDestructionListener(m_pCleanup.get());
    for (PhysicsCategory& category : m_categories) category = PhysicsCategory();
}

CPhysicsWorld::~CPhysicsWorld()
{
    m_particleGroups.clear();
    m_pParticles.reset();
    // From here on no contact callback reaches a world half taken down. The waiting lists are
    // dropped rather than worked off, because the library world frees their contents with itself.
    m_world.SetContactListener(nullptr);
    m_dispatching = false;
    m_deadBodies.clear();
    m_deadFixtures.clear();
    m_deadJoints.clear();
    // The running room's instances keep no pointer into a world that is gone
    // (other rooms' instances lost their bodies when they left the room).
    if (g_RunningRoom && g_RunningRoom->m_pPhysicsWorld == this) {
        for (CInstance* instance = g_RunningRoom->m_active.m_pFirst; instance; instance = instance->m_pNext)
            ForgetBodyOf(instance, this);
        for (CInstance* instance = g_RunningRoom->m_deactive.m_pFirst; instance; instance = instance->m_pNext)
            ForgetBodyOf(instance, this);
    }
    // The library world's destructor says no goodbyes, so joint wrappers and fixture bits are let
    // go by hand while the lists can still be walked.
    for (b2Joint* joint = m_world.GetJointList(); joint; joint = joint->GetNext())
        CPhysicsJointFactory::ForgetJoint(joint);
    ReleaseAllFixtureBits();
    m_world.SetDestructionListener(nullptr);
}

void CPhysicsWorld::SetGravity(float x, float y)
{
    m_world.SetGravity(b2Vec2(x, y));
    // A sleeping body is not simulated and would hang in place under a new gravity, so dynamic
    // ones are woken. Zero gravity pulls at nothing and wakes nobody.
    if (x == 0.0f && y == 0.0f) return;
    for (b2Body* body = m_world.GetBodyList(); body; body = body->GetNext()) {
        if (body->GetType() == b2_dynamicBody && !body->IsAwake()) body->SetAwake(true);
    }
}

void CPhysicsWorld::SetDebugMode(bool on) { g_physicsDebugMode = on; }
bool CPhysicsWorld::DebugMode() { return g_physicsDebugMode; }

// ---- The frame.

void CPhysicsWorld::Step(float dt)
{
    // One count serves for both the velocity and the position iterations.
    m_world.Step(dt, m_iterations, m_iterations);
    if (m_pParticles) m_pParticles->Step(*this, dt);
}

void CPhysicsWorld::Update(int fps, bool paths)
{
    // Keeps the division by fps below valid. Paths go on while the world is paused; stepping,
    // copy-back and events do not.
    if (fps < 1) return;
    if (paths) UpdatePaths();
    if (m_paused) return;

    for (b2Body* body = m_world.GetBodyList(); body;) {
        // Read ahead, since deleting the record may take the body out of the list.
        b2Body* next = body->GetNext();
        CInstance* instance = PhysicsBodyInstance(body);
        CPhysicsObject* object = instance ? instance->m_pPhysicsObject : nullptr;
        if (object && object->m_pBody == body) {
            if (instance->IsDead()) {
                instance->m_pPhysicsObject = nullptr;
                delete object;
            } else {
                // Where the body was before all of this frame's slices, not before the last one.
                object->m_previousPosition = body->GetPosition();
            }
        }
        body = next;
    }

    bool stepped = false;
    if (m_updateSpeed > 0) {
        // The number of slices this frame, whose times add up to 1 / fps. Speed 60 at 30 fps gives
        // two slices of 1/60 s; at 50 fps it gives 1.2, so one of 1/60 s and one of 0.2/60 s.
        float n = float(m_updateSpeed) / float(fps);
        const float step = 1.0f / float(m_updateSpeed);
        while (n > 0.0f) {
            Step(step * std::min(n, 1.0f));
            stepped = true;
            n -= 1.0f;
        }
    }
    // Each library step clears the forces itself (its automatic clearing is
    // never turned off); forces applied in a frame without a step go too.
    if (!stepped) m_world.ClearForces();
    // Before the events, so that their code sees the instances where the step left them.
    CopyBodiesToInstances();
    DispatchContactEvents();
}

void CPhysicsWorld::CopyBodiesToInstances()
{
    const float inverse = 1.0f / m_pixelToMetres;
    for (b2Body* body = m_world.GetBodyList(); body; body = body->GetNext()) {
        CInstance* instance = PhysicsBodyInstance(body);
        CPhysicsObject* object = instance ? instance->m_pPhysicsObject : nullptr;
        // Only the body an instance currently owns may move it.
        if (!object || object->m_pBody != body) continue;
        const float a = body->GetAngle();
        float ox = object->m_offsetX, oy = object->m_offsetY;
        if (ox != 0.0f || oy != 0.0f) {
            const float c = std::cos(a), s = std::sin(a);
            // Kept apart because the next line still needs the old ox. An offset of (4, 0) at a
            // quarter turn becomes (0, 4).
            const float rx = ox * c - oy * s;
            oy = ox * s + oy * c;
            ox = rx;
        }
        const b2Vec2 p = body->GetPosition();
        instance->x = p.x * inverse + ox;
        instance->y = p.y * inverse + oy;
        // Radians to degrees with the sign turned: a body angle of pi/2 becomes an image angle of
        // -90.
        instance->SetImageAngle(a * -180.0f / kPhysicsPi);
        instance->m_InstanceFlags |= INSTANCE_BBOX_DIRTY;
        CollisionMarkDirty(instance);
    }
}

void CPhysicsWorld::UpdatePaths()
{
    if (!g_RunningRoom) return;
    for (CInstance* instance = g_RunningRoom->m_active.m_pFirst; instance;) {
        CInstance* next = instance->m_pNext;
        if (instance->m_pPathAndTimeline && instance->m_pPathAndTimeline->m_pathIndex >= 0) {
            if (instance->Adapt_Path()) Perform_Event(instance, instance, kPhysicsOtherEvent, kPhysicsEndOfPathEvent);
            // Looked up after the event, whose code may have changed or removed the body. Dynamic
            // bodies are left to the solver; the others are set to where the path put the
            // instance.
            CPhysicsObject* object = instance->m_pPhysicsObject;
            if (object && object->m_pBody && object->m_pBody->GetType() != b2_dynamicBody)
                object->SetPosition(instance->x * m_pixelToMetres, instance->y * m_pixelToMetres);
        }
        instance = next;
    }
}

// ---- Contacts and collision events.

void CPhysicsWorld::DispatchContactEvents()
{
    // Events may destroy bodies, fixtures or joints that this loop still has to read, so
    // destruction waits until the flag is down again.
    m_dispatching = true;
    while (const PhysicsContactRecord* record = m_contacts.Pop()) {
        b2Fixture* a = record->m_pFixtureA;
        b2Fixture* b = record->m_pFixtureB;
        // A fixture invalidated since the contact was queued leaves nothing to report.
        if (!a || !b) continue;
        CInstance* instanceA = PhysicsBodyInstance(a->GetBody());
        CInstance* instanceB = PhysicsBodyInstance(b->GetBody());
        if (!instanceA || !instanceB) continue;
        if ((instanceA->m_InstanceFlags | instanceB->m_InstanceFlags) & (INSTANCE_DEAD | INSTANCE_PROVISIONALLY_DEAD))
            continue;
        m_pCurrentContact = record;
        // Each side gets its own event with the other as partner, both under the same current
        // contact, so the queries below work in either.
        Perform_Event(instanceA, instanceB, kPhysicsCollisionEvent, instanceB->m_ObjectIndex);
        Perform_Event(instanceB, instanceA, kPhysicsCollisionEvent, instanceA->m_ObjectIndex);
        m_pCurrentContact = nullptr;
    }
    m_dispatching = false;
    DestroyDeferred();
}

int CPhysicsWorld::GetCurrentContactPointCount(const CInstance* instance) const
{
    const PhysicsContactRecord* contact = m_pCurrentContact;
    if (!contact || !instance) return 0;
    if (ContactFixtureInstance(contact->m_pFixtureA) != instance && ContactFixtureInstance(contact->m_pFixtureB) != instance)
        return 0;
    int count = 0;
    // Points are counted across all manifolds of the contact, matching the numbering FindManifold
    // uses.
    for (int i = 0; i < contact->m_manifoldCount; ++i) count += contact->m_manifolds[i].pointCount;
    return count;
}

int CPhysicsWorld::FindManifold(const CInstance* instance, int n, int* point) const
{
    const PhysicsContactRecord* contact = m_pCurrentContact;
    if (!contact || !instance || n < 0) return -1;
    if (ContactFixtureInstance(contact->m_pFixtureA) != instance && ContactFixtureInstance(contact->m_pFixtureB) != instance)
        return -1;
    int before = 0;
    for (int i = 0; i < contact->m_manifoldCount; ++i) {
        const int count = contact->m_manifolds[i].pointCount;
        // Point n is counted through the manifolds in order: with 2 points in the first and 1 in
        // the second, n = 2 is point 0 of manifold 1. Past the last point the result is -1 and
        // *point stays unset.
        if (n < before + count) {
            *point = n - before;
            return i;
        }
        before += count;
    }
    return -1;
}

bool CPhysicsWorld::GetCurrentContactPosition(const CInstance* instance, int n, float& x, float& y) const
{
    int point = 0;
    const int manifold = FindManifold(instance, n, &point);
    if (manifold < 0) return false;
    // Same manifold index as in m_manifolds, but in world metres, which the lines below turn into
    // pixels. On failure x and y are left untouched.
    const b2Vec2 p = m_pCurrentContact->m_world[manifold].points[point];
    x = p.x * (1.0f / m_pixelToMetres);
    y = p.y * (1.0f / m_pixelToMetres);
    return true;
}

bool CPhysicsWorld::GetCurrentContactNormal(const CInstance* instance, int n, float& x, float& y) const
{
    int point = 0;
    const int manifold = FindManifold(instance, n, &point);
    if (manifold < 0) return false;
    // A manifold has one normal for all its points, so two values of n can give the same answer.
    b2Vec2 normal = m_pCurrentContact->m_world[manifold].normal;
    // The stored normal points from A to B; B's instance sees it reversed.
    const CPhysicsObject* own = instance->m_pPhysicsObject;
    if (own && own->IsOurFixture(m_pCurrentContact->m_pFixtureB)) normal = -normal;
    x = normal.x;
    y = normal.y;
    return true;
}

// ---- Destruction, deferred while the library or the events are busy.

void CPhysicsWorld::DestroyBody(CPhysicsObject* object)
{
    if (!object || !object->m_pBody) return;
    // The record keeps its m_pBody, so the caller must drop it or not use it again.
    DestroyLibraryBody(object->m_pBody);
}

void CPhysicsWorld::DestroyLibraryBody(b2Body* body)
{
    if (Busy()) {
        // Its instance is gone: no copy-back and no more events for it.
        PhysicsBodySetInstance(body, nullptr);
        // The body stays in the library world until DestroyDeferred, since the library must not
        // lose one in the middle of a step.
        m_deadBodies.push_back(body);
        return;
    }
    m_world.DestroyBody(body);
}

void CPhysicsWorld::DestroyLibraryFixture(b2Fixture* fixture)
{
    // Done even when the fixture has to wait, so that no queued contact leads to it any more. Its
    // bits stay until it really goes.
    InvalidateFixture(fixture);
    if (Busy()) {
        m_deadFixtures.push_back(fixture);
        return;
    }
    ReleaseFixtureBits(fixture);
    fixture->GetBody()->DestroyFixture(fixture);
}

void CPhysicsWorld::DestroyLibraryJoint(b2Joint* joint)
{
    if (Busy()) {
        m_deadJoints.push_back(joint);
        return;
    }
    m_world.DestroyJoint(joint);
}

void CPhysicsWorld::DestroyDeferred()
{
    // Joints and fixtures before the bodies that would take them along.
    std::vector<b2Joint*> joints;
    // Swapped into a local list, so that anything queued meanwhile cannot disturb the loop. Were a
    // body to go first, the library would free its joints and fixtures too, and these lists would
    // hold dead pointers.
    joints.swap(m_deadJoints);
    for (b2Joint* joint : joints) m_world.DestroyJoint(joint);
    std::vector<b2Fixture*> fixtures;
    fixtures.swap(m_deadFixtures);
    for (b2Fixture* fixture : fixtures) {
        ReleaseFixtureBits(fixture);
        fixture->GetBody()->DestroyFixture(fixture);
    }
    std::vector<b2Body*> bodies;
    bodies.swap(m_deadBodies);
    for (b2Body* body : bodies) m_world.DestroyBody(body);
}

void CPhysicsWorld::ReleaseFixtureBits(b2Fixture* fixture)
{
    auto* bits = reinterpret_cast<PhysicsFixtureBits*>(fixture->GetUserData().pointer);
    // Cleared before the delete, so a second release of the same fixture finds null and does
    // nothing.
    fixture->GetUserData().pointer = 0;
    delete bits;
}

void CPhysicsWorld::ReleaseAllFixtureBits()
{
    for (b2Body* body = m_world.GetBodyList(); body; body = body->GetNext())
        for (b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext())
            ReleaseFixtureBits(fixture);
}

// A negative id is refused before the cast, which would turn -1 into 4294967295.
int CPhysicsWorld::DeleteJoint(int id) { return id < 0 ? 0 : CPhysicsJointFactory::DestroyJoint(this, uint32_t(id)); }
