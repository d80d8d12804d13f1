/*
 * Builds circles and convex polygons around a local origin and answers whether a point lies inside
 * and how far the shape reaches. Box goes through Hull, which leaves the hull empty when the
 * points enclose no usable area; Contains and Bounds then answer false.
 */
#include "physics/PhysicsParticleShape.h"

#include <algorithm>
#include <cmath>

PhysicsParticleShape PhysicsParticleShape::Circle(float radius)
{
    PhysicsParticleShape s;
    s.kind = kCircle;
    s.radius = std::fabs(radius);
    return s;
}

PhysicsParticleShape PhysicsParticleShape::Box(float halfWidth, float halfHeight)
{
    const float w = std::fabs(halfWidth), h = std::fabs(halfHeight);
    return Hull({b2Vec2(-w, -h), b2Vec2(w, -h), b2Vec2(w, h), b2Vec2(-w, h)});
}

namespace {

// Positive when b lies to the left of the line from o to a: (0, 0), (1, 0), (0, 1) gives 1.
float ParticleHullCross(b2Vec2 o, b2Vec2 a, b2Vec2 b) { return b2Cross(a - o, b - o); }

} // namespace

PhysicsParticleShape PhysicsParticleShape::Hull(const std::vector<b2Vec2>& points)
{
    PhysicsParticleShape s;
    s.kind = kPolygon;
    std::vector<b2Vec2> p(points);
    for (const b2Vec2& v : p)
        if (!std::isfinite(v.x) || !std::isfinite(v.y)) return s;
    std::sort(p.begin(), p.end(), [](b2Vec2 a, b2Vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    if (p.size() < 3) return s;
    // Monotone chain; collinear points are dropped.
    std::vector<b2Vec2> h(2 * p.size());
    size_t k = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        while (k >= 2 && ParticleHullCross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
        h[k++] = p[i];
    }
    // The second pass walks back from right to left; t keeps it from popping points of the first
    // chain.
    for (size_t i = p.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && ParticleHullCross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
        h[k++] = p[i];
    }
    // The walk ends on the point it began with, so the repeat is dropped.
    h.resize(k > 0 ? k - 1 : 0);
    float area = 0;
    for (size_t i = 0; i < h.size(); ++i) area += b2Cross(h[i], h[(i + 1) % h.size()]);
    if (h.size() >= 3 && area > 1e-12f) s.hull = std::move(h);
    return s;
}

bool PhysicsParticleShape::Contains(b2Vec2 q) const
{
    if (kind == kCircle) return radius > 0 && b2Dot(q, q) <= radius * radius;
    if (hull.size() < 3) return false;
    // The hull runs counter-clockwise, so an inside point is never to the right of an edge; points
    // on an edge count as inside.
    for (size_t i = 0; i < hull.size(); ++i)
        if (ParticleHullCross(hull[i], hull[(i + 1) % hull.size()], q) < 0) return false;
    return true;
}

bool PhysicsParticleShape::Bounds(b2Vec2& lower, b2Vec2& upper) const
{
    if (kind == kCircle) {
        if (!(radius > 0)) return false;
        lower = b2Vec2(-radius, -radius), upper = b2Vec2(radius, radius);
        return true;
    }
    if (hull.size() < 3) return false;
    lower = upper = hull[0];
    for (const b2Vec2& v : hull) lower = b2Min(lower, v), upper = b2Max(upper, v);
    return true;
}
