/*
 * Packs, blends and converts colour words, with no state kept between calls. Merging, multiplying
 * and the conversion from HSV work on one channel at a time, at shifts 0, 8 and 16, and leave the
 * top byte 0. Color_RGBtoHSV expects red in the high position, so Color_ColorToHSV swaps red and
 * blue first, while Color_HSVToColor writes red into the low byte directly.
 */
#include "gfx/ColourHelpers.h"

#include <algorithm>
#include <cmath>

uint32_t ConvertAlpha(float alpha)
{
    // NaN fails both comparisons below and would reach the integer conversion, where its result is
    // undefined.
    if (std::isnan(alpha)) return 0;
    if (alpha < 0.0f) alpha = 0.0f;
    if (alpha > 1.0f) alpha = 1.0f;
    // Truncation means 0.5 gives 127, and only 1.0 or more gives 255.
    return uint32_t(alpha * 255.0f);
}

// The colour's own top byte is dropped and the channel order stays as it is. An alpha of 0x1FF
// counts as 0xFF.
uint32_t GR_Color_To_D3DColor(uint32_t colour, uint32_t alpha) { return (alpha & 0xFFu) << 24 | (colour & 0xFFFFFFu); }

uint32_t GR_D3DColor_Change_Alpha(uint32_t colour, uint32_t alpha) { return GR_Color_To_D3DColor(colour, alpha); }

uint32_t GR_Color_Merge(uint32_t colour1, uint32_t colour2, float amount)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const float a = float((colour1 >> shift) & 0xFFu);
        const float b = float((colour2 >> shift) & 0xFFu);
        // One rounding for the sum: the second product is fused into it.
        const float mixed = std::fma(b, amount, a * (1.0f - amount));
        // Far outside 0..255 (an amount well beyond 0..1) the low 8 bits of
        // a value that may not fit an int are taken through int64.
        const int64_t rounded = std::isfinite(mixed) && std::fabs(mixed) < 9.0e18f ? std::llrint(mixed) : 0;
        // Channels 0 and 5 at amount 0.5 give 2.5, rounded to 2. The mask wraps rather than
        // clamps: 100 and 200 at amount 2 give 300, stored as 44.
        out |= (uint32_t(rounded) & 0xFFu) << shift;
    }
    return out;
}

uint32_t Color_RGB(int red, int green, int blue)
{
    return static_cast<uint32_t>(red) << 16 | (static_cast<uint32_t>(green) & 0xFFu) << 8 |
           (static_cast<uint32_t>(blue) & 0xFFu);
}

// Swapping the outer bytes is its own inverse: 0xFF8000 becomes 0x0080FF and back. The top byte is
// cleared.
uint32_t Color_RGBToColor(uint32_t rgb) { return (rgb & 0xFFu) << 16 | (rgb & 0xFF00u) | (rgb >> 16 & 0xFFu); }

namespace {
// NaN is taken as 0, so that no component is left outside the range.
float Clamp255(float x) { return x > 0.0f ? (x < 255.0f ? x : 255.0f) : 0.0f; }
} // namespace

THSV Color_HSV(float h, float s, float v) { return {Clamp255(h), Clamp255(s), Clamp255(v)}; }

THSV Color_RGBtoHSV(uint32_t w)
{
    const float r = float(w >> 16 & 0xFFu) / 255.0f, g = float(w >> 8 & 0xFFu) / 255.0f, b = float(w & 0xFFu) / 255.0f;
    const float mx = std::max({r, g, b}), mn = std::min({r, g, b}), delta = mx - mn;
    const float s = mx == 0.0f ? 0.0f : delta / mx;
    float h = 0.0f;
    // A grey has no spread between channels, so it keeps hue 0 and the divisions by delta are
    // avoided.
    if (s != 0.0f) {
        if (r == mx)
            h = (g - b) * 60.0f / delta;
        else if (g == mx)
            h = (b - r) * 60.0f / delta + 120.0f;
        else
            h = (r - g) * 60.0f / delta + 240.0f;
        // With red largest and blue above green the angle is negative: 0xFF0080 gives about -30,
        // stored as 330 degrees before scaling.
        if (h < 0.0f) h += 360.0f;
    }
    return Color_HSV(h * 255.0f / 360.0f, s * 255.0f, mx * 255.0f);
}

THSV Color_ColorToHSV(uint32_t colour) { return Color_RGBtoHSV(Color_RGBToColor(colour)); }

uint32_t Color_HSVToColor(THSV hsv)
{
    const float s = hsv.s / 255.0f, v = hsv.v / 255.0f;
    float rgb[3] = {v, v, v};
    if (s != 0.0f) {
        float h = hsv.h * 360.0f / 255.0f;
        // A hue of 255 is 360 degrees and wraps to 0; otherwise h becomes a sector from 0 to 5
        // plus a fraction. Hue 85 is 120 degrees, sector 2 with fraction 0, which at full
        // saturation and value is pure green.
        h = h == 360.0f ? 0.0f : h / 60.0f;
        const int i = static_cast<int>(h);
        const float f = h - float(i);
        const float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
        switch (i) {
        case 0: rgb[0] = v, rgb[1] = t, rgb[2] = p; break;
        case 1: rgb[0] = q, rgb[1] = v, rgb[2] = p; break;
        case 2: rgb[0] = p, rgb[1] = v, rgb[2] = t; break;
        case 3: rgb[0] = p, rgb[1] = q, rgb[2] = v; break;
        case 4: rgb[0] = t, rgb[1] = p, rgb[2] = v; break;
        default: rgb[0] = v, rgb[1] = p, rgb[2] = q; break;
        }
    }
    uint32_t out = 0;
    // Adding 0.5 before truncating rounds to nearest. The clamp is needed because a THSV can be
    // filled in without Color_HSV.
    for (int c = 0; c < 3; ++c) out |= static_cast<uint32_t>(Clamp255(float(int(rgb[c] * 255.0f + 0.5f)))) << (8 * c);
    return out;
}

uint32_t Color_Merge(uint32_t a, uint32_t b, float t) { return GR_Color_Merge(a, b, t); }

uint32_t Color_Multiply(uint32_t a, uint32_t b)
{
    // 255 leaves the other channel unchanged, and 128 with 128 gives 16384 / 255 = 64.
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8)
        out |= ((a >> shift & 0xFFu) * (b >> shift & 0xFFu) / 255u) << shift;
    return out;
}
