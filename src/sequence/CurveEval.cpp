/*
 * Turns a channel's control points into a cached polyline and reads values from it. A read first
 * has RefreshCachedPoints compare change stamps, so the line is rebuilt only when it is empty or a
 * point has changed, and then looks up the pair around x. The rebuild picks its construction by
 * channel type; the smooth one works in a shared scratch list. The lookup relies on cached x
 * values in ascending order. CAnimCurve::Evaluate does no lookup and hands out the whole line,
 * shifted and scaled.
 */
#include "sequence/CurveEval.h"

#include <algorithm>
#include <cmath>

#include "core/Console.h"

namespace {

struct ScratchPoint {
    float x;
    float y;
};

// One list shared by every smooth construction (they never overlap: main
// thread only); it grows to the largest channel and never shrinks.
std::vector<ScratchPoint> ScratchPoints;

// The centripetal knot gap between two points: the square root of their
// distance, with coincident points kept apart.
double CatmullRomGap(const ScratchPoint& a, const ScratchPoint& b)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    float d = dx * dx + dy * dy;
    // A squared distance of 0.0001 gives a gap of 0.1. A gap of 0 would make the blends divide by
    // zero, and the doubled end points do coincide.
    if (d == 0.0f) d = 0.0001f;
    // d is already squared, so two roots give the root of the distance: offsets 3 and 4 give 25,
    // then 5, then about 2.236.
    return std::fabs(std::sqrt(std::sqrt(double(d))));
}

// wa * a + wb * b, weights in double, the point rounded to single precision.
ScratchPoint CatmullRomBlend(double wa, const ScratchPoint& a, double wb, const ScratchPoint& b)
{
    return {float(wa * a.x + wb * b.x), float(wa * a.y + wb * b.y)};
}

} // namespace

float CurveEval_Polyline(const CurveCachedPoint* points, int32_t count, float x)
{
    if (count <= 0) return 0.0f;
    if (count == 1) return points[0].value;
    int32_t lo = 0;
    if (count > 2) {
        int32_t hi = count - 1;
        // lo stays below the last point, so lo + 1 is a valid index. For x values 0, 0.3, 0.6 and
        // 1 read at 0.5, mid 1 moves lo to 1, mid 2 moves hi to 2, and the next mid equals lo,
        // which ends on the pair 1 and 2.
        for (int32_t mid = (lo + hi) / 2; mid != lo; mid = (lo + hi) / 2) {
            if (points[mid].x > x) hi = mid;
            else lo = mid;
        }
    }
    const CurveCachedPoint& a = points[lo];
    const CurveCachedPoint& b = points[lo + 1];
    // Two points at the same x form a step with no width to divide by; the earlier value is taken.
    if (a.x == b.x) return a.value;
    return a.value + (b.value - a.value) * (x - a.x) / (b.x - a.x);
}

float CAnimCurveChannel::Evaluate(float x)
{
    RefreshCachedPoints();
    // Reads outside 0 to 1 take the value at 0 or at 1, where CurveEval_Polyline alone would
    // extend the line.
    if (x < 0.0f) x = 0.0f;
    if (x > 1.0f) x = 1.0f;
    return CurveEval_Polyline(m_cachedPoints.data(), int32_t(m_cachedPoints.size()), x);
}

void CAnimCurveChannel::RefreshCachedPoints()
{
    // The stamps taken after a rebuild are fresh counter values, so that a
    // point changed right after it is newer than the channel.
    if (m_cachedPoints.empty()) {
        // An empty line is rebuilt whatever the stamps say, so a channel that yields no points
        // comes through here on each call.
        UpdateCachedPoints(false, true, true);
        m_changeIndex = int32_t(GetNextSeqObjChangeIndex());
        return;
    }
    const int32_t now = int32_t(GetCurrSeqObjChangeIndex());
    // m_updateIndex is the counter as of the last check; until the counter passes it, the points
    // need no scan.
    if (m_updateIndex >= now) return;
    for (CCurvePoint* point : m_points) {
        if (!point || !point->IsDirty(m_changeIndex)) continue;
        m_updateIndex = now;
        UpdateCachedPoints(false, true, true);
        m_changeIndex = int32_t(GetNextSeqObjChangeIndex());
        return;
    }
    m_updateIndex = now;
}

void CAnimCurveChannel::UpdateCachedPoints(bool first, bool clamp, bool normalise)
{
    // Cleared first, so a construction that gives up for want of points leaves the line empty.
    // Types other than smooth and Bezier copy their points in list order.
    m_cachedPoints.clear();
    if (m_type == kAnimCurveSmooth) {
        ComputeCatmullRom(first, clamp, normalise);
    } else if (m_type == kAnimCurveBezier) {
        ComputeBezier();
    } else {
        for (const CCurvePoint* point : m_points)
            if (point) m_cachedPoints.push_back({point->m_x, point->m_value});
    }
    for (const CCurvePoint* point : m_points)
        if (point && point->m_changeIndex > m_changeIndex) m_changeIndex = point->m_changeIndex;
}

