#pragma once

#include <cstdint>

// The smallest power of two not below n, in 32-bit arithmetic: 0 answers 0,
// and so does any n above 2^31.
inline uint32_t NextPowerOfTwo(uint32_t n)
{
    --n;
    n |= n >> 1;
    n |= n >> 2;
    n |= n >> 4;
    n |= n >> 8;
    n |= n >> 16;
    return n + 1;
}
