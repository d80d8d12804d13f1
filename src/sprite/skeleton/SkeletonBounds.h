// The world polygons of a posed skeleton's bounding-box attachments and the
// box around them, with point and segment tests.
#pragma once

#include <vector>

#include "sprite/skeleton/SkeletonTypes.h"

struct spPolygon {
    std::vector<float> vertices;  // x, y pairs
    int count = 0;                // floats in use
};

struct spSkeletonBounds {
    int count = 0;  // polygons in use
    std::vector<spBoundingBoxAttachment*> boundingBoxes;
    std::vector<spPolygon> polygons;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
};

spSkeletonBounds* spSkeletonBounds_create();
void spSkeletonBounds_dispose(spSkeletonBounds* self);
// With updateAabb the box is recomputed, else it is left as it was.
void spSkeletonBounds_update(spSkeletonBounds* self, spSkeleton* skeleton, int updateAabb);
// The box test first, then the polygons; the first polygon's attachment or null.
spBoundingBoxAttachment* spSkeletonBounds_containsPoint(spSkeletonBounds* self, float x, float y);
spBoundingBoxAttachment* spSkeletonBounds_intersectsSegment(spSkeletonBounds* self, float x1, float y1, float x2,
                                                            float y2);
bool spPolygon_containsPoint(const spPolygon* polygon, float x, float y);
bool spPolygon_intersectsSegment(const spPolygon* polygon, float x1, float y1, float x2, float y2);
