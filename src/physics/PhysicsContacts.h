// What the library reports during a step, gathered for the collision events
// that run after it: one record per fixture pair, with up to eight
// manifolds; and the library hooks that gather them (the contact listener)
// and decide which fixtures touch at all (the contact filter, which reads the
// 32 collision categories that the library's own 16-bit filter cannot hold).
#pragma once

#include <cstdint>
#include <vector>

#include <box2d/box2d.h>

#include "core/HashMap.h"

class CPhysicsWorld;

// What one fixture pair reported during a step: up to eight manifolds, each
// with its world normal (from fixture A to fixture B) and points in metres.
// A polygon built from several library fixtures reports as the first of them.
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

class PhysicsContactStack {
public:
    // Adds the contact's manifold to its fixture pair's record, or a new record.
    void Push(b2Contact* contact);
    // The last record pushed, removed from the stack, or null; it stays valid
    // until the next push.
    const PhysicsContactRecord* Pop();
    // Clears that fixture from every record left.
    void Invalidate(const b2Fixture* fixture);
    int32_t Count() const { return m_count; }
    void Clear()
    {
        m_count = 0;
        m_stored = 0;
        m_index.Reset();
    }

private:
    // The record of each fixture pair on the stack, whichever fixture comes
    // first: a pile reports thousands of contacts a step, so the index is
    // open-addressed and keeps its storage from step to step.
    struct PairKey {
        const b2Fixture* low;
        const b2Fixture* high;
    };
    struct PairPolicy {
        static uint32_t Hash(const PairKey& k)
        {
            const uint64_t mixed = (uint64_t(uintptr_t(k.low)) * 0x9E3779B97F4A7C15ull) ^ uint64_t(uintptr_t(k.high));
            return uint32_t((mixed * 0xC2B2AE3D27D4EB4Full) >> 32);
        }
        static bool Equal(const PairKey& a, const PairKey& b) { return a.low == b.low && a.high == b.high; }
        static constexpr bool kGrowOnLongProbe = false;
    };
    static PairKey KeyOf(const b2Fixture* a, const b2Fixture* b) { return a < b ? PairKey{a, b} : PairKey{b, a}; }

    // A record on the stack: its fixtures and its manifolds, a list through
    // the manifold store in the order they came. The store is shared by all
    // records, so that a step's thousands of contacts are written one after
    // another instead of into a record with room for eight each.
    struct Pair {
        b2Fixture* a;
        b2Fixture* b;
        int32_t count, first, last;
    };
    struct StoredManifold {
        b2Manifold manifold;
        PhysicsContactRecord::WorldManifold world;
        int32_t next;
    };
    std::vector<Pair> m_records;
    std::vector<StoredManifold> m_manifolds;
    int32_t m_stored = 0;   // manifolds in use; the store empties with the stack
    CHashMap<PairKey, int32_t, 8, PairPolicy> m_index;
    int32_t m_count = 0;
    PhysicsContactRecord m_popped;
};

// The fixture a record names for a library fixture: the first piece of a
// polygon built from several.
b2Fixture* PhysicsRecordFixture(b2Fixture* fixture);

// Collision bits of a fixture made for an instance, kept in the fixture's
// user data as category (low 32 bits) and mask (high 32 bits), with the
// fixture that leads its binding (the first piece of a split polygon).
struct PhysicsFixtureBits {
    uint32_t category = 0;
    uint32_t mask = 0;
    b2Fixture* lead = nullptr;
};
// The bits of a fixture; a fixture without them uses the library's filter.
const PhysicsFixtureBits* PhysicsFixtureBitsOf(const b2Fixture* fixture);

class PhysicsContactListener final : public b2ContactListener {
public:
    explicit PhysicsContactListener(CPhysicsWorld* world) : m_pWorld(world) {}
    // Sensor contacts are reported as they begin; solid ones after solving.
    void BeginContact(b2Contact* contact) override;
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;

private:
    CPhysicsWorld* m_pWorld;
};

class PhysicsContactFilter final : public b2ContactFilter {
public:
    // A positive shared group always collides, a negative one never; else
    // each fixture's category must be in the other's mask.
    bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override;
};
