/*
 * Builds a convex polygon around the opaque pixels of a sprite frame and hands it to scripts as a
 * flat array of coordinates. GenConvHull fetches the bitmap and lets EdgePoints pick the outermost
 * pixels of each row, bottom row first. It then sorts them by angle around the first point and
 * drops every point that does not make a strict turn. That scan depends on both the row order and
 * the sort. Reduce runs last, and only when a corner limit is set and exceeded.
 */
#include "draw/ConvexHullFunctions.h"

#include <algorithm>
#include <cmath>

#include "core/Array.h"
#include "core/Error.h"
#include "core/RValue.h"
#include "gfx/Bitmap32.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteTable.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

// Above the largest angle atan2 can return, about 3.14, so the pivot sorts first.
constexpr float kPivotAngle = 8.0f;
// Below every atan2 result, so the other end of the pivot's row sorts last. Its real angle would
// be pi, which would put it straight after the pivot and break the turn order.
constexpr float kSameRowAngle = -6.2831855f;

// The square root is left out because Reduce only compares lengths.
float SquaredLength(const HullPoint& a, const HullPoint& b)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    return dx * dx + dy * dy;
}

// At most two points a row: the rightmost opaque pixel, then the leftmost
// when it is another one; rows from the bottom of the box up. Reads stay
// inside the bitmap whatever the box says.
std::vector<HullPoint> EdgePoints(const CBitmap32& bitmap, const tagQXRECT& box)
{
    std::vector<HullPoint> points;
    const int w = bitmap.GetWidth(), h = bitmap.GetHeight();
    const uint32_t* pixels = bitmap.Pixels();
    if (!pixels || w <= 0 || h <= 0) return points;
    // Only the part of the box over the image is read; a box of NaN reads nothing.
    if (std::isnan(box.left) || std::isnan(box.top) || std::isnan(box.right) || std::isnan(box.bottom)) return points;
    // Clamped as floats before the cast, since converting an out-of-range float to int is
    // undefined. A left of w or a bottom of -1 makes the loops read nothing.
    const int left = int(std::clamp(box.left, 0.0f, float(w)));
    const int bottom = int(std::clamp(box.bottom, -1.0f, float(h - 1)));
    for (int y = bottom; y >= 0 && float(y) >= box.top; --y) {
        int first = -1, last = -1;
        for (int x = left; x < w && float(x) <= box.right; ++x) {
            // The top byte is the alpha; any value but 0 counts as opaque.
            if ((pixels[size_t(y) * size_t(w) + size_t(x)] >> 24) == 0) continue;
            if (first < 0) first = x;
            last = x;
        }
        if (last < 0) continue;
        // The rightmost pixel goes in first, so the front of the list is the lowest row's right
        // end, which GenConvHull takes as its pivot.
        points.push_back({float(last), float(y), 0.0f});
        if (first != last) points.push_back({float(first), float(y), 0.0f});
    }
    return points;
}

// Merges the shortest edge into its midpoint until maxCorners remain.
void Reduce(std::vector<HullPoint>& hull, size_t maxCorners)
{
    // edges[i] is the squared length from corner i to the next one, wrapping at the end. Both
    // lists must shrink together or the indices drift apart.
    std::vector<float> edges(hull.size());
    auto edge = [&](size_t i) { return SquaredLength(hull[i], hull[(i + 1) % hull.size()]); };
    for (size_t i = 0; i < hull.size(); ++i) edges[i] = edge(i);
    while (hull.size() > maxCorners) {
        const size_t i = size_t(std::min_element(edges.begin(), edges.end()) - edges.begin());
        const size_t n = hull.size();
        if (i + 1 < n) {
            hull[i] = {(hull[i].x + hull[i + 1].x) / 2, (hull[i].y + hull[i + 1].y) / 2, 0.0f};
            // With four corners and i = 1, corners 1 and 2 become one at index 1 and edge 1 goes.
            // Edge 0 and the old edge 2, now at 1, touch the moved corner and are measured again.
            hull.erase(hull.begin() + std::ptrdiff_t(i) + 1);
            edges.erase(edges.begin() + std::ptrdiff_t(i));
            const size_t m = hull.size();
            edges[(i + m - 1) % m] = edge((i + m - 1) % m);
            edges[i % m] = edge(i % m);
        } else {
            // The shortest edge is the one that closes the polygon. This needs three corners or
            // more, or m - 2 below would wrap; with two, both edges are equal and min_element
            // picks index 0, so the branch above runs.
            hull[n - 1] = {(hull[n - 1].x + hull[0].x) / 2, (hull[n - 1].y + hull[0].y) / 2, 0.0f};
            hull.erase(hull.begin());
            // Corner 0 went: the list of edges starts at the old edge 1, and
            // the merged point is last, with the edges into and out of it.
            edges.erase(edges.begin());
            const size_t m = hull.size();
            edges[m - 2] = edge(m - 2);
            edges[m - 1] = edge(m - 1);
        }
    }
}

