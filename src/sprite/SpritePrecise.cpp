// Per-pixel collision of sprites sampled at pixel centres: sprite against
// sprite, point, rectangle, ellipse and line. Every test stops at the first
// solid sample.
#include <utility>

#include "debug/Profiler.h"
#include "sprite/SpritePreciseMath.h"

using namespace sprite_precise;

namespace {

// Pixel centres of the overlap [low, high) of two ranges.
struct Samples {
    // Declared before count because members are initialised in this order and count is computed
    // from first.
    float first;
    int32_t count;
    // Ranges 2.3 to 10 and 4.7 to 8.2 overlap from 4.7 to 8.2, which widens to whole pixels 4 to 9
    // and gives centres 4.5 to 8.5.
    Samples(float lowA, float lowB, float highA, float highB)
        : first(Floor(Max(lowA, lowB)) + 0.5f), count(CountBelow(first, Ceil(Min(highA, highB))))
    {
    }
};

} // namespace

// Walks the pixel centres where both boxes overlap, maps each back into both frames and reports a
// hit when both masks are solid there. The boxes limit the search, so they must enclose the
// sprites as placed.
bool CSprite::PreciseCollision(int frame, const tagQXRECT& box, float x, float y, float xscale, float yscale,
                               float angle, CSprite* other, int otherFrame, const tagQXRECT& otherBox, float otherX,
                               float otherY, float otherXScale, float otherYScale, float otherAngle)
{
    ProfileStageScope profiled(kStagePreciseCollision);
    // A sprite scaled to nothing cannot be hit, and the steps below divide by the scale.
    if (xscale == 0.0f || yscale == 0.0f || otherXScale == 0.0f || otherYScale == 0.0f || !other) return false;
    // Either mask may be null; ColMaskSet then counts that sprite as solid throughout its range.
    const uint8_t* mask = GetMaskData(frame);
    const uint8_t* otherMask = other->GetMaskData(otherFrame);
    const LocalRange range(*this);
    const LocalRange otherRange(*other);
    const bool rotated = RotatedByEpsilon(angle);
    const bool otherRotated = RotatedByEpsilon(otherAngle);
    const FrameMapping map(*this, x, y, xscale, yscale, angle);
    const FrameMapping otherMap(*other, otherX, otherY, otherXScale, otherYScale, otherAngle);
    const Samples xs(box.left, otherBox.left, box.right, otherBox.right);
    const Samples ys(box.top, otherBox.top, box.bottom, otherBox.bottom);
    if (xs.count == 0 || ys.count == 0) return false;

    // Unrotated sprites compute u once a column and step it by 1 / scale.
    const float step = 1.0f / xscale;
    const float otherStep = 1.0f / otherXScale;
    float u = map.PlainU(xs.first);
    float otherU = otherMap.PlainU(xs.first);

    if (!rotated && !otherRotated) {
        // Without rotation u depends on the column alone, so one test can drop a whole column. The
        // stepping sits in the loop header so that continue still advances both values.
        for (int32_t i = 0; i < xs.count; ++i, u += step, otherU += otherStep) {
            if (!range.InX(u) || !otherRange.InX(otherU)) continue;
            for (int32_t j = 0; j < ys.count; ++j) {
                const float Y = ys.first + float(j);
                const float v = map.PlainV(Y);
                if (!range.InY(v) || !ColMaskSet(u, v, mask, xscale, yscale, false)) continue;
                const float otherV = otherMap.PlainV(Y);
                if (!otherRange.InY(otherV)) continue;
                // ColMaskSet would drop the fraction itself, so cutting it here matters only with
                // nine-slice, where the row is mapped before it is truncated.
                if (other->ColMaskSet(otherU, float(Trunc(otherV)), otherMask, otherXScale, otherYScale, false)) {
                    return true;
                }
            }
        }
        return false;
    }

    for (int32_t i = 0; i < xs.count; ++i, u += step, otherU += otherStep) {
        const float X = xs.first + float(i);
        // Only an unrotated sprite can rule out the column here; for a rotated one u changes with
        // Y as well.
        if (!rotated && !range.InX(u)) continue;
        if (!otherRotated && !otherRange.InX(otherU)) continue;
        for (int32_t j = 0; j < ys.count; ++j) {
            const float Y = ys.first + float(j);
            // Holds the column's value unless the sprite is rotated, in which case Rotated
            // overwrites it.
            float su = u;
            float sv;
            if (rotated) {
                map.Rotated(X, Y, su, sv);
            } else {
                sv = map.PlainV(Y);
            }
            if (!range.In(su, sv)) continue;
            float tu = otherU;
            float tv;
            if (otherRotated) {
                otherMap.Rotated(X, Y, tu, tv);
            } else {
                tv = otherMap.PlainV(Y);
            }
            if (!otherRange.In(tu, tv)) continue;
            // The mask lookups come last, after both cheaper range tests, and the second is
            // skipped when the first finds a clear pixel.
            if (ColMaskSet(su, sv, mask, xscale, yscale, false) &&
                other->ColMaskSet(tu, tv, otherMask, otherXScale, otherYScale, false)) {
                return true;
            }
        }
    }
    return false;
}

