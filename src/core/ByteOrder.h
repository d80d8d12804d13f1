// Reading little-endian words from file images, which may be unaligned.
#pragma once

#include <cstdint>
#include <cstring>

inline uint32_t ReadU32(const uint8_t* p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

inline int32_t ReadS32(const uint8_t* p) { return static_cast<int32_t>(ReadU32(p)); }
