// 16-bit floats (IEEE 754 binary16) as buffers and vertex data store them.
#pragma once

#include <cstdint>

// Widening is exact.
float HalfToFloat(uint16_t bits);
// Narrowing rounds the 13 dropped mantissa bits half away from zero;
// magnitudes of 65520 or more become infinity, NaNs with the quiet bit
// 0x7E00, and values below the normal range are truncated to subnormals.
uint16_t FloatToHalf(float value);
