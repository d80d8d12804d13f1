// A pose's bounding-box polygons as collision shapes: the box of a pose in
// room coordinates and the tests against points, segments, rectangles,
// ellipses and other skeletons. Each test poses first (no instance, no
// sprite) and works on the bounds turned by minus the pose's angle, whose
// coordinates are relative to the skeleton's position.
#include <algorithm>
#include <cmath>

#include "core/QXRect.h"
#include "sprite/SkeletonInstance.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteTable.h"
#include "sprite/skeleton/SkeletonBounds.h"

namespace {

// Guards the reads of minX to maxY, which describe a box only when there is at least one polygon.
bool HasPolygons(const spSkeletonBounds* bounds) { return bounds && bounds->count > 0; }

}  // namespace

int CSkeletonInstance::ComputeBoundingBox(tagQXRECT* box, float frame, float x, float y, float xscale, float yscale,
                                          float angle)
{
    // Posed for an instance, the pose runs at that instance's sprite's rate.
    const CSprite* sprite = nullptr;
    if (CInstance* instance = ms_drawInstance) sprite = Skeleton_SpriteOf(instance);
    SetAnimationTransform(frame, xscale, yscale, angle, nullptr, sprite);
    // Without polygons the box is left as it came in, so the caller has to look at the result
    // before using it.
    if (!HasPolygons(m_rotatedBounds)) return 0;
    // The bounds are relative to the skeleton's position; adding x and y puts the box in room
    // coordinates.
    box->left = m_rotatedBounds->minX + x;
    box->top = m_rotatedBounds->minY + y;
    box->right = m_rotatedBounds->maxX + x;
    box->bottom = m_rotatedBounds->maxY + y;
    return 1;
}

bool CSkeletonInstance::PointCollision(float frame, float x, float y, float xscale, float yscale, float angle,
                                       float px, float py)
{
    SetAnimationTransform(frame, xscale, yscale, angle, nullptr, nullptr);
    // The point is moved to the skeleton instead of the polygons to the room: with the skeleton at
    // (100, 50), room point (110, 45) is tested as (10, -5).
    return spSkeletonBounds_containsPoint(m_rotatedBounds, px - x, py - y) != nullptr;
}

bool CSkeletonInstance::LineCollision(float frame, float x, float y, float xscale, float yscale, float angle,
                                      float x1, float y1, float x2, float y2)
{
    SetAnimationTransform(frame, xscale, yscale, angle, nullptr, nullptr);
    return spSkeletonBounds_intersectsSegment(m_rotatedBounds, x1 - x, y1 - y, x2 - x, y2 - y) != nullptr;
}

bool CSkeletonInstance::RectangleCollision(float frame, float x, float y, float xscale, float yscale, float angle,
                                           float x1, float y1, float x2, float y2)
{
    SetAnimationTransform(frame, xscale, yscale, angle, nullptr, nullptr);
    // The corners may come in either order, since they are only used as ends of segments.
    const float ax = x1 - x, ay = y1 - y, bx = x2 - x, by = y2 - y;
    // The diagonal first: it finds a polygon wholly inside the rectangle.
    const float segments[5][4] = {{ax, ay, bx, by}, {ax, ay, bx, ay}, {bx, ay, bx, by}, {bx, by, ax, by}, {ax, by, ax, ay}};
    for (const auto& s : segments)
        if (spSkeletonBounds_intersectsSegment(m_rotatedBounds, s[0], s[1], s[2], s[3])) return true;
    return false;
}

bool CSkeletonInstance::EllipseCollision(float frame, float x, float y, float xscale, float yscale, float angle,
                                         const tagQXRECT* ellipse)
{
    SetAnimationTransform(frame, xscale, yscale, angle, nullptr, nullptr);
    if (!HasPolygons(m_rotatedBounds) || !ellipse) return false;
    // Sides given the wrong way round are put in order here, so that the radii below come out
    // positive.
    const float left = std::min(ellipse->left, ellipse->right) - x, right = std::max(ellipse->left, ellipse->right) - x;
    const float top = std::min(ellipse->top, ellipse->bottom) - y, bottom = std::max(ellipse->top, ellipse->bottom) - y;
    const float cx = (left + right) / 2, cy = (top + bottom) / 2;
    const float rx = (right - left) / 2, ry = (bottom - top) / 2;
    // Written as a negated comparison so that a NaN radius is refused along with zero, before the
    // scan divides by it.
    if (!(rx > 0) || !(ry > 0)) return false;
    // Only the part that the ellipse's box and the skeleton's box share is scanned; without a
    // common part there is no hit.
    const float x0 = std::max(left, m_rotatedBounds->minX), x1 = std::min(right, m_rotatedBounds->maxX);
    const float y0 = std::max(top, m_rotatedBounds->minY), y1 = std::min(bottom, m_rotatedBounds->maxY);
    if (x0 > x1 || y0 > y1) return false;
    // A scan bounded by the skeleton's box: an overlap too large to count is
    // cut to the number of points a 4096-pixel square holds.
    const long long ix0 = (long long)std::trunc(x0), ix1 = (long long)std::trunc(x1);
    const long long iy0 = (long long)std::trunc(y0), iy1 = (long long)std::trunc(y1);
    // Above 16777216 points the answer is false without a scan. The product is formed in long
    // long, so that large spans do not overflow an int.
    if ((ix1 - ix0 + 1) * (iy1 - iy0 + 1) > 4096LL * 4096LL) return false;
    const bool turned = std::fabs(angle) >= 0.0001f;
    const float theta = angle * 3.14159265f / 180.0f, c = std::cos(theta), s = std::sin(theta);
    for (long long j = iy0; j <= iy1; ++j)
        for (long long i = ix0; i <= ix1; ++i) {
            const float px = float(i), py = float(j);
            const float dx = (px - cx) / rx, dy = (py - cy) / ry;
            // The offset is measured in radii, so the ellipse becomes a unit circle; a point
            // exactly on the edge gives 1 and still counts.
            if (dx * dx + dy * dy > 1) continue;
            if (turned) {
                // Turns the point back into the pose before its rotation, where m_bounds holds the
                // box: at 90 degrees (0, -10) becomes (10, 0). A point outside that box skips the
                // costlier polygon test.
                const float ux = px * c - py * s, uy = px * s + py * c;
                if (ux < m_bounds->minX || ux > m_bounds->maxX || uy < m_bounds->minY || uy > m_bounds->maxY) continue;
            }
            if (spSkeletonBounds_containsPoint(m_rotatedBounds, px, py)) return true;
        }
    return false;
}

