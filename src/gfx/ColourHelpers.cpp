#include "gfx/ColourHelpers.h"

#include <cmath>

uint32_t ConvertAlpha(float alpha)
{
    if (std::isnan(alpha)) return 0;
    if (alpha < 0.0f) alpha = 0.0f;
    if (alpha > 1.0f) alpha = 1.0f;
    return uint32_t(alpha * 255.0f);
}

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
        out |= (uint32_t(rounded) & 0xFFu) << shift;
    }
    return out;
}
