// Separating-axis tests of a rotated rectangle (four corners) against
// another rectangle, a point, a circle-scaled ellipse and a segment, and the
// point-in-ellipse test.
#include <cmath>

#include "object/Instance.h"
#include "object/InstanceCollision.h"

namespace {

struct Axis {
    float x, y;
};

// The unit normal of the edge from (ax, ay) to (bx, by).
Axis EdgeNormal(float ax, float ay, float bx, float by)
{
    const float dx = bx - ax;
    const float dy = by - ay;
    const float length = std::sqrt(dx * dx + dy * dy);
    return {-dy / length, dx / length};
}

struct Interval {
    float min, max;
};

Interval Project(const s_points& p, Axis axis)
{
    const float d[4] = {p.x0 * axis.x + p.y0 * axis.y, p.x1 * axis.x + p.y1 * axis.y,
                        p.x2 * axis.x + p.y2 * axis.y, p.x3 * axis.x + p.y3 * axis.y};
    Interval r{d[0], d[0]};
    for (int i = 1; i < 4; ++i) {
        if (d[i] < r.min) r.min = d[i];
        if (d[i] > r.max) r.max = d[i];
    }
    return r;
}

// Apart only when one interval ends strictly before the other begins: a
// shared end point counts as overlap.
bool Apart(Interval a, Interval b) { return a.max < b.min || b.max < a.min; }

Axis Edge01(const s_points& p) { return EdgeNormal(p.x0, p.y0, p.x1, p.y1); }
Axis Edge12(const s_points& p) { return EdgeNormal(p.x1, p.y1, p.x2, p.y2); }

Interval ProjectPoint(float x, float y, Axis axis)
{
    const float d = x * axis.x + y * axis.y;
    return {d, d};
}

Interval ProjectSegment(const s_pointsLine& l, Axis axis)
{
    const float a = l.x0 * axis.x + l.y0 * axis.y;
    const float b = l.x1 * axis.x + l.y1 * axis.y;
    return a < b ? Interval{a, b} : Interval{b, a};
}

} // namespace

bool sa_checkCollision(const s_points& a, const s_points& b)
{
    const Axis axes[4] = {Edge01(a), Edge12(a), Edge01(b), Edge12(b)};
    for (const Axis& axis : axes) {
        if (Apart(Project(a, axis), Project(b, axis))) return false;
    }
    return true;
}

bool sa_checkCollisionPoint(const s_points& a, const s_point& p)
{
    const Axis axes[2] = {Edge01(a), Edge12(a)};
    for (const Axis& axis : axes) {
        if (Apart(Project(a, axis), ProjectPoint(p.x, p.y, axis))) return false;
    }
    return true;
}

bool sa_checkCollisionEllipse(s_points a, float cx, float cy, float rx, float ry)
{
    // Squash x so that the ellipse becomes a circle of radius |ry|.
    const float k = std::fabs(ry / rx);
    a.x0 *= k;
    a.x1 *= k;
    a.x2 *= k;
    a.x3 *= k;
    cx *= k;
    const float r = std::fabs(ry);
    const Axis axes[2] = {Edge01(a), Edge12(a)};
    for (const Axis& axis : axes) {
        const float c = cx * axis.x + cy * axis.y;
        if (Apart(Project(a, axis), Interval{c - r, c + r})) return false;
    }
    return true;
}

bool sa_checkCollisionLine(const s_points& a, const s_pointsLine& line)
{
    const Axis axes[3] = {Edge01(a), Edge12(a), EdgeNormal(line.x0, line.y0, line.x1, line.y1)};
    for (const Axis& axis : axes) {
        if (Apart(Project(a, axis), ProjectSegment(line, axis))) return false;
    }
    return true;
}

bool SeparatingAxisCollision(CInstance* a, CInstance* b)
{
    s_points pa;
    s_points pb;
    getPoints(a, pa);
    getPoints(b, pb);
    return sa_checkCollision(pa, pb);
}

bool SeparatingAxisCollisionBox(CInstance* instance, float x1, float y1, float x2, float y2)
{
    s_points a;
    getPoints(instance, a);
    // Corner 1 to 2 is the diagonal, so the rectangle's vertical edges give
    // no axis here; the callers' box rejection has already separated on x.
    const s_points b{x1, y1, x2, y1, x1, y2, x2, y2};
    return sa_checkCollision(a, b);
}

bool SeparatingAxisCollisionPoint(CInstance* instance, float x, float y)
{
    s_points a;
    getPoints(instance, a);
    return sa_checkCollisionPoint(a, s_point{x, y});
}

bool SeparatingAxisCollisionEllipse(CInstance* instance, float x1, float y1, float x2, float y2)
{
    s_points a;
    getPoints(instance, a);
    return sa_checkCollisionEllipse(a, (x1 + x2) / 2.0f, (y1 + y2) / 2.0f, std::fabs(x1 - x2) / 2.0f,
                                    std::fabs(y2 - y1) / 2.0f);
}

bool SeparatingAxisCollisionLine(CInstance* instance, float x1, float y1, float x2, float y2)
{
    s_points a;
    getPoints(instance, a);
    return sa_checkCollisionLine(a, s_pointsLine{x1, y1, x2, y2});
}

bool InEll(const tagQXRECT& ellipse, double x, double y)
{
    const double cx = (double(ellipse.left) + double(ellipse.right)) / 2.0;
    const double cy = (double(ellipse.top) + double(ellipse.bottom)) / 2.0;
    const double hw = (double(ellipse.right) - double(ellipse.left)) / 2.0;
    const double hh = (double(ellipse.bottom) - double(ellipse.top)) / 2.0;
    const double u = (x - cx) / hw;
    const double v = (y - cy) / hh;
    return u * u + v * v <= 1.0;
}
