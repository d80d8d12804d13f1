// 16-bit floats (IEEE 754 binary16) as buffers and vertex data store them.
// Inline: a typed buffer access converts without a call.
#pragma once

#include <bit>
#include <cstdint>

// Widening is exact.
inline float HalfToFloat(uint16_t bits)
{
    const uint32_t sign = uint32_t(bits & 0x8000u) << 16;
    const uint32_t exponent = (bits >> 10) & 0x1Fu;
    uint32_t mantissa = bits & 0x3FFu;
    uint32_t out;
    if (exponent == 0) {
        if (mantissa == 0) {
            out = sign;
        } else {
            // A subnormal: shift the mantissa up until its leading bit is the
            // implicit one.
            int e = -1;
            do {
                ++e;
                mantissa <<= 1;
            } while ((mantissa & 0x400u) == 0);
            out = sign | uint32_t(127 - 15 - e) << 23 | (mantissa & 0x3FFu) << 13;
        }
    } else if (exponent == 31) {
        out = sign | 0x7F800000u | mantissa << 13;
    } else {
        out = sign | ((uint32_t(bits & 0x7FFFu) << 13) + 0x38000000u);
    }
    return std::bit_cast<float>(out);
}

// Narrowing rounds the 13 dropped mantissa bits half away from zero;
// magnitudes of 65520 or more become infinity, NaNs with the quiet bit
// 0x7E00, and values below the normal range are truncated to subnormals.
inline uint16_t FloatToHalf(float value)
{
    const uint32_t f = std::bit_cast<uint32_t>(value);
    const uint16_t sign = uint16_t((f >> 16) & 0x8000u);
    const uint32_t e = (f >> 23) & 0xFFu;
    const uint32_t m = f & 0x7FFFFFu;
    const uint32_t rounded = (m & 0x1000u) ? m + 0x2000u : m;
    if (e == 255 && (m & 0x400000u)) return sign | 0x7E00u;
    if (e >= 143) return sign | 0x7C00u;
    if (e >= 113) {
        if (rounded < 0x800000u) return sign | uint16_t(((e - 112) << 10) | (rounded >> 13));
        return sign | uint16_t((e - 111) << 10);
    }
    const uint32_t shift = 113 - e;
    if (shift >= 24) return sign;
    return sign | uint16_t(((rounded | 0x800000u) >> shift) >> 13);
}
