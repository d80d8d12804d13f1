// The shapes that soft-body particle groups are filled from and that delete
// particles by region: a circle, a box or the convex hull of up to 32
// points, in metres about their own origin.
#pragma once

#include <vector>

#include <box2d/box2d.h>

struct PhysicsParticleShape {
    enum Kind { kNone, kCircle, kPolygon };

    Kind kind = kNone;
    float radius = 0;
    // Counter-clockwise hull (y down on screen); fewer than 3 corners hold
    // no area and contain nothing.
    std::vector<b2Vec2> hull;

    static PhysicsParticleShape Circle(float radius);
    static PhysicsParticleShape Box(float halfWidth, float halfHeight);
    // The convex hull of the points; points on top of each other or in a
    // line leave a shape without area.
    static PhysicsParticleShape Hull(const std::vector<b2Vec2>& points);

    bool Contains(b2Vec2 local) const;
    // The bounding box about the shape's origin; false without area.
    bool Bounds(b2Vec2& lower, b2Vec2& upper) const;
};