// Samples each segment m_iterations times and closes with the last point: 4 points and 8
// iterations give 3 * 8 + 1 = 25 cached points.
void CAnimCurveChannel::ComputeCatmullRom(bool, bool clamp, bool normalise)
{
    std::vector<const CCurvePoint*> points;
    for (const CCurvePoint* point : m_points)
        if (point) points.push_back(point);
    const size_t n = points.size();
    if (n < 2) {
        DebugConsoleOutput("Cannot evaluate catmull-rom animation curve, a minimum of 2 points is required\n");
        return;
    }
    float lo = 0.0f;
    float range = 1.0f;
    if (normalise) {
        float hi = points[0]->m_value;
        lo = hi;
        for (const CCurvePoint* point : points) {
            lo = std::min(lo, point->m_value);
            hi = std::max(hi, point->m_value);
        }
        // Knot gaps mix x and value distances, so large values would swamp x. Values from 10 to 30
        // give lo 10 and range 20, and 30 becomes 1. The minimum of 1 keeps a flat channel from
        // dividing by zero.
        range = std::max(hi - lo, 1.0f);
    }
    const float scale = 1.0f / range;
    if (ScratchPoints.size() < n + 2) ScratchPoints.resize(n + 2);
    for (size_t i = 0; i < n; ++i)
        ScratchPoints[i + 1] = {points[i]->m_x, normalise ? (points[i]->m_value - lo) * scale : points[i]->m_value};
    // The end points are doubled so that the first and last segments have neighbours.
    ScratchPoints[0] = ScratchPoints[1];
    ScratchPoints[n + 1] = ScratchPoints[n];

    const int32_t k = m_iterations;
    for (size_t s = 0; s + 1 < n; ++s) {
        const ScratchPoint p0 = ScratchPoints[s], p1 = ScratchPoints[s + 1], p2 = ScratchPoints[s + 2],
                           p3 = ScratchPoints[s + 3];
        const double t1 = CatmullRomGap(p0, p1);
        const double t2 = t1 + CatmullRomGap(p1, p2);
        const double t3 = t2 + CatmullRomGap(p2, p3);
        float previous = p1.x;
        for (int32_t j = 0; j < k; ++j) {
            // With j at 0 the sample falls on p1; the segment's end is left to the next segment,
            // or to the point added after the loops.
            const double t = t1 + j * (t2 - t1) / k;
            // Barry and Goldman's pyramid of linear blends.
            const ScratchPoint a1 = CatmullRomBlend((t1 - t) / t1, p0, t / t1, p1);
            const ScratchPoint a2 = CatmullRomBlend((t2 - t) / (t2 - t1), p1, (t - t1) / (t2 - t1), p2);
            const ScratchPoint a3 = CatmullRomBlend((t3 - t) / (t3 - t2), p2, (t - t2) / (t3 - t2), p3);
            const ScratchPoint b1 = CatmullRomBlend((t2 - t) / t2, a1, t / t2, a2);
            const ScratchPoint b2 = CatmullRomBlend((t3 - t) / (t3 - t1), a2, (t - t1) / (t3 - t1), a3);
            const ScratchPoint c = CatmullRomBlend((t2 - t) / (t2 - t1), b1, (t - t1) / (t2 - t1), b2);
            // A sample never runs back past the one before it nor beyond the segment's end.
            const float x = clamp ? std::min(std::max(c.x, previous), p2.x) : c.x;
            // Carrying the clamped x forward keeps the cached x values from descending within a
            // segment, as the halving search needs.
            previous = x;
            // Undoes the normalising: 0.5 with range 20 and lo 10 gives 20. Without normalising,
            // range 1 and lo 0 change nothing.
            m_cachedPoints.push_back({x, std::fma(c.y, range, lo)});
        }
    }
    m_cachedPoints.push_back({points[n - 1]->m_x, points[n - 1]->m_value});
}

void CAnimCurveChannel::ComputeBezier()
{
    std::vector<const CCurvePoint*> points;
    for (const CCurvePoint* point : m_points)
        if (point) points.push_back(point);
    const size_t n = points.size();
    if (n < 2) {
        DebugConsoleOutput("Cannot evaluate bezier animation curve, a minimum of 2 points is required\n");
        return;
    }
    if (m_iterations >= 1) {
        // Twice the iterations per segment, in 64 bits so that doubling cannot overflow: 3 points
        // and 4 iterations give 2 * 8 + 1 = 17 cached points.
        const int64_t m = int64_t(m_iterations) * 2;
        const float step = 1.0f / float(m);
        for (size_t s = 0; s + 1 < n; ++s) {
            const CCurvePoint& a = *points[s];
            const CCurvePoint& b = *points[s + 1];
            // Handles are offsets from their own point: the outgoing one of a and the incoming one
            // of b place the two inner control points.
            const float c1x = a.m_x + a.m_outDX, c1y = a.m_value + a.m_outDY;
            const float c2x = b.m_x + b.m_inDX, c2y = b.m_value + b.m_inDY;
            for (int64_t j = 0; j < m; ++j) {
                const float f = step * float(j);
                const float u = 1.0f - f;
                const float w0 = u * u * u, w1 = 3.0f * u * u * f, w2 = 3.0f * u * f * f, w3 = f * f * f;
                m_cachedPoints.push_back(
                    {w0 * a.m_x + w1 * c1x + w2 * c2x + w3 * b.m_x, w0 * a.m_value + w1 * c1y + w2 * c2y + w3 * b.m_value});
            }
        }
    }
    m_cachedPoints.push_back({points[n - 1]->m_x, points[n - 1]->m_value});
}

// Appends to row without clearing it; a channel index out of range or a null channel leaves it as
// it was. With start 10 and length 40, a point at x 0.25 lands at 20.
void CAnimCurve::Evaluate(std::vector<CurveCachedPoint>& row, int32_t channel, float start, float length, float scale)
{
    if (channel < 0 || size_t(channel) >= m_channels.size() || !m_channels[size_t(channel)]) return;
    CAnimCurveChannel* c = m_channels[size_t(channel)];
    c->RefreshCachedPoints();
    for (const CurveCachedPoint& p : c->m_cachedPoints) row.push_back({start + p.x * length, p.value * scale});
}
