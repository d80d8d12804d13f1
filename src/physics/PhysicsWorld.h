// A room's physics world: the rigid-body world, its scale in metres per
// pixel and its update speed, and the contact whose collision events are
// being run, which event code asks about through the phy_collision_ and
// phy_col_normal_ built-ins.
#pragma once

#include <cstdint>

#include <box2d/box2d.h>

class CInstance;

// What one fixture pair reported during a step: up to eight manifolds, each
// with its world normal (from fixture A to fixture B) and points in metres.
struct PhysicsContactRecord {
    static constexpr int kMaxManifolds = 8;
    struct WorldManifold {
        b2Vec2 normal;
        b2Vec2 points[b2_maxManifoldPoints];
    };
    int32_t m_manifoldCount = 0;
    b2Fixture* m_pFixtureA = nullptr;
    b2Fixture* m_pFixtureB = nullptr;
    b2Manifold m_manifolds[kMaxManifolds];
    WorldManifold m_world[kMaxManifolds];
};

class CPhysicsWorld {
public:
    CPhysicsWorld(float pixelToMetres, int updateSpeed);

    // The contact being dispatched, asked about by one of its instances: the
    // point count is 0 and the points and normals are missing (false, x and
    // y untouched) when there is none or the instance takes no part in it.
    int GetCurrentContactPointCount(const CInstance* instance) const;
    // Point n in pixels.
    bool GetCurrentContactPosition(const CInstance* instance, int n, float& x, float& y) const;
    // The normal of the manifold that holds point n, pointing away from the
    // asking instance.
    bool GetCurrentContactNormal(const CInstance* instance, int n, float& x, float& y) const;

    b2World m_world;
    float m_pixelToMetres;
    int m_updateSpeed;
    const PhysicsContactRecord* m_pCurrentContact = nullptr;

private:
    // The manifold of the current contact that holds point n and the point's
    // number in it, or -1 past the end or when the instance is not part of it.
    int FindManifold(const CInstance* instance, int n, int* point) const;
};
