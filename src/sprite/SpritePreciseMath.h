// Arithmetic shared by the per-pixel collision tests: the room-to-frame
// mapping of an instance, the sprite's local sampling range, and the floor,
// ceil and truncation forms the sample loops use.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/MathConstants.h"
#include "sprite/NineSlice.h"
#include "sprite/Sprite.h"

namespace sprite_precise {

// Below this angle the point, ellipse and integer rectangle tests treat an
// instance as unrotated; the other tests use the script maths epsilon.
constexpr float kSmallAngle = 0.0001f;

// Truncation toward zero that never overflows: not-a-number gives 0, values
// beyond the int range saturate.
inline int32_t Trunc(float v)
{
    if (!(v == v)) return 0;
    if (v >= 2147483520.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return int32_t(v);
}
inline int32_t Trunc(double v)
{
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return int32_t(v);
}

// Floor and ceil through an offset truncation: exact for the small range of
// room coordinates the sample loops see.
inline float Floor(float v) { return float(Trunc(v + 32768.0f) - 32768); }
inline float Ceil(float v) { return float(32768 - Trunc(32768.0f - v)); }

// Round to nearest, ties to even.
inline int32_t Round(float v) { return Trunc(std::nearbyint(v)); }

// Number of samples start, start + 1, ... below end (or up to end when
// inclusive); never negative.
inline int32_t CountBelow(float start, float end)
{
    const float span = end - start;
    return span > 0.0f ? Trunc(std::ceil(span)) : 0;
}
inline int32_t CountUpTo(float start, float end)
{
    const float span = end - start;
    return span >= 0.0f ? Trunc(std::floor(span)) + 1 : 0;
}

// The mapping of room points into one instance's frame.
struct FrameMapping {
    float x, y;    // instance position
    float sx, sy;  // scales
    float c, s;    // cosine and sine of the negated angle
    float ox, oy;  // sprite origin

    FrameMapping(const CSprite& sprite, float px, float py, float xscale, float yscale, float angle)
        : x(px), y(py), sx(xscale), sy(yscale), ox(float(sprite.m_xOrigin)), oy(float(sprite.m_yOrigin))
    {
        const float theta = (angle * -kPi) / 180.0f;
        c = std::cos(theta);
        s = std::sin(theta);
    }

    void Rotated(float X, float Y, float& u, float& v) const
    {
        const float dx = X - x;
        const float dy = Y - y;
        u = (c * dx + s * dy) / sx + ox;
        v = (c * dy - s * dx) / sy + oy;
    }
    float PlainU(float X) const { return (X - x) / sx + ox; }
    float PlainV(float Y) const { return (Y - y) / sy + oy; }
    void Plain(float X, float Y, float& u, float& v) const
    {
        u = PlainU(X);
        v = PlainV(Y);
    }
};

// The half-open frame area whose pixels may be sampled.
struct LocalRange {
    float left, top, right, bottom;

    explicit LocalRange(const CSprite& sprite)
    {
        if (sprite.EnabledNineSlice()) {
            left = 0.0f;
            top = 0.0f;
            right = float(sprite.m_width);
            bottom = float(sprite.m_height);
        } else {
            left = sprite.m_bbox.left;
            top = sprite.m_bbox.top;
            right = sprite.m_bbox.right + 1.0f;
            bottom = sprite.m_bbox.bottom + 1.0f;
        }
    }
    bool InX(float u) const { return u >= left && u < right; }
    bool InY(float v) const { return v >= top && v < bottom; }
    bool In(float u, float v) const { return InX(u) && InY(v); }
};

inline float Max(float a, float b) { return a > b ? a : b; }
inline float Min(float a, float b) { return a < b ? a : b; }

// Whether the script maths epsilon calls the angle a rotation.
bool RotatedByEpsilon(float angle);

} // namespace sprite_precise
