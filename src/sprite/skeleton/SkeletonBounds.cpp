/*
 * Collects the world outlines of the bounding-box attachments a skeleton shows and answers point
 * and segment hits against them. spSkeletonBounds_update must run after the skeleton's world
 * transforms and before the tests, which see only what it stored. Each polygon shares its index
 * with the attachment it came from, so a hit on one yields the other.
 */
#include "sprite/skeleton/SkeletonBounds.h"

#include <algorithm>
#include <cfloat>

spSkeletonBounds* spSkeletonBounds_create() { return new spSkeletonBounds; }

void spSkeletonBounds_dispose(spSkeletonBounds* self) { delete self; }

void spSkeletonBounds_update(spSkeletonBounds* self, spSkeleton* skeleton, int updateAabb)
{
    if (!self || !skeleton) return;
    self->count = 0;
    self->boundingBoxes.clear();
    // Starting inside out lets the first point set both ends; if no point comes, min stays above
    // max and the check below notices.
    float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
    for (spSlot* slot : skeleton->slots) {
        if (!slot->attachment || slot->attachment->type != SP_ATTACHMENT_BOUNDING_BOX) continue;
        auto* box = static_cast<spBoundingBoxAttachment*>(slot->attachment);
        // Polygons are kept between updates to reuse their memory, so the list may be longer than
        // count, and a polygon's vertices longer than its own count.
        if (static_cast<size_t>(self->count) >= self->polygons.size()) self->polygons.emplace_back();
        spPolygon& polygon = self->polygons[static_cast<size_t>(self->count++)];
        self->boundingBoxes.push_back(box);
        polygon.count = box->worldVerticesLength;
        if (polygon.vertices.size() < static_cast<size_t>(polygon.count))
            polygon.vertices.resize(static_cast<size_t>(polygon.count));
        spVertexAttachment_computeWorldVertices(box, slot, 0, polygon.count, polygon.vertices.data(), 0, 2);
        for (int k = 0; k + 1 < polygon.count; k += 2) {
            float x = polygon.vertices[static_cast<size_t>(k)], y = polygon.vertices[static_cast<size_t>(k) + 1];
            minX = std::min(minX, x), minY = std::min(minY, y), maxX = std::max(maxX, x), maxY = std::max(maxY, y);
        }
    }
    // The tests then go on refusing by the earlier box, even though the polygons are new.
    if (!updateAabb) return;
    if (self->count == 0 || minX > maxX) {
        self->minX = self->minY = self->maxX = self->maxY = 0;
        return;
    }
    self->minX = minX, self->minY = minY, self->maxX = maxX, self->maxY = maxY;
}

// Casts a ray to the left and flips on each edge crossed. For a square from 0 to 4 and the point
// (2, 2), only the edge at x=0 lies to the left: one flip, so inside.
bool spPolygon_containsPoint(const spPolygon* polygon, float x, float y)
{
    const float* v = polygon->vertices.data();
    int n = polygon->count;
    if (n < 6) return false;
    int prev = n - 2;
    bool inside = false;
    for (int i = 0; i < n; i += 2) {
        float vy = v[i + 1], py = v[prev + 1];
        // One end counts as below and the other as at or above, so a corner shared by two edges is
        // not counted twice. Level edges never pass, which keeps the division below from hitting
        // zero.
        if ((vy < y && py >= y) || (py < y && vy >= y)) {
            float vx = v[i];
            if (vx + (y - vy) / (py - vy) * (v[prev] - vx) < x) inside = !inside;
        }
        prev = i;
    }
    return inside;
}

bool spPolygon_intersectsSegment(const spPolygon* polygon, float x1, float y1, float x2, float y2)
{
    const float* v = polygon->vertices.data();
    int n = polygon->count;
    if (n < 4) return false;
    // Each edge against the segment by where along both they meet: a point
    // worked out from determinants and then compared with the segment's own
    // ends would miss a level or upright segment whenever it came out a
    // rounding step off the segment's one coordinate.
    const float dx = x2 - x1, dy = y2 - y1;
    // Starting from the last point makes the closing edge the first one tested.
    float x3 = v[n - 2], y3 = v[n - 1];
    for (int i = 0; i < n; i += 2) {
        const float x4 = v[i], y4 = v[i + 1];
        const float ex = x4 - x3, ey = y4 - y3;
        const float d = dx * ey - dy * ex;
        // Parallel edges are skipped. For segment (0,1)-(4,1) and edge (2,0)-(2,2), d is 8 and
        // both t and u are 0.5, a hit.
        if (d != 0) {
            const float ox = x3 - x1, oy = y3 - y1;
            const float t = (ox * ey - oy * ex) / d;  // along the segment
            const float u = (ox * dy - oy * dx) / d;  // along the edge
            if (t >= 0 && t <= 1 && u >= 0 && u <= 1) return true;
        }
        x3 = x4;
        y3 = y4;
    }
    return false;
}

spBoundingBoxAttachment* spSkeletonBounds_containsPoint(spSkeletonBounds* self, float x, float y)
{
    if (!self || x < self->minX || x > self->maxX || y < self->minY || y > self->maxY) return nullptr;
    for (int i = 0; i < self->count; ++i)
        if (spPolygon_containsPoint(&self->polygons[static_cast<size_t>(i)], x, y))
            return self->boundingBoxes[static_cast<size_t>(i)];
    return nullptr;
}

// Only crossings of an outline count, so a segment wholly inside a polygon gives null. A segment
// lying along the box's border is refused as well.
spBoundingBoxAttachment* spSkeletonBounds_intersectsSegment(spSkeletonBounds* self, float x1, float y1, float x2,
                                                            float y2)
{
    if (!self) return nullptr;
    // Quick refusal when the segment lies wholly to one side of the box.
    if ((x1 <= self->minX && x2 <= self->minX) || (y1 <= self->minY && y2 <= self->minY) ||
        (x1 >= self->maxX && x2 >= self->maxX) || (y1 >= self->maxY && y2 >= self->maxY))
        return nullptr;
    for (int i = 0; i < self->count; ++i)
        if (spPolygon_intersectsSegment(&self->polygons[static_cast<size_t>(i)], x1, y1, x2, y2))
            return self->boundingBoxes[static_cast<size_t>(i)];
    return nullptr;
}
