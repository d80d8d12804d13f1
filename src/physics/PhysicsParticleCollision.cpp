// Soft-body particles pushed out of the world's fixtures: each particle's
// neighbourhood is asked of the world's broad phase, and every solid shape
// it overlaps moves it to the shape's surface, along the shortest way out
// (the side it came from for a thin edge), and losing its speed into it.
#include <cmath>
#include <vector>

#include "physics/PhysicsParticleSystem.h"

namespace {

class ParticleFixtureQuery final : public b2QueryCallback {
public:
    bool ReportFixture(b2Fixture* fixture) override
    {
        if (!fixture->IsSensor()) found.push_back(fixture);
        return true;
    }
    std::vector<b2Fixture*> found;
};

b2Vec2 ParticleClosestOnSegment(b2Vec2 a, b2Vec2 b, b2Vec2 q)
{
    const b2Vec2 e = b - a;
    const float len2 = e.LengthSquared();
    const float t = len2 > 0 ? b2Clamp(b2Dot(q - a, e) / len2, 0.0f, 1.0f) : 0.0f;
    return a + t * e;
}

// q and old in the shape's frame; answers the corrected q.
b2Vec2 ParticleOutOfCircle(const b2CircleShape& s, b2Vec2 q, b2Vec2 old, float r)
{
    const float reach = s.m_radius + r;
    b2Vec2 d = q - s.m_p;
    const float dist = d.Length();
    if (dist >= reach) return q;
    if (dist > 1e-6f) return s.m_p + (reach / dist) * d;
    d = old - s.m_p;
    if (d.Normalize() <= 0) d = b2Vec2(0, -1);
    return s.m_p + reach * d;
}

b2Vec2 ParticleOutOfPolygon(const b2PolygonShape& s, b2Vec2 q, b2Vec2 old, float r)
{
    const float reach = s.m_radius + r;
    int best = 0, entered = 0;
    float separation = -b2_maxFloat, before = -b2_maxFloat;
    for (int i = 0; i < s.m_count; ++i) {
        const float d = b2Dot(s.m_normals[i], q - s.m_vertices[i]);
        if (d > separation) separation = d, best = i;
        const float o = b2Dot(s.m_normals[i], old - s.m_vertices[i]);
        if (o > before) before = o, entered = i;
    }
    if (separation <= 0) {
        // Back out through the face it came in by, when it came from
        // outside: the nearest face of a thin wall may be the far one.
        const int face = before > 0 ? entered : best;
        return q + (reach - b2Dot(s.m_normals[face], q - s.m_vertices[face])) * s.m_normals[face];
    }
    b2Vec2 nearest = s.m_vertices[0];
    float nearest2 = b2_maxFloat;
    for (int i = 0; i < s.m_count; ++i) {
        const b2Vec2 c = ParticleClosestOnSegment(s.m_vertices[i], s.m_vertices[(i + 1) % s.m_count], q);
        const float d2 = (q - c).LengthSquared();
        if (d2 < nearest2) nearest2 = d2, nearest = c;
    }
    const float dist = std::sqrt(nearest2);
    if (dist >= reach || dist <= 0) return q;
    return nearest + (reach / dist) * (q - nearest);
}

b2Vec2 ParticleOutOfEdge(b2Vec2 a, b2Vec2 b, float skin, b2Vec2 q, b2Vec2 old, float r)
{
    const float reach = skin + r;
    const b2Vec2 c = ParticleClosestOnSegment(a, b, q);
    b2Vec2 away = q - c;
    float dist = away.Length();
    b2Vec2 normal(b.y - a.y, a.x - b.x);
    if (normal.Normalize() > 0) {
        const float sideOld = b2Dot(old - a, normal), sideNew = b2Dot(q - a, normal);
        // Crossed the line within the segment: back to the side it came from.
        if ((sideOld > 0) != (sideNew > 0) && sideOld != 0) {
            const b2Vec2 cross = old + (sideOld / (sideOld - sideNew)) * (q - old);
            const b2Vec2 e = b - a;
            const float t = b2Dot(cross - a, e) / e.LengthSquared();
            if (t >= 0 && t <= 1) {
                const b2Vec2 n = sideOld > 0 ? normal : -normal;
                return a + t * e + reach * n;
            }
        }
    }
    if (dist >= reach) return q;
    if (dist <= 1e-6f) {
        away = old - c;
        if (away.Normalize() <= 0) away = b2Vec2(0, -1);
        return c + reach * away;
    }
    return c + (reach / dist) * away;
}

} // namespace

void PhysicsParticleSystem::Collide(const b2World& world, const std::vector<b2Vec2>& before)
{
    const float r = m_radius;
    ParticleFixtureQuery query;
    m_contacts.assign(size_t(Count()), b2Vec2(0, 0));
    for (int i = 0; i < Count(); ++i) {
        PhysicsParticle& p = At(i);
        if (p.flags & kParticleWallFlag) continue;
        query.found.clear();
        b2AABB box;
        box.lowerBound = p.position - b2Vec2(r, r);
        box.upperBound = p.position + b2Vec2(r, r);
        world.QueryAABB(&query, box);
        for (b2Fixture* fixture : query.found) {
            const b2Transform& xf = fixture->GetBody()->GetTransform();
            const b2Shape* shape = fixture->GetShape();
            const b2Vec2 q = b2MulT(xf, p.position), old = b2MulT(xf, before[size_t(i)]);
            b2Vec2 out = q;
            switch (shape->GetType()) {
            case b2Shape::e_circle:
                out = ParticleOutOfCircle(*static_cast<const b2CircleShape*>(shape), q, old, r);
                break;
            case b2Shape::e_polygon:
                out = ParticleOutOfPolygon(*static_cast<const b2PolygonShape*>(shape), q, old, r);
                break;
            case b2Shape::e_edge: {
                const auto* e = static_cast<const b2EdgeShape*>(shape);
                out = ParticleOutOfEdge(e->m_vertex1, e->m_vertex2, e->m_radius, q, old, r);
                break;
            }
            case b2Shape::e_chain: {
                const auto* chain = static_cast<const b2ChainShape*>(shape);
                b2EdgeShape e;
                for (int32 k = 0; k < chain->GetChildCount(); ++k) {
                    chain->GetChildEdge(&e, k);
                    out = ParticleOutOfEdge(e.m_vertex1, e.m_vertex2, e.m_radius, out, old, r);
                }
                break;
            }
            default:
                break;
            }
            if (out.x == q.x && out.y == q.y) continue;
            p.position = b2Mul(xf, out);
            // The push moves it without speeding it up: only the speed into
            // the surface is taken away.
            b2Vec2 normal = b2Mul(xf.q, out - q);
            if (normal.Normalize() > 0) {
                m_contacts[size_t(i)] = normal;
                const float into = b2Dot(p.velocity, normal);
                if (into < 0) p.velocity -= into * normal;
            }
        }
    }
}