// Tests each edge of the other skeleton's polygons against this one's polygons and stops at the
// first hit. Both have to be posed before either's bounds are read, and both keep the new pose
// afterwards.
bool CSkeletonInstance::SkeletonCollision(float frame, float x, float y, float xscale, float yscale, float angle,
                                          CSkeletonInstance* other, float otherFrame, float otherX, float otherY,
                                          float otherXscale, float otherYscale, float otherAngle)
{
    if (!other) return false;
    SetAnimationTransform(frame, xscale, yscale, angle, nullptr, nullptr);
    other->SetAnimationTransform(otherFrame, otherXscale, otherYscale, otherAngle, nullptr, nullptr);
    const spSkeletonBounds* theirs = other->m_rotatedBounds;
    if (!HasPolygons(theirs) || !HasPolygons(m_rotatedBounds)) return false;
    // Carries the other skeleton's relative coordinates over to this one's: with this at x 100 and
    // the other at x 130, dx is 30 and their vertex at -5 lies at 25 here.
    const float dx = otherX - x, dy = otherY - y;
    for (int p = 0; p < theirs->count; ++p) {
        const spPolygon& polygon = theirs->polygons[size_t(p)];
        // The count is of floats, two for each vertex, so 8 means four points.
        const int points = polygon.count / 2;
        for (int k = 0; k < points; ++k) {
            // The last vertex joins up with the first again, which closes the polygon.
            const int next = (k + 1) % points;
            if (spSkeletonBounds_intersectsSegment(m_rotatedBounds, polygon.vertices[size_t(2 * k)] + dx,
                                                   polygon.vertices[size_t(2 * k + 1)] + dy,
                                                   polygon.vertices[size_t(2 * next)] + dx,
                                                   polygon.vertices[size_t(2 * next + 1)] + dy))
                return true;
        }
    }
    return false;
}

// Looks for a room pixel that is set in the sprite's mask and also lies inside one of the
// skeleton's polygons.
bool CSkeletonInstance::SpriteCollision(float frame, float x, float y, float xscale, float yscale, float angle,
                                        const CSprite* sprite, const tagQXRECT* box, int spriteFrame, float spriteX,
                                        float spriteY, float spriteXscale, float spriteYscale, float spriteAngle)
{
    // Checked before posing, so a call refused here leaves the pose as it was.
    if (!sprite || sprite->m_numFrames <= 0 || !box) return false;
    SetAnimationTransform(frame, xscale, yscale, angle, nullptr, nullptr);
    if (!HasPolygons(m_rotatedBounds)) return false;
    // The sprite's box is in room coordinates, so here the skeleton's bounds are shifted into the
    // room, and the scan runs over room pixels.
    const float left = std::max(box->left, m_rotatedBounds->minX + x);
    const float right = std::min(box->right, m_rotatedBounds->maxX + x);
    const float top = std::max(box->top, m_rotatedBounds->minY + y);
    const float bottom = std::min(box->bottom, m_rotatedBounds->maxY + y);
    if (left > right || top > bottom) return false;
    const long long i0 = (long long)std::trunc(left), i1 = (long long)std::trunc(right);
    const long long j0 = (long long)std::trunc(top), j1 = (long long)std::trunc(bottom);
    if ((i1 - i0 + 1) * (j1 - j0 + 1) > 4096LL * 4096LL) return false;
    // Fetched once, as the frame does not change during the scan.
    const uint8_t* mask = sprite->GetMaskData(spriteFrame);
    const float phi = -spriteAngle * 0.017453292f;
    const float c = std::cos(phi), s = std::sin(phi);
    for (long long j = j0; j <= j1; ++j)
        for (long long i = i0; i <= i1; ++i) {
            const float dx = float(i) - spriteX, dy = float(j) - spriteY;
            // Undoes the sprite's rotation, then its scale, then adds the origin to reach mask
            // coordinates. At angle 90, scale 2 and origin (8, 8), a pixel 10 above the sprite's
            // position has offset (0, -10) and lands on (13, 8).
            const float mx = (dx * c + dy * s) / spriteXscale + float(sprite->m_xOrigin);
            const float my = (dy * c - dx * s) / spriteYscale + float(sprite->m_yOrigin);
            if (!sprite->ColMaskSet(mx, my, mask, spriteXscale, spriteYscale, false)) continue;
            // The polygons are relative to the skeleton, so the room pixel loses x and y again for
            // this test.
            if (spSkeletonBounds_containsPoint(m_rotatedBounds, float(i) - x, float(j) - y)) return true;
        }
    return false;
}
