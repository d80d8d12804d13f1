// sprite_get_convex_hull: a convex polygon around the opaque pixels of one
// frame of a sprite, optionally reduced to a number of corners.
#pragma once

#include <cstdint>
#include <vector>

struct HullPoint {
    float x;
    float y;
    float angle;  // used only while sorting
};

// The hull of frame `frame` of the sprite, in order counter-clockwise on
// the screen from the rightmost opaque pixel of the lowest row; at most
// maxCorners corners when that is above 0. Empty for a missing sprite, a
// frame without a bitmap or a box without opaque pixels.
std::vector<HullPoint> GenConvHull(int32_t sprite, int32_t maxCorners, int32_t frame);

void AddConvexHullFunctions();
