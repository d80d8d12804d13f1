// Per-pixel collision sampled at whole-number positions, used while the
// game's collision compatibility option is on: sprite against sprite,
// point, rectangle and line.
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "debug/Profiler.h"
#include "sprite/SpritePreciseMath.h"
#include "vm/ConvInstructions.h"

using namespace sprite_precise;

namespace {

// Both bounds count as near. A mirrored scale of -1 fails, so such an instance takes the slower
// path in OrigPreciseCollision, where the mirror shift is applied.
bool NearOne(float scale)
{
    const double e = QBLMathEpsilon;
    return double(scale) >= 1.0 - e && double(scale) <= 1.0 + e;
}

// Whole numbers from trunc(max of the lows) to trunc(min of the highs).
struct WholeRange {
    // Both ends are inclusive, and last below first means there is nothing to sample. Lows of 10.7
    // and 8 with highs of 20.9 and 30 give 10 to 20; since truncation goes toward zero, a low of
    // -3.5 starts at -3.
    int32_t first, last;
    WholeRange(float lowA, float lowB, float highA, float highB)
        : first(Trunc(Max(lowA, lowB))), last(Trunc(Min(highA, highB)))
    {
    }
};

// One side of the sprite-against-sprite test off the fast path.
struct OrigSide {
    const CSprite& sprite;
    const uint8_t* mask;
    FrameMapping map;
    bool rotated;

    // With x 10, sx -1 and origin 0 the mapping is built around 9, so room X 9 reads column 0 and
    // X 8 reads column 1. Without the shift column 0 would sit at X 10.
    OrigSide(const CSprite& s, int frame, float x, float y, float sx, float sy, float angle)
        : sprite(s), mask(s.GetMaskData(frame)),
          // A mirrored axis samples one pixel further back.
          map(s, sx < 0.0f ? x - 1.0f : x, sy < 0.0f ? y - 1.0f : y, sx, sy, angle),
          rotated(RotatedByEpsilon(angle))
    {
    }

    // Rotation turns the frame inside a larger upright box, so some samples fall outside the image
    // and are rejected before the mask is read. The unrotated branch hands its position on without
    // that check.
    bool Solid(float X, float Y) const
    {
        float u;
        float v;
        if (rotated) {
            map.Rotated(X, Y, u, v);
            if (u < 0.0f || u >= float(sprite.m_width) || v < 0.0f || v >= float(sprite.m_height)) return false;
        } else {
            map.Plain(X, Y, u, v);
        }
        return sprite.ColMaskSet(u, v, mask, map.sx, map.sy, false);
    }
};

} // namespace

bool CSprite::OrigPreciseCollision(int frame, const tagQXRECT& box, float x, float y, float xscale, float yscale,
                                   float angle, CSprite* other, int otherFrame, const tagQXRECT& otherBox,
                                   float otherX, float otherY, float otherXScale, float otherYScale, float otherAngle)
{
    ProfileStageScope profiled(kStagePreciseCollision);
    if (!other || m_numFrames <= 0 || other->m_numFrames <= 0) return false;
    // The general mapping divides by the scales, so a zero scale ends as no collision before one
    // is built.
    if (xscale == 0.0f || yscale == 0.0f || otherXScale == 0.0f || otherYScale == 0.0f) return false;
    const WholeRange xs(box.left, otherBox.left, box.right, otherBox.right);
    const WholeRange ys(box.top, otherBox.top, box.bottom, otherBox.bottom);

    // With all four scales near 1 and no rotation on either side, the mapping shrinks to a
    // whole-number shift, so this loop needs no division or trigonometry.
    if (NearOne(xscale) && NearOne(yscale) && NearOne(otherXScale) && NearOne(otherYScale) &&
        !RotatedByEpsilon(angle) && !RotatedByEpsilon(otherAngle)) {
        const uint8_t* mask = GetMaskData(frame);
        const uint8_t* otherMask = other->GetMaskData(otherFrame);
        // Rounding the position once keeps the samples on whole pixels: origin 16 and x 100.4 give
        // -84, so room X 90 reads column 6. The 64-bit type keeps the subtraction from overflowing
        // when Round saturates.
        const int64_t dx = int64_t(m_xOrigin) - Round(x);
        const int64_t dy = int64_t(m_yOrigin) - Round(y);
        const int64_t otherDx = int64_t(other->m_xOrigin) - Round(otherX);
        const int64_t otherDy = int64_t(other->m_yOrigin) - Round(otherY);
        // A 64-bit counter can step past last even when last is INT32_MAX, which a 32-bit one
        // could not.
        for (int64_t X = xs.first; X <= xs.last; ++X) {
            for (int64_t Y = ys.first; Y <= ys.last; ++Y) {
                if (ColMaskSet(float(X + dx), float(Y + dy), mask, 1.0f, 1.0f, false) &&
                    other->ColMaskSet(float(X + otherDx), float(Y + otherDy), otherMask, 1.0f, 1.0f, false)) {
                    return true;
                }
            }
        }
        return false;
    }

    const OrigSide self(*this, frame, x, y, xscale, yscale, angle);
    const OrigSide that(*other, otherFrame, otherX, otherY, otherXScale, otherYScale, otherAngle);
    for (int64_t X = xs.first; X <= xs.last; ++X) {
        for (int64_t Y = ys.first; Y <= ys.last; ++Y) {
            if (self.Solid(float(X), float(Y)) && that.Solid(float(X), float(Y))) return true;
        }
    }
    return false;
}

