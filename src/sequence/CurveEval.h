// Evaluating curve channels: the cached polyline a channel is read from
// (its control points for a linear channel, a centripetal Catmull-Rom spline
// sampled per segment for a smooth one, cubic Bezier segments for a Bezier
// one) and the read itself, a halving search and a linear interpolation.
// The channel operations themselves are members of CAnimCurveChannel
// (sequence/AnimCurve.h) and defined in CurveEval.cpp.
#pragma once

#include <cstdint>

#include "sequence/AnimCurve.h"

// The value of a polyline of count points at x: the pair found by a halving
// search (the last point below the final one whose x is not above x, else
// the first), interpolated linearly, which extends the first and last pairs
// beyond the ends. With one point its value, with none 0.
float CurveEval_Polyline(const CurveCachedPoint* points, int32_t count, float x);
