// The path record: positions along straight and smooth, open and closed
// routes checked against a route built here from the curve's own formula,
// the edits and their index rules, and the transforms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "object/Path.h"

namespace {

// Expected values are held in double and narrowed to float only where they enter a path or a float
// comparison, so rounding in this model stays far below the tolerances used.
struct P {
    double x, y, speed;
};

// Builds through the public setters, which keep the kind valid and clamp the precision to 0..8.
// Stored values outside those ranges can only be tried through LoadFromChunk, as the last test
// does.
CPath Make(int kind, bool closed, int precision, const std::vector<P>& points)
{
    CPath path;
    path.SetKind(kind);
    path.SetClosed(closed);
    path.SetPrecision(precision);
    for (const P& p : points) path.AddPoint(float(p.x), float(p.y), float(p.speed));
    return path;
}

// Speed is blended with the same weight as the position: w 0 gives a, w 1 gives b.
P Lerp(const P& a, const P& b, double w)
{
    return {a.x + (b.x - a.x) * w, a.y + (b.y - a.y) * w, a.speed + (b.speed - a.speed) * w};
}

// The route a smooth path should follow when every leg is long enough to be
// split to the full depth: each piece is the quadratic curve from the
// midpoint of p[i], p[i+1] over p[i+1] to the midpoint of p[i+1], p[i+2],
// sampled at the parameters k / 2^depth.
std::vector<P> SmoothRoute(const std::vector<P>& p, bool closed, int depth)
{
    // An open route needs at least 2 points here, because n - 2 is unsigned and would wrap. A
    // closed one needs depth 1 or more, because depth 0 gives no samples and so no route[0] to
    // return to.
    const size_t n = p.size();
    std::vector<P> route;
    if (!closed) route.push_back(p[0]);
    // Open, the curve bends only at inner points, so 5 points give 3 pieces; closed, it bends at
    // each of the 5. At depth 3 a piece adds 7 samples, which makes 3 * 7 + 2 = 23 points open and
    // 5 * 7 + 1 = 36 closed.
    const size_t pieces = closed ? n : n - 2;
    const int steps = 1 << depth;
    for (size_t i = 0; i < pieces; ++i) {
        const P& b = p[(i + 1) % n];
        const P a = Lerp(p[i], b, 0.5);
        const P c = Lerp(b, p[(i + 2) % n], 0.5);
        // k leaves out 0 and steps, so the midpoints where two pieces meet are not route points; a
        // straight leg joins the last sample of one piece to the first of the next.
        for (int k = 1; k < steps; ++k) {
            const double s = double(k) / steps;
            // The weights add up to 1. With one level, s is 0.5 and they are 0.25, 0.5, 0.25: for
            // (0,0) (100,0) (100,100) the midpoints are (50,0) and (100,50), and the sample is
            // (87.5, 12.5), the value the small cases below write out by hand.
            const double wa = (1 - s) * (1 - s), wb = 2 * s * (1 - s), wc = s * s;
            route.push_back({wa * a.x + wb * b.x + wc * c.x, wa * a.y + wb * b.y + wc * c.y,
                             wa * a.speed + wb * b.speed + wc * c.speed});
        }
    }
    // A closed smooth route returns to its first sample, not to p[0], which the curve does not
    // pass through.
    if (closed) route.push_back(route[0]);
    else route.push_back(p[n - 1]);
    return route;
}

// The point at fraction t of the polyline's length, walking its segments.
P Along(const std::vector<P>& route, double t)
{
    // The total has to be known first, since t is a share of the length and not of the number of
    // points.
    double total = 0;
    for (size_t k = 1; k < route.size(); ++k)
        total += std::hypot(route[k].x - route[k - 1].x, route[k].y - route[k - 1].y);
    double left = t * total;
    for (size_t k = 1; k < route.size(); ++k) {
        const double leg = std::hypot(route[k].x - route[k - 1].x, route[k].y - route[k - 1].y);
        // Without the test for leg > 0, two equal points in a row would divide 0 by 0 when nothing
        // is left to walk.
        if (left <= leg && leg > 0) return Lerp(route[k - 1], route[k], left / leg);
        left -= leg;
    }
    // Reached when rounding leaves a tiny rest after the last leg at t 1, or when the route is a
    // single point.
    return route.back();
}

// Adds no closing leg: a closed route must already repeat its first point at the end.
double Length(const std::vector<P>& route)
{
    double total = 0;
    for (size_t k = 1; k < route.size(); ++k)
        total += std::hypot(route[k].x - route[k - 1].x, route[k].y - route[k - 1].y);
    return total;
}

// A tolerance of 0 asks for exact equality, which the callers use where the answer is a stored
// point and not a computed one.
void ExpectAt(const CPath& path, float t, const P& want, double tolerance, const char* what)
{
    const PathPosition got = path.GetPosition(t);
    EXPECT_NEAR(got.x, want.x, tolerance) << what << " at t " << t;
    EXPECT_NEAR(got.y, want.y, tolerance) << what << " at t " << t;
    EXPECT_NEAR(got.speed, want.speed, tolerance) << what << " at t " << t;
}

TEST(PathModel, PositionsFollowTheIndependentRoute)
{
    // Legs run from about 72 to 272 units and the speeds differ, so a position taken by point
    // index instead of by length, or a speed taken from the wrong leg, misses the expected value.
    const std::vector<P> zigzag = {{0, 0, 100}, {200, 40, 50}, {120, 300, 150}, {-80, 180, 100}, {40, 60, 20}};
    const struct {
        const char* what;
        int kind;
        bool closed;
        int precision;
        std::vector<P> route;  // the expected computed points
    } cases[] = {
        {"straight open", CPath::kStraight, false, 4, zigzag},
        {"straight closed", CPath::kStraight, true, 4,
         {zigzag[0], zigzag[1], zigzag[2], zigzag[3], zigzag[4], zigzag[0]}},
        {"smooth open", CPath::kSmooth, false, 3, SmoothRoute(zigzag, false, 3)},
        {"smooth closed", CPath::kSmooth, true, 3, SmoothRoute(zigzag, true, 3)},
        {"smooth open, deeper", CPath::kSmooth, false, 5, SmoothRoute(zigzag, false, 5)},
        {"smooth closed, one level", CPath::kSmooth, true, 1, SmoothRoute(zigzag, true, 1)},
    };
    for (const auto& c : cases) {
        const CPath path = Make(c.kind, c.closed, c.precision, zigzag);
        // Must be an ASSERT: the loop below indexes c.route by the path's own count, and a longer
        // path would read past the end of the vector.
        ASSERT_EQ(path.GetComputedCount(), int(c.route.size())) << c.what;
        for (int k = 0; k < path.GetComputedCount(); ++k) {
            EXPECT_NEAR(path.GetComputed(k).x, c.route[size_t(k)].x, 1e-3) << c.what << " point " << k;
            EXPECT_NEAR(path.GetComputed(k).y, c.route[size_t(k)].y, 1e-3) << c.what << " point " << k;
        }
        EXPECT_NEAR(path.GetPathLength(), Length(c.route), 1e-2) << c.what;
        for (float t : {0.0f, 0.01f, 0.2f, 0.37f, 0.5f, 0.73f, 0.999f, 1.0f})
            ExpectAt(path, t, Along(c.route, t), 2e-2, c.what);
        // Outside 0..1 the ends stand.
        ExpectAt(path, -1.0f, c.route.front(), 1e-3, c.what);
        ExpectAt(path, 2.0f, c.route.back(), 1e-3, c.what);
    }
}

TEST(PathModel, SmallCasesGiveTheirExactRoutes)
{
    // Here route and length are written out by hand and do not come from SmoothRoute, so an error
    // in that helper cannot hide one in the path.
    const struct {
        const char* what;
        int kind;
        bool closed;
        int precision;
        std::vector<P> points;
        std::vector<P> route;
        float length;
    } cases[] = {
        {"straight open", 0, false, 4, {{0, 0, 100}, {100, 0, 50}}, {{0, 0, 100}, {100, 0, 50}}, 100},
        {"straight closed", 0, true, 4, {{0, 0, 100}, {100, 0, 50}}, {{0, 0, 100}, {100, 0, 50}, {0, 0, 100}}, 200},
        {"smooth, precision 0", 1, false, 0, {{0, 0, 1}, {50, 50, 1}, {100, 0, 1}}, {{0, 0, 1}, {100, 0, 1}}, 100},
        {"smooth, one level",
         1,
         false,
         1,
         {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}},
         {{0, 0, 100}, {87.5, 12.5, 100}, {100, 100, 100}},
         float(std::hypot(87.5, 12.5) + std::hypot(12.5, 87.5))},
        {"smooth open, two points is a line", 1, false, 4, {{0, 0, 1}, {30, 40, 1}}, {{0, 0, 1}, {30, 40, 1}}, 50},
        {"smooth open, one point twice", 1, false, 4, {{7, 9, 1}}, {{7, 9, 1}, {7, 9, 1}}, 0},
        // Legs of 4 units or less are not split, however deep the precision.
        {"short legs", 1, false, 8, {{0, 0, 1}, {2, 0, 1}, {2, 2, 1}}, {{0, 0, 1}, {1.75, 0.25, 1}, {2, 2, 1}},
         float(std::hypot(1.75, 0.25) + std::hypot(0.25, 1.75))},
        // At precision 0 a closed smooth path has no point to return to.
        {"closed smooth, precision 0", 1, true, 0, {{0, 0, 1}, {50, 50, 1}, {100, 0, 1}}, {}, 0},
        {"closed smooth, no points", 1, true, 4, {}, {}, 0},
        {"new path", 0, true, 4, {}, {}, 0},
    };
    for (const auto& c : cases) {
        const CPath path = Make(c.kind, c.closed, c.precision, c.points);
        ASSERT_EQ(path.GetComputedCount(), int(c.route.size())) << c.what;
        // Only x and y are compared at the computed points; speeds are checked through ExpectAt.
        for (size_t k = 0; k < c.route.size(); ++k) {
            EXPECT_FLOAT_EQ(path.GetComputed(int(k)).x, float(c.route[k].x)) << c.what << " point " << k;
            EXPECT_FLOAT_EQ(path.GetComputed(int(k)).y, float(c.route[k].y)) << c.what << " point " << k;
        }
        EXPECT_FLOAT_EQ(path.GetPathLength(), c.length) << c.what;
        if (c.route.empty()) {
            // The empty route answers the origin at full speed.
            for (float t : {0.0f, 0.5f, 1.0f}) ExpectAt(path, t, {0, 0, 100}, 0, c.what);
        }
    }
    // A quarter of 100 units is x 25, and the speed has gone a quarter of the way from 100 to 50,
    // to 87.5.
    const CPath line = Make(0, false, 4, {{0, 0, 100}, {100, 0, 50}});
    ExpectAt(line, 0.25f, {25, 0, 87.5}, 1e-4, "straight open");
    // The closed route is 200 long, so 0.75 is 150 units: halfway along the leg back from (100,0),
    // where the speed has risen from 50 to 75.
    const CPath loop = Make(0, true, 4, {{0, 0, 100}, {100, 0, 50}});
    ExpectAt(loop, 0.75f, {50, 0, 75}, 1e-4, "straight closed");
    // A route of length 0 answers its first point.
    const CPath still = Make(0, false, 4, {{3, 4, 60}, {3, 4, 80}});
    // The speed is 60, that of the first point, and not the 70 a blend at one half would give.
    ExpectAt(still, 0.5f, {3, 4, 60}, 0, "length 0");
}