// Tests a single point and leaves the box unused. With no mask any point counts as a hit, so the
// box has to be checked beforehand.
bool CSprite::PreciseCollisionPoint(int frame, const tagQXRECT&, int x, int y, float xscale, float yscale,
                                    float angle, float px, float py)
{
    ProfileStageScope profiled(kStagePreciseCollision);
    if (m_numFrames <= 0) return false;
    const FrameMapping map(*this, float(x), float(y), xscale, yscale, angle);
    float u;
    float v;
    if (std::fabs(angle) >= kSmallAngle) {
        map.Rotated(px, py, u, v);
    } else {
        map.Plain(px, py, u, v);
    }
    // Rounding down matters just outside the frame: -0.3 becomes -1 and misses, where truncation
    // would make it pixel 0.
    return ColMaskSet(u, v, GetMaskData(frame), xscale, yscale, true);
}

bool CSprite::PreciseCollisionRectangle(int frame, const tagQXRECT& box, float x, float y, float xscale,
                                        float yscale, float angle, const tagQXRECT& rect)
{
    ProfileStageScope profiled(kStagePreciseCollision);
    const uint8_t* mask = GetMaskData(frame);
    // Without a mask the sprite is solid throughout its box, so the answer is a hit with no
    // sampling.
    if (!mask) return true;
    if (m_numFrames <= 0) return false;
    const LocalRange range(*this);
    const bool rotated = RotatedByEpsilon(angle);
    const FrameMapping map(*this, x, y, xscale, yscale, angle);
    const Samples xs(box.left, rect.left, box.right, rect.right);
    const Samples ys(box.top, rect.top, box.bottom, rect.bottom);
    for (int32_t i = 0; i < xs.count; ++i) {
        const float X = xs.first + float(i);
        // The samples are widened to whole pixels, so the outer centres can miss the rectangle:
        // with left at 4.7, the first centre, 4.5, is skipped.
        if (X < rect.left || X > rect.right) continue;
        for (int32_t j = 0; j < ys.count; ++j) {
            const float Y = ys.first + float(j);
            if (Y < rect.top || Y > rect.bottom) continue;
            float u;
            float v;
            if (rotated) {
                map.Rotated(X, Y, u, v);
            } else {
                map.Plain(X, Y, u, v);
            }
            if (range.In(u, v) && ColMaskSet(u, v, mask, xscale, yscale, false)) return true;
        }
    }
    return false;
}

