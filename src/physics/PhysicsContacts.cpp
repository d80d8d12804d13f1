/*
 * Gathers the contacts of a step into one record per fixture pair and hands the records out last
 * first. The listener passes the library's reports to the world; Push files a contact's manifold
 * under its two lead fixtures, and Pop removes a record and copies it out for the caller.
 * Invalidate has to run for a fixture that goes away while records are left, since they hold bare
 * pointers. The filter decides from the bits in each fixture's user data.
 */
#include "physics/PhysicsContacts.h"

#include "core/Console.h"
#include "physics/PhysicsWorld.h"

const PhysicsFixtureBits* PhysicsFixtureBitsOf(const b2Fixture* fixture)
{
    // The library's user-data accessor is not const; reading it changes nothing.
    return reinterpret_cast<const PhysicsFixtureBits*>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer);
}

b2Fixture* PhysicsRecordFixture(b2Fixture* fixture)
{
    const PhysicsFixtureBits* bits = fixture ? PhysicsFixtureBitsOf(fixture) : nullptr;
    // A fixture without bits or without a lead stands for itself.
    return bits && bits->lead ? bits->lead : fixture;
}

void PhysicsContactStack::Push(b2Contact* contact)
{
    b2Fixture* a = contact->GetFixtureA();
    b2Fixture* b = contact->GetFixtureB();
    b2WorldManifold world;
    world.Initialize(contact->GetManifold(), a->GetBody()->GetTransform(), a->GetShape()->m_radius,
                     b->GetBody()->GetTransform(), b->GetShape()->m_radius);
    b2Fixture* leadA = PhysicsRecordFixture(a);
    b2Fixture* leadB = PhysicsRecordFixture(b);

    Pair* record = nullptr;
    const PairKey key = KeyOf(leadA, leadB);
    if (const int32_t* found = m_index.Find(key)) record = &m_records[size_t(*found)];
    bool reversed = false;
    if (record) {
        if (record->count >= PhysicsContactRecord::kMaxManifolds) {
            DebugConsoleOutput("WARNING: Too many manifolds in collision\n");
            return;
        }
        // The key ignores the order of the fixtures, so a later contact may name the pair the
        // other way round; its normal is then turned to fit the record.
        reversed = record->a != leadA;
    } else {
        if (size_t(m_count) == m_records.size()) m_records.resize(m_records.empty() ? 16 : m_records.size() * 2);
        m_index.Insert(key, m_count);
        // Taken only after the resize, which can move the records.
        record = &m_records[size_t(m_count++)];
        *record = Pair{leadA, leadB, 0, -1, -1};
    }
    if (size_t(m_stored) == m_manifolds.size()) m_manifolds.resize(m_manifolds.empty() ? 32 : m_manifolds.size() * 2);
    const int32_t n = m_stored++;
    StoredManifold& stored = m_manifolds[size_t(n)];
    stored.manifold = *contact->GetManifold();
    // The record's normal points from its fixture A to its fixture B.
    stored.world.normal = reversed ? -world.normal : world.normal;
    // Both slots are copied; the manifold's pointCount tells how many are filled.
    for (int p = 0; p < b2_maxManifoldPoints; ++p) stored.world.points[p] = world.points[p];
    stored.next = -1;
    if (record->count++ == 0)
        record->first = n;
    else
        m_manifolds[size_t(record->last)].next = n;
    record->last = n;
}

const PhysicsContactRecord* PhysicsContactStack::Pop()
{
    if (m_count == 0) return nullptr;
    const Pair& top = m_records[size_t(--m_count)];
    m_popped.m_manifoldCount = top.count;
    m_popped.m_pFixtureA = top.a;
    m_popped.m_pFixtureB = top.b;
    int32_t i = 0;
    for (int32_t at = top.first; i < top.count && at >= 0; at = m_manifolds[size_t(at)].next, ++i) {
        m_popped.m_manifolds[i] = m_manifolds[size_t(at)].manifold;
        m_popped.m_world[i] = m_manifolds[size_t(at)].world;
    }
    if (m_popped.m_pFixtureA && m_popped.m_pFixtureB) m_index.Remove(KeyOf(m_popped.m_pFixtureA, m_popped.m_pFixtureB));
    if (m_count == 0) {
        // Manifolds of different records can lie interleaved in the store, so it is reset only
        // when no record is left to point into it.
        m_stored = 0;
        if (m_index.GetCount() != 0) m_index.Reset();
    }
    return &m_popped;
}

void PhysicsContactStack::Invalidate(const b2Fixture* fixture)
{
    for (int32_t i = 0; i < m_count; ++i) {
        Pair& r = m_records[size_t(i)];
        // The index entry goes first, because the key cannot be formed once a pointer is cleared.
        if (r.a == fixture || r.b == fixture) m_index.Remove(KeyOf(r.a, r.b));
        if (r.a == fixture) r.a = nullptr;
        if (r.b == fixture) r.b = nullptr;
    }
    // The record being dispatched names it too.
    if (m_popped.m_pFixtureA == fixture) m_popped.m_pFixtureA = nullptr;
    if (m_popped.m_pFixtureB == fixture) m_popped.m_pFixtureB = nullptr;
}

void PhysicsContactListener::BeginContact(b2Contact* contact)
{
    // The library does not solve contacts with sensors, so PostSolve never comes for them.
    if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor())
        m_pWorld->RegisterContactResult(contact);
}

void PhysicsContactListener::PostSolve(b2Contact* contact, const b2ContactImpulse*)
{
    m_pWorld->RegisterContactResult(contact);
}

bool PhysicsContactFilter::ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB)
{
    const PhysicsFixtureBits* a = PhysicsFixtureBitsOf(fixtureA);
    const PhysicsFixtureBits* b = PhysicsFixtureBitsOf(fixtureB);
    if (!a || !b) return b2ContactFilter::ShouldCollide(fixtureA, fixtureB);
    const int16 groupA = fixtureA->GetFilterData().groupIndex;
    if (groupA == fixtureB->GetFilterData().groupIndex && groupA != 0) return groupA > 0;
    // Both sides must agree: with categories 1 and 2, masks 2 and 1 collide, masks 2 and 0 do not.
    return (a->mask & b->category) != 0 && (a->category & b->mask) != 0;
}