bool CSprite::OrigPreciseCollisionPoint(int frame, const tagQXRECT&, int x, int y, float xscale, float yscale,
                                        float angle, int px, int py)
{
    ProfileStageScope profiled(kStagePreciseCollision);
    if (m_numFrames <= 0) return false;
    // Offsets are measured from the corner of the instance's pixel.
    const FrameMapping map(*this, float(x) - 0.5f, float(y) - 0.5f, xscale, yscale, angle);
    float u;
    float v;
    if (std::fabs(angle) >= kSmallAngle) {
        map.Rotated(float(px), float(py), u, v);
    } else {
        // With x 100, origin 8 and scale 1, px 100 gives u = 100 - 99.5 + 8 = 8.5, the middle of
        // column 8.
        map.Plain(float(px), float(py), u, v);
    }
    return ColMaskSet(u, v, GetMaskData(frame), xscale, yscale, true);
}

bool CSprite::OrigPreciseCollisionRectangle(int frame, const tagQXRECT& box, int x, int y, float xscale,
                                            float yscale, float angle, const tagQXRECT& rect)
{
    ProfileStageScope profiled(kStagePreciseCollision);
    const uint8_t* mask = GetMaskData(frame);
    // Without a mask the answer is a hit whatever the rectangle is. This check comes before the
    // frame count, so it also decides for a sprite with no frames.
    if (!mask) return true;
    if (m_numFrames <= 0) return false;
    const WholeRange xs(box.left, rect.left, box.right, rect.right);
    const WholeRange ys(box.top, rect.top, box.bottom, rect.bottom);
    // Scales are compared exactly here, not through NearOne: 1.00001 already takes the general
    // mapping.
    const bool plain = xscale == 1.0f && yscale == 1.0f && std::fabs(angle) < kSmallAngle;
    const FrameMapping map(*this, float(x) - 0.5f, float(y) - 0.5f, xscale, yscale, angle);
    for (int64_t X = xs.first; X <= xs.last; ++X) {
        for (int64_t Y = ys.first; Y <= ys.last; ++Y) {
            if (plain) {
                if (ColMaskSet(float(X) - map.x + map.ox, float(Y) - map.y + map.oy, mask, 1.0f, 1.0f, false)) {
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

bool CSprite::OrigPreciseCollisionLine(int frame, const tagQXRECT& box, int x, int y, int x1, int y1, int x2, int y2,
                                       float xscale, float yscale, float angle)
{
    // Fetched ahead of the profiler scope, whose second argument depends on it.
    const uint8_t* mask = GetMaskData(frame);
    // A flat line is tested as its rectangle, which counts itself.
    ProfileStageScope profiled(kStagePreciseCollision, !(mask && m_numFrames > 0 && (x1 == x2 || y1 == y2)));
    if (!mask) return true;
    if (m_numFrames <= 0) return false;
    // Besides handing over flat lines, this leaves only lines whose ends differ on both axes,
    // which the slope below depends on.
    if (x1 == x2 || y1 == y2) {
        const tagQXRECT rect{float(std::min(x1, x2)), float(std::min(y1, y2)), float(std::max(x1, x2)),
                             float(std::max(y1, y2))};
        return OrigPreciseCollisionRectangle(frame, box, x, y, xscale, yscale, angle, rect);
    }
    const FrameMapping map(*this, float(x) - 0.5f, float(y) - 0.5f, xscale, yscale, angle);
    // Widened to 64 bits so that far-apart ends cannot overflow the difference; equal lengths walk
    // along x.
    const bool alongX = std::abs(int64_t(x2) - x1) >= std::abs(int64_t(y2) - y1);
    // Walk the long axis (a) over whole numbers; b follows from the end with
    // the smaller a.
    float a1 = float(alongX ? x1 : y1);
    float b1 = float(alongX ? y1 : x1);
    float a2 = float(alongX ? x2 : y2);
    float b2 = float(alongX ? y2 : x2);
    if (a1 > a2) {
        std::swap(a1, a2);
        std::swap(b1, b2);
    }
    // Dividing by the longer extent keeps the slope within -1 to 1, so successive samples are at
    // most one pixel apart on b.
    const float slope = (b2 - b1) / (a2 - a1);
    const int32_t first = Trunc(Max(alongX ? box.left : box.top, a1));
    const int32_t last = Trunc(Min(alongX ? box.right : box.bottom, a2));
    for (int64_t a = first; a <= last; ++a) {
        // Computed from a each time, so rounding does not build up: from (0, 0) to (10, 5) the
        // slope is 0.5 and a 4 gives b 2.
        const float b = b1 + (float(a) - a1) * slope;
        float u;
        float v;
        if (alongX) {
            map.Rotated(float(a), b, u, v);
        } else {
            map.Rotated(b, float(a), u, v);
        }
        if (ColMaskSet(u, v, mask, xscale, yscale, true)) return true;
    }
    return false;
}
