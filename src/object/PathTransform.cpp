// Geometric changes of a path's control points; speeds never change.
#include <algorithm>
#include <cmath>

#include "object/Path.h"

// Finds the centre of the points' bounding box, hands each point's offset from it to map and
// writes the result back, recomputing once at the end. With x running from 0 to 10 the centre is
// 5, so the point at 0 has u = -5; Mirror makes that 5 and the point lands on 10. With no points
// both loops do nothing.
template <typename Map>
void CPath::TransformAboutCentre(Map map)
{
    float minX = 100000000.0f, minY = 100000000.0f;
    float maxX = -100000000.0f, maxY = -100000000.0f;
    for (const PathPoint& p : m_points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    const float cx = (minX + maxX) / 2.0f;
    const float cy = (minY + maxY) / 2.0f;
    for (PathPoint& p : m_points) {
        const float u = p.x - cx;
        const float v = p.y - cy;
        // Preset to the old offset, so a map that writes one axis, as in Mirror and Flip, leaves
        // the other alone.
        float nu = u, nv = v;
        map(u, v, nu, nv);
        p.x = cx + nu;
        p.y = cy + nv;
    }
    Recompute();
}

void CPath::Reverse()
{
    // Whole points are swapped, so each speed travels with its position.
    std::reverse(m_points.begin(), m_points.end());
    Recompute();
}

void CPath::Mirror()
{
    TransformAboutCentre([](float u, float, float& nu, float&) { nu = -u; });
}

void CPath::Flip()
{
    TransformAboutCentre([](float, float v, float&, float& nv) { nv = -v; });
}

void CPath::Rotate(float degrees)
{
    const float a = degrees * 3.1415927f / 180.0f;
    const float c = std::cos(a);
    const float s = std::sin(a);
    TransformAboutCentre([c, s](float u, float v, float& nu, float& nv) {
        // At 90 degrees c is about 0 and s about 1: offset (10, 0) becomes (0, -10), above the
        // centre when y grows downwards.
        nu = u * c + v * s;
        nv = v * c - u * s;
    });
}

void CPath::Scale(float xscale, float yscale)
{
    TransformAboutCentre([xscale, yscale](float u, float v, float& nu, float& nv) {
        nu = u * xscale;
        nv = v * yscale;
    });
}

void CPath::Shift(float dx, float dy)
{
    for (PathPoint& p : m_points) {
        p.x += dx;
        p.y += dy;
    }
    Recompute();
}

void CPath::Append(const CPath* other)
{
    if (!other || other->m_points.empty()) return;
    // A copy first: appending a path to itself doubles its points.
    const std::vector<PathPoint> added = other->m_points;
    m_points.insert(m_points.end(), added.begin(), added.end());
    Recompute();
}
