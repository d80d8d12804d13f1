// A rectangle in room coordinates: bounding boxes of instances and of
// sprite frames.
#pragma once

struct tagQXRECT {
    float left;
    float top;
    float right;
    float bottom;
};