// Samples whole coordinates rather than pixel centres, keeping those inside the ellipse that rect
// encloses. The rim counts: with rect from 10 to 20, X = 10 gives dx = -1, which still passes when
// dy is 0.
bool CSprite::PreciseCollisionEllipse(int frame, const tagQXRECT& box, int x, int y, float xscale, float yscale,
                                      float angle, const tagQXRECT& rect)
{
    ProfileStageScope profiled(kStagePreciseCollision);
    const uint8_t* mask = GetMaskData(frame);
    if (!mask) return true;
    if (m_numFrames <= 0) return false;
    const float cx = (rect.left + rect.right) / 2.0f;
    const float cy = (rect.top + rect.bottom) / 2.0f;
    const float rx = (rect.right - rect.left) / 2.0f;
    const float ry = (rect.bottom - rect.top) / 2.0f;
    // An unscaled, unrotated sprite needs only whole-number offsets to reach its mask pixel, so
    // the mapping is bypassed.
    const bool plain = xscale == 1.0f && yscale == 1.0f && std::fabs(angle) < kSmallAngle;
    // Moving the sprite back by half a pixel makes a whole X stand for the centre of that pixel.
    const FrameMapping map(*this, float(x) - 0.5f, float(y) - 0.5f, xscale, yscale, angle);
    const int32_t x0 = Trunc(Max(box.left, rect.left));
    const int32_t x1 = Trunc(Min(box.right, rect.right));
    const int32_t y0 = Trunc(Max(box.top, rect.top));
    const int32_t y1 = Trunc(Min(box.bottom, rect.bottom));
    // The counters are wider than the bounds, so the inclusive loop still ends when a bound is the
    // largest 32-bit value.
    for (int64_t X = x0; X <= x1; ++X) {
        const float dx = (float(X) - cx) / rx;
        for (int64_t Y = y0; Y <= y1; ++Y) {
            const float dy = (float(Y) - cy) / ry;
            // A flat ellipse gives not-a-number here, which counts as inside.
            if (dx * dx + dy * dy > 1.0f) continue;
            if (plain) {
                if (ColMaskSet(float(X + m_xOrigin - x), float(Y - y + m_yOrigin), mask, 1.0f, 1.0f, false)) {
                    return true;
                }
                continue;
            }
            float u;
            float v;
            map.Rotated(float(X), float(Y), u, v);
            if (ColMaskSet(u, v, mask, xscale, yscale, true)) return true;
        }
    }
    return false;
}

// Takes one sample per whole step along the line's longer axis and stops at the first solid one.
// The box clips that axis only; on the other, ColMaskSet rejects points outside the mask.
bool CSprite::PreciseCollisionLine(int frame, const tagQXRECT& box, float x, float y, float xscale, float yscale,
                                   float angle, float x1, float y1, float x2, float y2)
{
    // Fetched ahead of the profiling scope because the scope's condition depends on it.
    const uint8_t* mask = GetMaskData(frame);
    // A line of one point is tested as that point, which counts itself.
    ProfileStageScope profiled(kStagePreciseCollision, !(mask && m_numFrames > 0 && x1 == x2 && y1 == y2));
    if (!mask) return true;
    if (m_numFrames <= 0) return false;
    if (x1 == x2 && y1 == y2) {
        return PreciseCollisionPoint(frame, box, Trunc(x), Trunc(y), xscale, yscale, angle, x1, y1);
    }
    const FrameMapping map(*this, x, y, xscale, yscale, angle);
    // Following the longer axis keeps the slope between -1 and 1, so the other coordinate moves by
    // at most one pixel a step. As equal end points have already returned, the division below has
    // a length to divide by.
    const bool alongX = std::fabs(x2 - x1) >= std::fabs(y2 - y1);
    if (!alongX) {
        std::swap(x1, y1);
        std::swap(x2, y2);
    }
    // Walk the long axis (called a) in whole steps, the other (b) follows.
    if (x1 > x2) {
        // Both coordinates of the ends are exchanged together, so the line stays the same while
        // the walk runs upward.
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const float lowBound = alongX ? box.left : box.top;
    const float highBound = alongX ? box.right : box.bottom;
    const float slope = (y2 - y1) / (x2 - x1);
    const float first = Max(lowBound, x1);
    const int32_t count = CountUpTo(first, Min(highBound, x2));
    for (int32_t i = 0; i < count; ++i) {
        const float a = first + float(i);
        // Computed from the line's start rather than summed, so rounding does not build up and a
        // clipped start is still right. For (2, 1) to (10, 5) with the box starting at 4, the
        // first sample is a = 4, b = 2.
        const float b = y1 + (a - x1) * slope;
        float u;
        float v;
        if (alongX) {
            // The swapped axes are put back here, since the mapping expects x before y.
            map.Rotated(a, b, u, v);
        } else {
            map.Rotated(b, a, u, v);
        }
        if (ColMaskSet(u, v, mask, xscale, yscale, true)) return true;
    }
    return false;
}
