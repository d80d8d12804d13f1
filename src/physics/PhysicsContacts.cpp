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

    PhysicsContactRecord* record = nullptr;
    const auto found = m_index.find(KeyOf(leadA, leadB));
    if (found != m_index.end()) record = &m_records[size_t(found->second)];
    bool reversed = false;
    if (record) {
        if (record->m_manifoldCount >= PhysicsContactRecord::kMaxManifolds) {
            DebugConsoleOutput("WARNING: Too many manifolds in collision\n");
            return;
        }
        reversed = record->m_pFixtureA != leadA;
    } else {
        if (size_t(m_count) == m_records.size()) m_records.resize(m_records.empty() ? 10 : m_records.size() * 2);
        m_index[KeyOf(leadA, leadB)] = m_count;
        record = &m_records[size_t(m_count++)];
        record->m_manifoldCount = 0;
        record->m_pFixtureA = leadA;
        record->m_pFixtureB = leadB;
    }
    const int n = record->m_manifoldCount++;
    record->m_manifolds[n] = *contact->GetManifold();
    // The record's normal points from its fixture A to its fixture B.
    record->m_world[n].normal = reversed ? -world.normal : world.normal;
    for (int p = 0; p < b2_maxManifoldPoints; ++p) record->m_world[n].points[p] = world.points[p];
}

const PhysicsContactRecord* PhysicsContactStack::Pop()
{
    if (m_count == 0) return nullptr;
    m_popped = m_records[size_t(--m_count)];
    if (m_popped.m_pFixtureA && m_popped.m_pFixtureB) m_index.erase(KeyOf(m_popped.m_pFixtureA, m_popped.m_pFixtureB));
    if (m_count == 0) m_index.clear();
    return &m_popped;
}

void PhysicsContactStack::Invalidate(const b2Fixture* fixture)
{
    for (int32_t i = 0; i < m_count; ++i) {
        PhysicsContactRecord& r = m_records[size_t(i)];
        if (r.m_pFixtureA == fixture || r.m_pFixtureB == fixture) m_index.erase(KeyOf(r.m_pFixtureA, r.m_pFixtureB));
        if (r.m_pFixtureA == fixture) r.m_pFixtureA = nullptr;
        if (r.m_pFixtureB == fixture) r.m_pFixtureB = nullptr;
    }
    // The record being dispatched names it too.
    if (m_popped.m_pFixtureA == fixture) m_popped.m_pFixtureA = nullptr;
    if (m_popped.m_pFixtureB == fixture) m_popped.m_pFixtureB = nullptr;
}

void PhysicsContactListener::BeginContact(b2Contact* contact)
{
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
    return (a->mask & b->category) != 0 && (a->category & b->mask) != 0;
}