TEST(PathModel, EditsKeepTheirIndexRulesAndRecompute)
{
    CPath path;
    EXPECT_EQ(path.GetKind(), 0);
    EXPECT_TRUE(path.GetClosed());
    EXPECT_EQ(path.GetPrecision(), 4);
    // An unknown kind leaves the path straight, whereas a precision out of range is pulled to the
    // nearer limit.
    path.SetKind(5);
    EXPECT_EQ(path.GetKind(), 0);
    path.SetPrecision(12);
    EXPECT_EQ(path.GetPrecision(), 8);
    path.SetPrecision(-3);
    EXPECT_EQ(path.GetPrecision(), 0);
    // A new path is closed; opened here, the lengths below hold no leg back to the start.
    path.SetClosed(false);

    EXPECT_EQ(path.AddPoint(0, 0, 100), 0);
    EXPECT_EQ(path.AddPoint(10, 0, 100), 1);
    path.InsertPoint(2, 10, 10, 100);  // count: appends
    path.InsertPoint(4, 99, 99, 1);     // past count: nothing
    path.InsertPoint(-1, 99, 99, 1);
    // Changing and deleting accept 0 to count - 1 only, so 3 is refused while there are 3 points,
    // although inserting at 3 would append.
    path.ChangePoint(3, 99, 99, 1);
    path.DeletePoint(3);
    path.DeletePoint(-1);
    ASSERT_EQ(path.GetCount(), 3);
    EXPECT_FLOAT_EQ(path.GetPathLength(), 20);
    // Inserting moves the later points up by one. The legs are now 10, 14.14 and 10, which shows
    // that the length was computed anew without a separate call.
    path.InsertPoint(1, 0, 10, 100);  // (0,0) (0,10) (10,0) (10,10)
    EXPECT_FLOAT_EQ(path.GetPathLength(), 10 + float(std::hypot(10, 10)) + 10);
    // The change lays point 1 on point 0, a leg of length 0, and the delete then removes the
    // double.
    path.ChangePoint(1, 0, 0, 100);
    path.DeletePoint(1);  // back to (0,0) (10,0) (10,10)
    EXPECT_FLOAT_EQ(path.GetPathLength(), 20);
    path.SetClosed(true);
    EXPECT_FLOAT_EQ(path.GetPathLength(), 20 + float(std::hypot(10, 10)));

    // An index without a point answers the address of one shared point and never null. Its speed
    // of 1 is what path_get_point_speed reports for such an index.
    EXPECT_EQ(path.GetPoint(3), &g_wayPoint);
    EXPECT_EQ(path.GetPoint(-1), &g_wayPoint);
    EXPECT_FLOAT_EQ(g_wayPoint.speed, 1);
    EXPECT_FLOAT_EQ(path.GetPoint(2)->y, 10);

    CPath copy;
    // The copy owns its points: clearing the source further down leaves its 3 in place.
    copy.Assign(path);
    EXPECT_EQ(copy.GetCount(), 3);
    EXPECT_FLOAT_EQ(copy.GetPathLength(), path.GetPathLength());
    path.Clear();
    EXPECT_EQ(path.GetCount(), 0);
    EXPECT_EQ(path.GetPathLength(), 0);
    // Clear drops the points and the length but keeps the closed setting.
    EXPECT_TRUE(path.GetClosed());
    EXPECT_EQ(copy.GetCount(), 3);
}

