// The soft-body particles of one world: each particle's position and
// velocity (metres), flags, colour, category and group, and the groups,
// each a contiguous run of the particle array. Stepped after the rigid
// bodies with the same time step: gravity, neighbour repulsion found
// through a spatial hash, rigid and elastic groups pulled back to their
// rest shape (everything else flows), and the world's fixtures pushing
// particles out.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <box2d/box2d.h>

#include "physics/PhysicsParticleShape.h"
#include "physics/PhysicsParticleSolver.h"

// The flag bits with a meaning here; others are kept and handed back.
constexpr uint32_t kParticleZombieFlag = 1u << 1;   // removed at the next step
constexpr uint32_t kParticleWallFlag = 1u << 2;     // never moves
constexpr uint32_t kParticleSpringFlag = 1u << 3;   // held to its group's shape
constexpr uint32_t kParticleElasticFlag = 1u << 4;  // held to its group's shape
constexpr uint32_t kParticleGroupRigidFlag = 1u << 1;

struct PhysicsParticleGroup;

struct PhysicsParticle {
    b2Vec2 position{0, 0};
    b2Vec2 velocity{0, 0};
    uint32_t flags = 0;
    uint8_t colour[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    int32_t category = 0;
    PhysicsParticleGroup* group = nullptr;
    b2Vec2 rest{0, 0};  // offset from the group's centre when it was made
};

struct PhysicsParticleGroup {
    int32_t first = 0, count = 0;
    uint32_t groupFlags = 0;
    float strength = 1;
    int32_t category = 0;
    b2Vec2 position{0, 0};  // the transform given when made, rigid groups follow their particles
    float angle = 0;
    b2Vec2 restCentre{0, 0};  // centre and angle when the rest shape was taken
    float restAngle = 0;
    b2Vec2 restPosition{0, 0};
    bool released = false;  // its slot let go; freed once its particles are gone
};

// What a new group is made of (metres, radians).
struct PhysicsParticleGroupDef {
    uint32_t flags = 0, groupFlags = 0;
    b2Vec2 position{0, 0};
    float angle = 0;
    b2Vec2 linearVelocity{0, 0};
    float angularVelocity = 0;
    uint8_t colour[4] = {0, 0, 0, 0};
    float strength = 1;
    int32_t category = 0;
};

class PhysicsParticleSystem final : public PhysicsParticleSolver {
public:
    void Step(CPhysicsWorld& world, float dt) override;
    // The fixture push alone (PhysicsParticleCollision.cpp).
    void Collide(const b2World& world, const std::vector<b2Vec2>& before);

    // The index of the new particle, -1 when the limit is reached.
    int Create(const PhysicsParticleGroupDef& def);
    // Marks a particle to go at the next step.
    void Destroy(int index);
    // Fills the shape with particles on a grid of 0.75 diameters; a shape
    // without area makes an empty group.
    PhysicsParticleGroup* CreateGroup(const PhysicsParticleGroupDef& def, const PhysicsParticleShape& shape);
    // Moves b's particles to the end of a's and frees b.
    void JoinGroups(PhysicsParticleGroup* a, PhysicsParticleGroup* b);
    // Marks the group's particles to go and lets the group be freed with them.
    void ReleaseGroup(PhysicsParticleGroup* group);
    void DestroyInShape(const PhysicsParticleShape& shape, b2Vec2 at);

    int Count() const { return int(m_particles.size()); }
    PhysicsParticle& At(int i) { return m_particles[size_t(i)]; }
    const PhysicsParticle& At(int i) const { return m_particles[size_t(i)]; }
    float ParticleMass() const;

    // Group statistics.
    float GroupMass(const PhysicsParticleGroup& g) const { return ParticleMass() * float(g.count); }
    b2Vec2 GroupCentre(const PhysicsParticleGroup& g) const;
    b2Vec2 GroupVelocity(const PhysicsParticleGroup& g) const;
    float GroupInertia(const PhysicsParticleGroup& g) const;
    float GroupAngularVelocity(const PhysicsParticleGroup& g) const;

    int32_t m_maxCount = 0;  // 0: no limit
    float m_radius = 1.0f;
    float m_density = 1.0f;
    float m_damping = 1.0f;
    float m_gravityScale = 1.0f;

private:
    void RemoveZombies();
    void Reindex();
    void TakeRestShape(PhysicsParticleGroup& g);
    void Repel(std::vector<b2Vec2>& next, float dt);
    void HoldShapes(std::vector<b2Vec2>& next);
    void MoveRigidly();

    std::vector<PhysicsParticle> m_particles;
    // The last push of each particle's step by a fixture (unit), or zero.
    std::vector<b2Vec2> m_contacts;
    std::vector<std::unique_ptr<PhysicsParticleGroup>> m_groups;
};
