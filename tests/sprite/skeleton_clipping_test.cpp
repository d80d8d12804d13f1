// Clipping and bounds of a posed skeleton against numpy: a region clipped
// by a concave clipping polygon covers the area of their intersection
// (sampled on a fine grid), its clipped vertices keep the region's texture
// mapping, and clipping ends after the end slot; a concave bounding box
// holds the points and crosses the segments that an even-odd test and a
// segment test say it does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "SkeletonModel.h"
#include "sprite/skeleton/SkeletonBounds.h"
#include "sprite/skeleton/SkeletonClipping.h"
#include "sprite/skeleton/SkeletonJson.h"

namespace {

using namespace skeletontest;

// The region name img matches the attachment's name in kSkeleton, and its 40 by 20 size matches
// the attachment's. It sits at (16, 32) on a 128 square page, so its uvs run over part of the
// page, u from 0.125 to 0.4375, and a clipper that assumed 0 to 1 would fail the uv check.
constexpr const char* kAtlas = "page.png\nsize: 128, 128\nimg\nbounds: 16, 32, 40, 20\n";

// Two bones so the polygons are turned and scaled; the clip is an L shape.
constexpr const char* kSkeleton = R"({
"bones": [ { "name": "root" }, { "name": "b", "parent": "root", "x": 5, "y": -3, "rotation": 25, "scaleX": 1.5 } ],
"slots": [
  { "name": "clip", "bone": "b", "attachment": "clip" },
  { "name": "img", "bone": "b", "attachment": "img" },
  { "name": "box", "bone": "b", "attachment": "box" }
],
"skins": [ { "name": "default", "attachments": {
  "clip": { "clip": { "type": "clipping", "end": "img", "vertexCount": 6,
                      "vertices": [ -30, -15, 10, -15, 10, 0, -5, 0, -5, 20, -30, 20 ] } },
  "img": { "img": { "x": -2, "y": 3, "rotation": 10, "width": 40, "height": 20 } },
  "box": { "box": { "type": "boundingbox", "vertexCount": 6,
                    "vertices": [ -30, -15, 10, -15, 10, 0, -5, 0, -5, 20, -30, 20 ] } }
} } ]
})";

// argv: a file of numbers: the clip polygon, the quad and its uvs, the
// clipped vertices and uvs, the bounding polygon, test points, segments.
constexpr const char* kNumpy = R"PY(
import json, sys
import numpy as np
d = json.load(open(sys.argv[1]))
def inside(poly, x, y):
    poly = np.asarray(poly).reshape(-1, 2)
    res = np.zeros(np.shape(x), bool)
    j = len(poly) - 1
    for i in range(len(poly)):
        xi, yi = poly[i]; xj, yj = poly[j]
        cross = ((yi > y) != (yj > y)) & (x < (xj - xi) * (y - yi) / (yj - yi + 1e-300) + xi)
        res ^= cross
        j = i
    return res
clip, quad = np.array(d["clip"]).reshape(-1, 2), np.array(d["quad"]).reshape(-1, 2)
lo, hi = np.minimum(clip.min(0), quad.min(0)), np.maximum(clip.max(0), quad.max(0))
n = 1500
xs = np.linspace(lo[0], hi[0], n); ys = np.linspace(lo[1], hi[1], n)
X, Y = np.meshgrid(xs, ys)
both = inside(clip, X, Y) & inside(quad, X, Y)
area = both.mean() * (hi[0] - lo[0]) * (hi[1] - lo[1])
# uv = A [x, y, 1], fitted on the quad's corners
A = np.linalg.lstsq(np.c_[quad, np.ones(4)], np.array(d["quadUVs"]).reshape(-1, 2), rcond=None)[0]
v = np.array(d["clipped"]).reshape(-1, 2)
uv_error = float(np.abs(np.c_[v, np.ones(len(v))] @ A - np.array(d["clippedUVs"]).reshape(-1, 2)).max()) if len(v) else 0.0
pts = np.array(d["points"]).reshape(-1, 2)
contains = inside(d["box"], pts[:, 0], pts[:, 1]).astype(int).tolist()
def crosses(poly, a, b):
    poly = np.asarray(poly).reshape(-1, 2)
    def orient(p, q, r): return np.sign((q[0]-p[0])*(r[1]-p[1]) - (q[1]-p[1])*(r[0]-p[0]))
    for i in range(len(poly)):
        c, e = poly[i - 1], poly[i]
        if orient(a, b, c) * orient(a, b, e) <= 0 and orient(c, e, a) * orient(c, e, b) <= 0:
            return 1
    return 0