TEST(PathModel, TransformsWorkAboutTheBoxCentre)
{
    const struct {
        const char* what;
        // For (0,0) (10,4) the box centre is (5,2). Scaling by 2 and -1 takes (0,0) to 5 - 5 * 2 =
        // -5 and 2 + 2 = 4. Rotating turns counter-clockwise on screen, where y grows downwards,
        // so the point left of the centre moves below it.
        void (*act)(CPath&);
        std::vector<P> from, to;
    } cases[] = {
        {"mirror", [](CPath& p) { p.Mirror(); }, {{0, 0, 10}, {10, 4, 20}}, {{10, 0, 10}, {0, 4, 20}}},
        {"flip", [](CPath& p) { p.Flip(); }, {{0, 0, 10}, {10, 4, 20}}, {{0, 4, 10}, {10, 0, 20}}},
        {"rotate 90", [](CPath& p) { p.Rotate(90); }, {{0, 0, 10}, {10, 0, 20}}, {{5, 5, 10}, {5, -5, 20}}},
        {"scale", [](CPath& p) { p.Scale(2, -1); }, {{0, 0, 10}, {10, 4, 20}}, {{-5, 4, 10}, {15, 0, 20}}},
        {"shift", [](CPath& p) { p.Shift(3, -2); }, {{0, 0, 10}, {10, 4, 20}}, {{3, -2, 10}, {13, 2, 20}}},
        {"reverse", [](CPath& p) { p.Reverse(); }, {{0, 0, 10}, {10, 4, 20}}, {{10, 4, 20}, {0, 0, 10}}},
        {"append to itself", [](CPath& p) { p.Append(&p); }, {{0, 0, 10}, {10, 4, 20}},
         {{0, 0, 10}, {10, 4, 20}, {0, 0, 10}, {10, 4, 20}}},
        {"append none", [](CPath& p) { p.Append(nullptr); }, {{1, 2, 3}}, {{1, 2, 3}}},
        {"empty stays empty", [](CPath& p) { p.Rotate(45); }, {}, {}},
    };
    for (const auto& c : cases) {
        CPath path = Make(0, false, 4, c.from);
        c.act(path);
        // GetPoint would answer the shared point for a missing index instead of failing, so the
        // count has to be right before the points are compared.
        ASSERT_EQ(path.GetCount(), int(c.to.size())) << c.what;
        for (size_t k = 0; k < c.to.size(); ++k) {
            const PathPoint* p = path.GetPoint(int(k));
            EXPECT_NEAR(p->x, c.to[k].x, 1e-4) << c.what << " point " << k;
            EXPECT_NEAR(p->y, c.to[k].y, 1e-4) << c.what << " point " << k;
            EXPECT_FLOAT_EQ(p->speed, float(c.to[k].speed)) << c.what << " point " << k;
        }
        // The route follows the moved points at once.
        if (!c.to.empty()) { EXPECT_NEAR(path.GetPathLength(), Length(c.to), 1e-3) << c.what; }
    }
}

