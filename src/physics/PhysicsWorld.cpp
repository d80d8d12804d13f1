#include "physics/PhysicsWorld.h"

#include "object/Instance.h"
#include "physics/PhysicsObject.h"

namespace {

const CInstance* FixtureInstance(const b2Fixture* fixture)
{
    return fixture ? PhysicsBodyInstance(fixture->GetBody()) : nullptr;
}

} // namespace

CPhysicsWorld::CPhysicsWorld(float pixelToMetres, int updateSpeed)
    : m_world(b2Vec2(0.0f, 0.0f)), m_pixelToMetres(pixelToMetres), m_updateSpeed(updateSpeed)
{
}

int CPhysicsWorld::GetCurrentContactPointCount(const CInstance* instance) const
{
    const PhysicsContactRecord* contact = m_pCurrentContact;
    if (!contact || !instance) return 0;
    if (FixtureInstance(contact->m_pFixtureA) != instance && FixtureInstance(contact->m_pFixtureB) != instance)
        return 0;
    int count = 0;
    for (int i = 0; i < contact->m_manifoldCount; ++i) count += contact->m_manifolds[i].pointCount;
    return count;
}

int CPhysicsWorld::FindManifold(const CInstance* instance, int n, int* point) const
{
    const PhysicsContactRecord* contact = m_pCurrentContact;
    if (!contact || !instance || n < 0) return -1;
    if (FixtureInstance(contact->m_pFixtureA) != instance && FixtureInstance(contact->m_pFixtureB) != instance)
        return -1;
    int before = 0;
    for (int i = 0; i < contact->m_manifoldCount; ++i) {
        const int count = contact->m_manifolds[i].pointCount;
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
    b2Vec2 normal = m_pCurrentContact->m_world[manifold].normal;
    // The stored normal points from A to B; B's instance sees it reversed.
    const CPhysicsObject* own = instance->m_pPhysicsObject;
    if (own && own->IsOurFixture(m_pCurrentContact->m_pFixtureB)) normal = -normal;
    x = normal.x;
    y = normal.y;
    return true;
}