segs = np.array(d["segments"]).reshape(-1, 4)
print(area, uv_error, " ".join(map(str, contains)), "|", " ".join(str(crosses(d["box"], s[:2], s[2:])) for s in segs))
)PY";

// Writes n floats, not n points, as a JSON array for the Python script. An empty input gives "[]",
// which the script accepts for the clipped vertices. The stream's default six significant digits
// put a coordinate near 45 within 0.00005, well inside the tolerances checked below.
std::string Numbers(const float* v, size_t n)
{
    std::ostringstream out;
    out << "[";
    for (size_t i = 0; i < n; ++i) out << (i ? "," : "") << v[i];
    out << "]";
    return out.str();
}

// Runs the clipper and the bounds first, then sends their inputs and results to one Python run and
// reads its verdicts back in the order the script prints them: area, uv error, one flag per point,
// a bar, one flag per segment.
TEST(SkeletonClipping, ClippedRegionCoversTheIntersectionAndBoundsAgreeWithNumpy)
{
    spAtlas* atlas = spAtlas_create(kAtlas, int(std::strlen(kAtlas)), "", nullptr);
    spSkeletonJson* json = spSkeletonJson_create(atlas);
    spSkeletonData* data = spSkeletonJson_readSkeletonData(json, kSkeleton);
    ASSERT_NE(data, nullptr) << json->error;
    spSkeleton* skeleton = spSkeleton_create(data);
    // The world vertices computed below come from the bones' world transforms, so this has to run
    // first.
    spSkeleton_updateWorldTransform(skeleton);
    // Slots keep their order in kSkeleton: 0 is the clip, 1 the image, 2 the bounding box.
    spSlot* clipSlot = skeleton->slots[0];
    spSlot* img = skeleton->slots[1];

    std::vector<float> clip(12), quad(8);
    auto* clipping = static_cast<spClippingAttachment*>(clipSlot->attachment);
    // The 12 counts floats, two for each of the six vertices, and the stride of 2 packs the x, y
    // pairs without gaps.
    spVertexAttachment_computeWorldVertices(clipping, clipSlot, 0, 12, clip.data(), 0, 2);
    auto* region = static_cast<spRegionAttachment*>(img->attachment);
    spRegionAttachment_computeWorldVertices(region, img, quad.data(), 0, 2);

    spSkeletonClipping* clipper = spSkeletonClipping_create();
    EXPECT_GT(spSkeletonClipping_clipStart(clipper, clipSlot, clipping), 0);
    EXPECT_TRUE(spSkeletonClipping_isClipping(clipper));
    // The quad as two triangles sharing the diagonal from corner 0 to corner 2.
    unsigned short indices[6] = {0, 1, 2, 2, 3, 0};
    spSkeletonClipping_clipTriangles(clipper, quad.data(), 8, indices, 6, region->uvs, 2);
    // Copied by value, because the request below is built after the clipper is disposed.
    const std::vector<float> clipped = clipper->clippedVertices, clippedUVs = clipper->clippedUVs;
    double area = 0;
    // Only a reference into the clipper, so the area has to be summed before the clipper is
    // disposed.
    const auto& t = clipper->clippedTriangles;
    ASSERT_EQ(t.size() % 3, 0u);
    for (size_t i = 0; i < t.size(); i += 3) {
        const float *a = &clipped[2 * t[i]], *b = &clipped[2 * t[i + 1]], *c = &clipped[2 * t[i + 2]];
        // Half the cross product of two edges, made absolute so that winding does not matter. The
        // sum equals the covered area only if the triangles do not overlap; any part covered twice
        // would push it above the sampled area.
        area += std::fabs((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])) / 2;
    }
    // Clipping goes on through the end slot and stops after it.
    spSkeletonClipping_clipEnd(clipper, clipSlot);
    // The clip's own slot is not the end slot named in the skeleton, which is img, so clipping
    // must still be on here.
    EXPECT_TRUE(spSkeletonClipping_isClipping(clipper));
    spSkeletonClipping_clipEnd(clipper, img);
    EXPECT_FALSE(spSkeletonClipping_isClipping(clipper));
    spSkeletonClipping_dispose(clipper);

    spSkeletonBounds* bounds = spSkeletonBounds_create();
    spSkeletonBounds_update(bounds, skeleton, 1);
    // The clipping attachment has the same six vertices, but only the bounding box may be counted.
    ASSERT_EQ(bounds->count, 1);
    std::vector<float> points, segments;
    // A 12 by 12 grid from (-45, -40) to (44.1, 40.3). The posed box spans about -44.2 to 24.9 in
    // x and -35.6 to 12 in y, so points fall both inside and outside it.
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 12; ++j) points.insert(points.end(), {-45.0f + 8.1f * i, -40.0f + 7.3f * j});
    // Each segment starts at y = -40, below the box. The first, from (-50, -40) to (-30, 10),
    // crosses its left edge; the last, from (44.5, -40) to (40.5, 56.5), passes to its right.
    for (int i = 0; i < 16; ++i)
        segments.insert(segments.end(), {-50.0f + 6.3f * i, -40.0f, -30.0f + 4.7f * i, 10.0f + 3.1f * i});
    std::ostringstream request;
    // The keys must match those kNumpy reads from d.
    request << "{\"clip\":" << Numbers(clip.data(), clip.size()) << ",\"quad\":" << Numbers(quad.data(), 8)
            << ",\"quadUVs\":" << Numbers(region->uvs, 8) << ",\"clipped\":" << Numbers(clipped.data(), clipped.size())
            << ",\"clippedUVs\":" << Numbers(clippedUVs.data(), clippedUVs.size())
            << ",\"box\":" << Numbers(bounds->polygons[0].vertices.data(), size_t(bounds->polygons[0].count))
            << ",\"points\":" << Numbers(points.data(), points.size())
            << ",\"segments\":" << Numbers(segments.data(), segments.size()) << "}";
    const std::string dir = testing::TempDir(), input = dir + "skeleton_clip.json", script = dir + "skeleton_clip.py";
    for (const auto& [path, text] : {std::pair{input, request.str()}, std::pair{script, std::string(kNumpy)}})
        if (FILE* f = std::fopen(path.c_str(), "w")) {
            std::fputs(text.c_str(), f);
            std::fclose(f);
        }
    // Standard error is merged into the output so that a Python failure appears in the assertion
    // messages.
    FILE* pipe = popen(("/usr/bin/python3 '" + script + "' '" + input + "' 2>&1").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[8192];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    pclose(pipe);
    std::istringstream in(out);
    // These starting values fail the checks below. Empty output leaves them as they are, and
    // output starting with an error text sets the area to 0.
    double expectedArea = -1, uvError = 1;
    in >> expectedArea >> uvError;
    // Also rules out an empty intersection, where the script reports a uv error of 0 without
    // comparing anything.
    ASSERT_GT(expectedArea, 10) << out;
    // The script's area is the share of a 1500 by 1500 grid lying in both polygons, an
    // approximation, hence the one percent.
    EXPECT_NEAR(area, expectedArea, expectedArea * 0.01);
    EXPECT_LT(uvError, 1e-4);
    for (size_t i = 0; i < points.size() / 2; ++i) {
        int inside = -1;
        in >> inside;
        // The lookup returns the polygon hit or null, so the test for null is compared with the
        // script's flag.
        EXPECT_EQ(spSkeletonBounds_containsPoint(bounds, points[2 * i], points[2 * i + 1]) != nullptr, inside == 1)
            << points[2 * i] << ", " << points[2 * i + 1];
    }
    std::string bar;
    in >> bar;
    // Finding the bar here shows that exactly one flag was read per point. With a flag missing,
    // the integer read would have failed on the bar and left this string empty.
    ASSERT_EQ(bar, "|") << out;
    for (size_t i = 0; i < segments.size() / 4; ++i) {
        int crosses = -1;
        in >> crosses;
        const float* s = &segments[4 * i];
        EXPECT_EQ(spSkeletonBounds_intersectsSegment(bounds, s[0], s[1], s[2], s[3]) != nullptr, crosses == 1)
            << "segment " << i;
    }
    // Released in reverse order of creation, so that nothing outlives what it was built from.
    spSkeletonBounds_dispose(bounds);
    spSkeleton_dispose(skeleton);
    spSkeletonData_dispose(data);
    spSkeletonJson_dispose(json);
    spAtlas_dispose(atlas);
}

}  // namespace
