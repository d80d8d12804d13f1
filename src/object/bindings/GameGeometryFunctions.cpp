// game_change, sleep, the scheduler resolution and the geometry questions
// about points, rectangles, triangles and circles.
#include <algorithm>
#include <cmath>

#include "core/RValue.h"
#include "core/Timing.h"
#include "object/bindings/GameFunctionFamilies.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

// sleep never blocks the main thread longer than this.
constexpr int64_t kMaxSleepMicroseconds = 3000000;

// Nothing on this platform starts other programs: the strings are read and
// dropped.
void F_GameChange(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Both arguments are still read in order, although their values go nowhere.
    QXGetString(args, 0);
    QXGetString(args, 1);
}

void F_Sleep(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Milliseconds become microseconds in 64 bits, because an int32 product would overflow above
    // 2147483 ms. An argument of 5000 gives 5000000, which the next line cuts to 3000000; zero and
    // negative arguments skip the sleep.
    const int64_t micro = int64_t(QXGetInt32(args, 0)) * 1000;
    if (micro > 0) Timing_Sleep(std::min(micro, kMaxSleepMicroseconds));
}

void F_SchedulerResolutionSet(RValue&, CInstance*, CInstance*, int, RValue*) {}

// The setter stores nothing, so the answer is -1 whatever was set before.
void F_SchedulerResolutionGet(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(&result, -1.0); }

struct Point {
    double x, y;
};

// Barycentric test: points on the two edges through a count as inside,
// points on the edge b-c as outside.
bool InTriangle(Point p, Point a, Point b, Point c)
{
    // Solves p - a = u * (c - a) + v * (b - a) through dot products, which works for either
    // winding of the corners. With a (0,0), b (4,0), c (0,4) and p (1,1): aa = bb = 16, ab = 0, ac
    // = bc = 4, so u = v = 64 / 256 = 0.25 and the point is inside. For p (2,2) both are 0.5, the
    // sum reaches 1 and the point is outside.
    const double ax = c.x - a.x, ay = c.y - a.y;  // a = P3 - P1
    const double bx = b.x - a.x, by = b.y - a.y;  // b = P2 - P1
    const double cx = p.x - a.x, cy = p.y - a.y;  // c = P - P1
    const double aa = ax * ax + ay * ay, ab = ax * bx + ay * by, ac = ax * cx + ay * cy;
    const double bb = bx * bx + by * by, bc = bx * cx + by * cy;
    // Corners on one line make the divisor zero. Rounding aside, u and v then become zero times
    // infinity, a NaN that fails the comparisons below, so a flat triangle contains no point.
    const double inv = 1.0 / (aa * bb - ab * ab);
    const double u = (bb * ac - ab * bc) * inv;
    const double v = (aa * bc - ab * ac) * inv;
    return u >= 0.0 && v >= 0.0 && u + v < 1.0;
}

void F_PointInRectangle(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const float px = QXGetFloat(args, 0), py = QXGetFloat(args, 1);
    const float x1 = QXGetFloat(args, 2), y1 = QXGetFloat(args, 3);
    const float x2 = QXGetFloat(args, 4), y2 = QXGetFloat(args, 5);
    // All four edges count as inside. The corners are not sorted here, so x1 must not exceed x2,
    // nor y1 exceed y2, or the answer is 0 for every point.
    SetReal(&result, x1 <= px && px <= x2 && y1 <= py && py <= y2 ? 1.0 : 0.0);
}

void F_PointInTriangle(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // p[0] is the tested point and p[1] to p[3] are the corners, so the order of the script's
    // corners decides which edge InTriangle treats as outside.
    Point p[4];
    for (int i = 0; i < 4; ++i) p[i] = {QXGetReal(args, 2 * i), QXGetReal(args, 2 * i + 1)};
    SetReal(&result, InTriangle(p[0], p[1], p[2], p[3]) ? 1.0 : 0.0);
}

void F_PointInCircle(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const float px = QXGetFloat(args, 0), py = QXGetFloat(args, 1);
    const float cx = QXGetFloat(args, 2), cy = QXGetFloat(args, 3), r = QXGetFloat(args, 4);
    const float dx = px - cx, dy = py - cy;
    // The rim counts as inside: an offset of (3,4) has length 5 and passes for r = 5. A negative
    // radius contains nothing, since a root is not below zero.
    SetReal(&result, std::sqrt(dx * dx + dy * dy) <= r ? 1.0 : 0.0);
}

void F_RectangleInRectangle(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    float v[8];
    for (int i = 0; i < 8; ++i) v[i] = QXGetFloat(args, i);
    // Both rectangles accept their corners in either order, so each axis is sorted before the
    // comparisons. The first four arguments are the tested rectangle, the last four the one it may
    // lie in.
    const float sx1 = std::min(v[0], v[2]), sx2 = std::max(v[0], v[2]);
    const float sy1 = std::min(v[1], v[3]), sy2 = std::max(v[1], v[3]);
    const float dx1 = std::min(v[4], v[6]), dx2 = std::max(v[4], v[6]);
    const float dy1 = std::min(v[5], v[7]), dy2 = std::max(v[5], v[7]);
    // 2 stands for partial overlap and stays when neither test below applies, which includes a
    // source that surrounds the destination.
    double answer = 2.0;
    // The containment test includes shared edges, while the test for being apart is strict. Ranges
    // 0..10 and 10..20 on x therefore touch and give 2, not 0.
    if (sx1 >= dx1 && sx2 <= dx2 && sy1 >= dy1 && sy2 <= dy2) answer = 1.0;
    else if (sx2 < dx1 || dx2 < sx1 || sy2 < dy1 || dy2 < sy1) answer = 0.0;
    SetReal(&result, answer);
}

