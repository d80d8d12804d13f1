// Clips the triangles of the slots that follow a clipping attachment to its
// polygon, until the attachment's end slot has been drawn.
#pragma once

#include <vector>

#include "sprite/skeleton/SkeletonTypes.h"

struct spSkeletonClipping {
    spClippingAttachment* clipAttachment = nullptr;
    // The clip polygon split into convex pieces (x, y pairs each).
    std::vector<std::vector<float>> convexPolygons;
    int convexCount = 0;
    std::vector<float> clippedVertices;  // x, y pairs
    std::vector<float> clippedUVs;
    std::vector<unsigned short> clippedTriangles;
    // Scratch.
    std::vector<float> clipInput, clipOutput, world;
};

spSkeletonClipping* spSkeletonClipping_create();
void spSkeletonClipping_dispose(spSkeletonClipping* self);
// Starts clipping with the attachment's world polygon; 0 when already clipping.
int spSkeletonClipping_clipStart(spSkeletonClipping* self, spSlot* slot, spClippingAttachment* clip);
// Ends clipping after the clip's end slot.
void spSkeletonClipping_clipEnd(spSkeletonClipping* self, spSlot* slot);
void spSkeletonClipping_clipEnd2(spSkeletonClipping* self);
int spSkeletonClipping_isClipping(spSkeletonClipping* self);
// vertices and uvs: x, y at every stride floats; output in the clipped arrays.
void spSkeletonClipping_clipTriangles(spSkeletonClipping* self, float* vertices, int verticesLength,
                                      unsigned short* triangles, int trianglesLength, float* uvs, int stride);