TEST(PathModel, StoredKindAndPrecisionAreKeptAndComputedSafely)
{
    // The points lie directly behind the head, the layout LoadFromChunk reads when it is given
    // only the head's address.
    struct Record {
        YYPathRecord head;
        float points[3][3];
    };
    const struct {
        const char* what;
        int32_t kind, precision;
        int computedAtMost;
    } cases[] = {
        // Any kind but smooth computes as straight.
        {"kind 7", 7, 4, 3},
        // A negative depth has no depth limit and a huge one is past the
        // setter's: both subdivide as deep as precision 8 does, even on a
        // route millions of units long (the piece's 255 points and the two
        // ends), so a file's points cannot ask for memory without bound.
        {"negative precision", 1, -1, 257},
        {"huge precision", 1, 1000, 257},
        {"precision 8", 1, 8, 257},
    };
    for (const auto& c : cases) {
        Record r{};
        // The second 0 is the closed flag, which makes the path open, and the 3 is the number of
        // points that follow.
        r.head = {0, c.kind, 0, c.precision, 3};
        const float points[3][3] = {{0, 0, 100}, {5e6f, 0, 100}, {5e6f, 5e6f, 100}};
        std::memcpy(r.points, points, sizeof points);
        CPath path;
        path.LoadFromChunk(&r.head);
        // Loading keeps both values as stored, past the setters' limits; the bound applies only
        // when the route is computed.
        EXPECT_EQ(path.GetKind(), c.kind) << c.what;
        EXPECT_EQ(path.GetPrecision(), c.precision) << c.what;
        EXPECT_FALSE(path.GetClosed()) << c.what;
        EXPECT_EQ(path.GetCount(), 3) << c.what;
        // For kind 7 the two bounds meet, so its route has exactly 3 points. The smooth cases only
        // have to stay between 3 and 257.
        EXPECT_LE(path.GetComputedCount(), c.computedAtMost) << c.what;
        EXPECT_GE(path.GetComputedCount(), 3) << c.what;
        // An open route ends on the last point itself, and 5e6 is exact in a float, so no
        // tolerance is needed.
        ExpectAt(path, 1.0f, {5e6, 5e6, 100}, 0, c.what);
    }
}

} // namespace