// Whether an axis separates the triangle's and the rectangle's projections
// (touching counts as apart).
bool Separates(const float (&tri)[3], const float (&rect)[4])
{
    // The order of values within either array does not matter, because just the extremes are
    // compared.
    const float tmin = std::min({tri[0], tri[1], tri[2]}), tmax = std::max({tri[0], tri[1], tri[2]});
    const float rmin = std::min({rect[0], rect[1], rect[2], rect[3]});
    const float rmax = std::max({rect[0], rect[1], rect[2], rect[3]});
    return tmin >= rmax || rmin >= tmax;
}

void F_RectangleInTriangle(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    double v[10];
    for (int i = 0; i < 10; ++i) v[i] = QXGetReal(args, i);
    // The corners run around the rectangle, built from its two opposite corners.
    const Point corners[4] = {{v[0], v[1]}, {v[2], v[1]}, {v[2], v[3]}, {v[0], v[3]}};
    const Point t[3] = {{v[4], v[5]}, {v[6], v[7]}, {v[8], v[9]}};
    int inside = 0;
    // A triangle is convex, so four corners inside put the whole rectangle inside. One to three
    // mean overlap, and none decides nothing yet: a triangle may poke through a side without
    // holding a corner.
    for (const Point& c : corners) inside += InTriangle(c, t[0], t[1], t[2]) ? 1 : 0;
    if (inside > 0) {
        SetReal(&result, inside == 4 ? 1.0 : 2.0);
        return;
    }
    // Separating axes in single precision: y, x, then the normal of each edge.
    float tx[3], ty[3], rx[4], ry[4];
    for (int i = 0; i < 3; ++i) tx[i] = float(t[i].x), ty[i] = float(t[i].y);
    for (int i = 0; i < 4; ++i) rx[i] = float(corners[i].x), ry[i] = float(corners[i].y);
    float tri[3], rect[4];
    // The cross product with an edge is the projection on that edge's normal, scaled by the edge
    // length. Both shapes get the same scale, so no normalising is needed. The results land in tri
    // and rect, which Separates must read before the next call overwrites them.
    const auto project = [&](float ex, float ey) {
        for (int i = 0; i < 3; ++i) tri[i] = ex * ty[i] - ey * tx[i];
        for (int i = 0; i < 4; ++i) rect[i] = ex * ry[i] - ey * rx[i];
    };
    std::copy(ty, ty + 3, tri);
    std::copy(ry, ry + 4, rect);
    bool apart = Separates(tri, rect);
    if (!apart) {
        std::copy(tx, tx + 3, tri);
        std::copy(rx, rx + 4, rect);
        apart = Separates(tri, rect);
    }
    // The rectangle's parallel sides need just the two axes above; the triangle adds one per edge,
    // with n wrapping from 2 to 0. One separating axis settles the matter, so the loop stops
    // there.
    for (int e = 0; e < 3 && !apart; ++e) {
        const int n = (e + 1) % 3;
        project(tx[n] - tx[e], ty[n] - ty[e]);
        apart = Separates(tri, rect);
    }
    // Full containment was answered earlier, which leaves apart or overlapping.
    SetReal(&result, apart ? 0.0 : 2.0);
}

void F_RectangleInCircle(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const float x1 = QXGetFloat(args, 0), y1 = QXGetFloat(args, 1);
    const float x2 = QXGetFloat(args, 2), y2 = QXGetFloat(args, 3);
    const float cx = QXGetFloat(args, 4), cy = QXGetFloat(args, 5), r = QXGetFloat(args, 6);
    // Clamping the centre to the rectangle gives its nearest point, which requires x1 <= x2 and y1
    // <= y2. For the rectangle (0,0)-(10,10) and centre (13,14), nx = -3 and ny = -4, a squared
    // distance of 25: radius 4 misses, radius 5 touches and counts as a hit.
    const float nx = std::min(x2, std::max(cx, x1)) - cx;
    const float ny = std::min(y2, std::max(cy, y1)) - cy;
    const float rr = r * r;
    if (nx * nx + ny * ny > rr) {
        SetReal(&result, 0.0);
        return;
    }
    const auto in = [&](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= rr; };
    // A circle is convex, so four corners within it mean the whole rectangle is. A circle lying
    // entirely inside the rectangle gives 2.
    SetReal(&result, in(x1, y1) && in(x2, y1) && in(x2, y2) && in(x1, y2) ? 1.0 : 2.0);
}

} // namespace

void AddGameGeometryFunctions()
{
    // The handlers index args without looking at argc, so these counts must cover the highest
    // index each one reads. A change to a handler's arguments needs the same change here.
    Function_Add("game_change", F_GameChange, 2, true);
    Function_Add("sleep", F_Sleep, 1, true);
    Function_Add("scheduler_resolution_set", F_SchedulerResolutionSet, 1, true);
    Function_Add("scheduler_resolution_get", F_SchedulerResolutionGet, 0, true);
    Function_Add("point_in_rectangle", F_PointInRectangle, 6, true);
    Function_Add("point_in_triangle", F_PointInTriangle, 8, true);
    Function_Add("point_in_circle", F_PointInCircle, 5, true);
    Function_Add("rectangle_in_rectangle", F_RectangleInRectangle, 8, true);
    Function_Add("rectangle_in_triangle", F_RectangleInTriangle, 10, true);
    Function_Add("rectangle_in_circle", F_RectangleInCircle, 7, true);
}
