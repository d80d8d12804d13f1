// Curve channels of a packed game evaluated as game code would read them:
// linear, smooth and Bezier channels against a model written here from the
// definitions (the smooth spline in its Hermite form, the Bezier one by de
// Casteljau, all in double precision) at 1,000 points each; the worked
// cases at the ends and steps; the cached forms' sizes; channels with too
// few points; and a point's change seen by the next evaluation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/Array.h"
#include "core/RValue.h"
#include "harness/GameHarness.h"
#include "sequence/AnimCurve.h"

namespace {

struct ModelPoint {
    double x, v, inDx, inDy, outDx, outDy;
};

struct ModelSample {
    double x, v;
};

// The description's numbers as the file stores them (single precision).
std::vector<ModelPoint> Stored(std::vector<ModelPoint> points)
{
    for (ModelPoint& p : points)
        for (double* f : {&p.x, &p.v, &p.inDx, &p.inDy, &p.outDx, &p.outDy}) *f = double(float(*f));
    return points;
}

// Centripetal Catmull-Rom through the points, values scaled to [0, 1] by the
// larger of their range and 1, the ends doubled; each segment sampled k
// times from its start by the cubic Hermite form whose tangents the knots
// give, x kept from running back or past the segment's end.
std::vector<ModelSample> SmoothModel(const std::vector<ModelPoint>& pts, int k)
{
    double lo = pts[0].v, hi = pts[0].v;
    for (const ModelPoint& p : pts) lo = std::min(lo, p.v), hi = std::max(hi, p.v);
    const double range = std::max(hi - lo, 1.0);
    std::vector<ModelSample> q;
    for (const ModelPoint& p : pts) q.push_back({p.x, (p.v - lo) / range});
    q.insert(q.begin(), q.front());
    q.push_back(q.back());
    auto gap = [](ModelSample a, ModelSample b) {
        double d = (b.x - a.x) * (b.x - a.x) + (b.v - a.v) * (b.v - a.v);
        return std::pow(d == 0 ? 1e-4 : d, 0.25);
    };
    std::vector<ModelSample> out;
    for (size_t s = 0; s + 1 < pts.size(); ++s) {
        const ModelSample P[4] = {q[s], q[s + 1], q[s + 2], q[s + 3]};
        const double t0 = 0, t1 = gap(P[0], P[1]), t2 = t1 + gap(P[1], P[2]), t3 = t2 + gap(P[2], P[3]);
        const double h = t2 - t1;
        auto tangent = [&](double ModelSample::*c, int i) {
            const double ta[4] = {t0, t1, t2, t3};
            return h * ((P[i].*c - P[i - 1].*c) / (ta[i] - ta[i - 1]) - (P[i + 1].*c - P[i - 1].*c) / (ta[i + 1] - ta[i - 1]) +
                        (P[i + 1].*c - P[i].*c) / (ta[i + 1] - ta[i]));
        };
        double prev = P[1].x;
        for (int j = 0; j < k; ++j) {
            const double u = double(j) / k;
            const double h00 = 2 * u * u * u - 3 * u * u + 1, h10 = u * u * u - 2 * u * u + u;
            const double h01 = -2 * u * u * u + 3 * u * u, h11 = u * u * u - u * u;
            auto at = [&](double ModelSample::*c) {
                return h00 * P[1].*c + h10 * tangent(c, 1) + h01 * P[2].*c + h11 * tangent(c, 2);
            };
            const double x = std::min(std::max(at(&ModelSample::x), prev), P[2].x);
            prev = x;
            out.push_back({x, at(&ModelSample::v) * range + lo});
        }
    }
    out.push_back({pts.back().x, pts.back().v});
    return out;
}

// Cubic Bezier segments from each point through its out-handle and the next
// point's in-handle, 2k samples each by repeated halving blends.
std::vector<ModelSample> BezierModel(const std::vector<ModelPoint>& pts, int k)
{
    std::vector<ModelSample> out;
    for (size_t s = 0; k >= 1 && s + 1 < pts.size(); ++s) {
        const ModelPoint &a = pts[s], &b = pts[s + 1];
        const ModelSample c[4] = {{a.x, a.v}, {a.x + a.outDx, a.v + a.outDy}, {b.x + b.inDx, b.v + b.inDy}, {b.x, b.v}};
        for (int j = 0; j < 2 * k; ++j) {
            const double f = double(j) / (2 * k);
            ModelSample w[4] = {c[0], c[1], c[2], c[3]};
            for (int level = 3; level > 0; --level)
                for (int i = 0; i < level; ++i) w[i] = {w[i].x + f * (w[i + 1].x - w[i].x), w[i].v + f * (w[i + 1].v - w[i].v)};
            out.push_back(w[0]);
        }
    }
    out.push_back({pts.back().x, pts.back().v});
    return out;
}

// A polyline read at x in [0, 1]: the last pair before the final point whose
// start is not beyond x (the first pair when none), interpolated.
double PolylineModel(const std::vector<ModelSample>& s, double x)
{
    x = std::clamp(x, 0.0, 1.0);
    size_t i = 0;
    for (size_t j = 0; j + 1 < s.size(); ++j)
        if (s[j].x <= x) i = j;
    if (s[i].x == s[i + 1].x) return s[i].v;
    return s[i].v + (s[i + 1].v - s[i].v) * (x - s[i].x) / (s[i + 1].x - s[i].x);
}

std::string PointLines(const std::vector<ModelPoint>& pts)
{
    std::string text;
    char line[160];
    for (const ModelPoint& p : pts) {
        snprintf(line, sizeof line, "point %.9g %.9g %.9g %.9g %.9g %.9g; ", p.x, p.v, p.inDx, p.inDy, p.outDx, p.outDy);
        text += line;
    }
    return text;
}

const std::vector<ModelPoint> kLinearPoints = {{0, 3, 0, 0, 0, 0},       {0.15, -7.5, 0, 0, 0, 0}, {0.4, 12.25, 0, 0, 0, 0},
                                               {0.4, 20, 0, 0, 0, 0},    {0.72, 1.1, 0, 0, 0, 0},  {1, 9, 0, 0, 0, 0}};
// Uneven spacing and a value range far above 1, so the scaling matters.
const std::vector<ModelPoint> kSmoothPoints = {{0, 0, 0, 0, 0, 0},      {0.1, 40, 0, 0, 0, 0},  {0.35, -25, 0, 0, 0, 0},
                                               {0.4, -24, 0, 0, 0, 0},  {0.8, 90, 0, 0, 0, 0},  {1, 10, 0, 0, 0, 0}};
// Values within less than 1 of each other: scaled by 1.
const std::vector<ModelPoint> kSmallSmoothPoints = {
    {0, 0.2, 0, 0, 0, 0}, {0.3, 0.9, 0, 0, 0, 0}, {0.7, 0.1, 0, 0, 0, 0}, {1, 0.5, 0, 0, 0, 0}};
const std::vector<ModelPoint> kBezierPoints = {{0, 0, 0, 0, 0.2, 30},         {0.45, 50, -0.1, 10, 0.15, -40},
                                               {0.6, -20, -0.05, 5, 0.1, 0},  {1, 5, -0.3, -15, 0, 0}};

const std::string kGame = "header { version 17; room_order 0 }\n"
                          "rooms { room \"rm\" { size 16 16 } }\n"
                          "animcurves {\n"
                          "  curve \"model\" {\n"
                          "    channel \"linear\" { type linear; " +
                          PointLines(kLinearPoints) +
                          "}\n"
                          "    channel \"smooth\" { type smooth; iterations 16; " +
                          PointLines(kSmoothPoints) +
                          "}\n"
                          "    channel \"small\" { type smooth; iterations 7; " +
                          PointLines(kSmallSmoothPoints) +
                          "}\n"
                          "    channel \"bezier\" { type bezier; iterations 12; " +
                          PointLines(kBezierPoints) +
                          "}\n"
                          "  }\n"
                          "  curve \"cases\" {\n"
                          "    channel \"a\" { point 0 0; point 1 10 }\n"
                          "    channel \"b\" { point 0.2 0; point 0.6 4 }\n"
                          "    channel \"step\" { point 0 0; point 0.5 10; point 0.5 20; point 1 20 }\n"
                          "    channel \"empty\" { }\n"
                          "    channel \"one\" { point 0.3 7 }\n"
                          "    channel \"smooth2\" { type smooth; point 0 0; point 1 1 }\n"
                          "    channel \"flat\" { type smooth; point 0 5; point 0.5 5; point 1 5 }\n"
                          "    channel \"negative\" { type smooth; point 0 -10; point 1 -5 }\n"
                          "    channel \"smooth1\" { type smooth; point 0.5 3 }\n"
                          "    channel \"bezier2\" { type bezier; point 0 0; point 1 1 }\n"
                          "    channel \"bezier1\" { type bezier; point 0.5 3 }\n"
                          "    channel \"smooth0\" { type smooth; iterations 0; point 0 1; point 0.5 2; point 1 3 }\n"
                          "    channel \"bezier0\" { type bezier; iterations 0; point 0 1; point 0.5 2; point 1 3 }\n"
                          "  }\n"
                          "}\n";

CAnimCurveChannel* ChannelNamed(const char* curveName, const char* channelName)
{
    CAnimCurve* curve = g_AnimCurveManager.GetCurveFromID(AnimCurve_Find(curveName));
    if (!curve) return nullptr;
    for (CAnimCurveChannel* c : curve->m_channels)
        if (c && c->m_name && *c->m_name == channelName) return c;
    return nullptr;
}

TEST(CurveEval, ChannelsOfEachKindFollowTheModelAtAThousandPoints)
{
    struct Kind {
        const char* channel;
        std::vector<ModelSample> model;
        double tolerance;  // single-precision arithmetic over values of this size
        double largest = -1;
    } kinds[] = {
        {"linear", {}, 1e-5},
        {"smooth", SmoothModel(Stored(kSmoothPoints), 16), 1e-4},
        {"small", SmoothModel(Stored(kSmallSmoothPoints), 7), 1e-5},
        {"bezier", BezierModel(Stored(kBezierPoints), 12), 1e-4},
    };
    for (const ModelPoint& p : Stored(kLinearPoints)) kinds[0].model.push_back({p.x, p.v});
    size_t cached[4] = {};
    solvane::harness::RunOptions options;
    options.frames = 2;
    options.afterTick = [&](int64_t frame) {
        if (frame != 1) return;
        for (size_t k = 0; k < std::size(kinds); ++k) {
            CAnimCurveChannel* channel = ChannelNamed("model", kinds[k].channel);
            ASSERT_NE(channel, nullptr) << kinds[k].channel;
            // Past both ends too: x is held to [0, 1].
            for (int i = 0; i < 1000; ++i) {
                const double x = -0.05 + 1.1 * i / 999.0;
                const double got = channel->Evaluate(float(x));
                const double want = PolylineModel(kinds[k].model, double(float(x)));
                kinds[k].largest = std::max(kinds[k].largest, std::fabs(got - want));
                EXPECT_NEAR(got, want, kinds[k].tolerance) << kinds[k].channel << " at x = " << x;
            }
            cached[k] = channel->m_cachedPoints.size();
        }
    };
    const auto run = solvane::harness::RunDescription(kGame, options);
    ASSERT_TRUE(run.Contains("Entering main loop.")) << run.log;
    EXPECT_EQ(cached[0], 6u);
    EXPECT_EQ(cached[1], 5u * 16 + 1);
    EXPECT_EQ(cached[2], 3u * 7 + 1);
    EXPECT_EQ(cached[3], 3u * 24 + 1);
    for (const Kind& k : kinds) printf("largest difference from the model, %s: %.3g\n", k.channel, k.largest);
}

TEST(CurveEval, WorkedCasesShortChannelsAndCachedForms)
{
    struct Case {
        const char* channel;
        float x;
        float value;
    } const cases[] = {
        {"a", 0.25f, 2.5f},  {"a", -1, 0},  {"a", 2, 10},          // x held to [0, 1]
        {"b", 0, -2},        {"b", 1, 8},                           // the only pair extended
        {"step", 0.5f, 20},  {"step", 0.49f, 9.8f},                 // the later of two points at one x
        {"empty", 0.5f, 0},  {"one", 0.1f, 7}, {"one", 0.9f, 7},   // fewer than two points
        {"smooth1", 0.5f, 0}, {"bezier1", 0.5f, 0},                 // no cached form
        {"smooth0", 0.2f, 3}, {"bezier0", 0.2f, 3},                 // only the last point cached
        {"negative", 0, -10}, {"negative", 1, -5},
    };
    struct Form {
        const char* channel;
        size_t count;
    } const forms[] = {{"smooth2", 17}, {"bezier2", 33}, {"flat", 33}, {"smooth1", 0},
                       {"bezier1", 0},  {"smooth0", 1},  {"bezier0", 1}, {"negative", 17}};
    std::vector<float> values;
    std::vector<size_t> counts;
    std::vector<CurveCachedPoint> smooth2, bezier2, flat, negative;
    solvane::harness::RunOptions options;
    options.frames = 2;
    options.afterTick = [&](int64_t frame) {
        if (frame != 1) return;
        for (const Case& c : cases) {
            CAnimCurveChannel* channel = ChannelNamed("cases", c.channel);
            values.push_back(channel ? channel->Evaluate(c.x) : -999.0f);
        }
        for (const Form& f : forms) {
            CAnimCurveChannel* channel = ChannelNamed("cases", f.channel);
            if (channel) channel->Evaluate(0.5f);
            counts.push_back(channel ? channel->m_cachedPoints.size() : 999);
        }
        smooth2 = ChannelNamed("cases", "smooth2")->m_cachedPoints;
        bezier2 = ChannelNamed("cases", "bezier2")->m_cachedPoints;
        flat = ChannelNamed("cases", "flat")->m_cachedPoints;
        negative = ChannelNamed("cases", "negative")->m_cachedPoints;
    };
    const auto run = solvane::harness::RunDescription(kGame, options);
    ASSERT_TRUE(run.Contains("Entering main loop.")) << run.log;
    ASSERT_EQ(values.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_NEAR(values[i], cases[i].value, 1e-5) << cases[i].channel << " at " << cases[i].x;
    ASSERT_EQ(counts.size(), std::size(forms));
    for (size_t i = 0; i < std::size(forms); ++i) EXPECT_EQ(counts[i], forms[i].count) << forms[i].channel;
    EXPECT_TRUE(run.Contains("Cannot evaluate catmull-rom animation curve, a minimum of 2 points is required"));
    EXPECT_TRUE(run.Contains("Cannot evaluate bezier animation curve, a minimum of 2 points is required"));

    // Two points at (0, 0) and (1, 1): the samples start and end on them and
    // lie on the line between; the Bezier ones crowd towards the ends.
    ASSERT_EQ(smooth2.size(), 17u);
    EXPECT_EQ(smooth2.front().x, 0.0f);
    EXPECT_EQ(smooth2.front().value, 0.0f);
    EXPECT_EQ(smooth2.back().x, 1.0f);
    EXPECT_EQ(smooth2.back().value, 1.0f);
    for (const CurveCachedPoint& p : smooth2) EXPECT_NEAR(p.value, p.x, 1e-6);
    ASSERT_EQ(bezier2.size(), 33u);
    for (const CurveCachedPoint& p : bezier2) EXPECT_NEAR(p.value, p.x, 1e-6);
    EXPECT_LT(bezier2[1].x - bezier2[0].x, bezier2[16].x - bezier2[15].x);
    EXPECT_LT(bezier2[32].x - bezier2[31].x, bezier2[16].x - bezier2[15].x);
    for (const CurveCachedPoint& p : flat) EXPECT_EQ(p.value, 5.0f);
    // Values -10 and -5 are scaled by their range, 5, and come back whole.
    for (size_t i = 1; i < negative.size(); ++i) EXPECT_GE(negative[i].value, negative[i - 1].value - 1e-5f);
    EXPECT_EQ(negative.back().value, -5.0f);
}

// A point changed through its "value" property right after an evaluation
// reaches the next one; placed on a timeline the same cached form is
// stretched and scaled.
TEST(CurveEval, PointChangesReachTheNextEvaluation)
{
    std::vector<float> seen;
    std::vector<CurveCachedPoint> row;
    solvane::harness::RunOptions options;
    options.frames = 2;
    options.afterTick = [&](int64_t frame) {
        if (frame != 1) return;
        CAnimCurveChannel* channel = ChannelNamed("cases", "a");
        ASSERT_NE(channel, nullptr);
        CCurvePoint* last = channel->m_points[1];
        RValue* property = last->m_prototype->FindValue("value");
        ASSERT_NE(property, nullptr);
        for (double v : {10.0, 30.0, -2.0}) {
            RValue value;
            SetReal(&value, v);
            SET_RValue_Property(property, &value, last, ARRAY_INDEX_NO_INDEX);
            seen.push_back(channel->Evaluate(0.5f));
            seen.push_back(channel->Evaluate(1.0f));
        }
        CAnimCurve* curve = g_AnimCurveManager.GetCurveFromID(AnimCurve_Find("cases"));
        curve->Evaluate(row, 0, 100.0f, 60.0f, 0.5f);
        curve->Evaluate(row, 99, 0.0f, 1.0f, 1.0f);
    };
    const auto run = solvane::harness::RunDescription(kGame, options);
    ASSERT_TRUE(run.Contains("Entering main loop.")) << run.log;
    EXPECT_EQ(seen, (std::vector<float>{5, 10, 15, 30, -1, -2}));
    ASSERT_EQ(row.size(), 2u);
    EXPECT_EQ(row[0].x, 100.0f);
    EXPECT_EQ(row[0].value, 0.0f);
    EXPECT_EQ(row[1].x, 160.0f);
    EXPECT_EQ(row[1].value, -1.0f);
}

} // namespace