void F_SpriteGetConvexHull(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1 || argc > 3)
        return QXError("sprite_get_convex_hull takes 1,2 or 3 parameters, called with %d\n", argc);
    const int32_t sprite = QXGetRef(args, 0, REF_SPRITE, g_NumberOfSprites, static_cast<void* const*>(nullptr), true,
                                    false);
    // An undefined argument counts as left out; -1 means no corner limit.
    const int32_t maxCorners = argc >= 2 && args[1].Kind() != VALUE_UNDEFINED ? QXGetInt32(args, 1) : -1;
    const int32_t frame = argc >= 3 && args[2].Kind() != VALUE_UNDEFINED ? QXGetInt32(args, 2) : 0;
    const std::vector<HullPoint> hull = GenConvHull(sprite, maxCorners, frame);
    result.pRefArray = ARRAY_RefAlloc();
    result.flags = 0;
    result.kind = VALUE_ARRAY;
    // Corners lie as x, y pairs at 2i and 2i + 1, written from the highest index down: two corners
    // write 3, 2, 1, 0.
    for (size_t i = hull.size(); i-- > 0;) {
        RValue v;
        SetReal(&v, hull[i].y);
        SET_RValue_Array(&result, &v, nullptr, int(2 * i + 1));
        SetReal(&v, hull[i].x);
        SET_RValue_Array(&result, &v, nullptr, int(2 * i));
    }
}

} // namespace

std::vector<HullPoint> GenConvHull(int32_t spriteIndex, int32_t maxCorners, int32_t frame)
{
    CSprite* sprite = Sprite_Data(spriteIndex);
    if (!sprite) return {};
    // Bitmaps are made on first use, then checked again because that step may leave none.
    if (!sprite->m_bitmaps) sprite->GenerateBitmapData();
    if (!sprite->m_bitmaps || frame < 0 || frame >= sprite->m_numBitmaps || !sprite->m_bitmaps[frame]) return {};
    std::vector<HullPoint> points = EdgePoints(*sprite->m_bitmaps[frame], sprite->m_bbox);
    if (points.empty()) return {};
    // A copy, since the sort below moves the points while the angles are measured from it.
    const HullPoint pivot = points.front();
    points.front().angle = kPivotAngle;
    for (size_t i = 1; i < points.size(); ++i) {
        // Rows run upwards from the pivot and y grows downwards, so dy is never above 0 and the
        // angles lie between -pi and 0.
        const float dx = points[i].x - pivot.x, dy = points[i].y - pivot.y;
        points[i].angle = dy == 0.0f ? kSameRowAngle : std::atan2(dy, dx);
    }
    // Descending angles go round from right to left over the top. Stability keeps points at equal
    // angles in row order, the nearer one first, so the scan can drop it for the farther one.
    std::stable_sort(points.begin(), points.end(),
                     [](const HullPoint& a, const HullPoint& b) { return a.angle > b.angle; });
    std::vector<HullPoint> hull;
    for (const HullPoint& p : points) {
        while (hull.size() >= 2) {
            const HullPoint& l = hull.back();
            const HullPoint& s = hull[hull.size() - 2];
            // Negative means a counter-clockwise turn on the screen. From (4,4) over (4,0) to
            // (0,0) it is -16, so the middle point stays; from (4,4) over (4,2) to (4,0) it is 0,
            // so the point on the straight line goes.
            const float cross = (p.y - l.y) * (l.x - s.x) - (l.y - s.y) * (p.x - l.x);
            if (cross < 0.0f) break;
            hull.pop_back();
        }
        hull.push_back(p);
    }
    if (maxCorners > 0 && hull.size() > size_t(maxCorners)) Reduce(hull, size_t(maxCorners));
    return hull;
}

void AddConvexHullFunctions() { Function_Add("sprite_get_convex_hull", F_SpriteGetConvexHull, -1, true); }
