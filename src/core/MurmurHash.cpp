/*
 * Folds the input into a 32-bit state one four-byte block at a time, mixes in up to three leftover
 * bytes, then scrambles the state.
 */
#include "core/MurmurHash.h"

namespace {

// r must be 1 to 31, since a shift by 32 is undefined.
inline uint32_t Rotl32(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }

inline uint32_t ReadLittleEndian32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

} // namespace

uint32_t murmurhash(const void* bytes, uint32_t length, uint32_t seed)
{
    constexpr uint32_t c1 = 0xCC9E2D51u;
    constexpr uint32_t c2 = 0x1B873593u;

    const uint8_t* data = static_cast<const uint8_t*>(bytes);
    const uint32_t blockCount = length / 4;
    uint32_t h = seed;

    for (uint32_t i = 0; i < blockCount; ++i) {
        uint32_t k = ReadLittleEndian32(data + i * 4);
        k *= c1;
        k = Rotl32(k, 15);
        k *= c2;
        h ^= k;
        h = Rotl32(h, 13);
        h = h * 5 + 0xE6546B64u;
    }

    const uint8_t* tail = data + blockCount * 4;
    uint32_t k = 0;
    // Length 7 leaves 3: bytes 6, 5 and 4 are gathered by falling through, then mixed once.
    switch (length & 3) {
    case 3: k ^= uint32_t(tail[2]) << 16; [[fallthrough]];
    case 2: k ^= uint32_t(tail[1]) << 8; [[fallthrough]];
    case 1:
        k ^= tail[0];
        k *= c1;
        k = Rotl32(k, 15);
        k *= c2;
        h ^= k;
    }

    // Separates inputs differing only in trailing zero bytes within the tail.
    h ^= length;
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}
