// MurmurHash3, 32-bit x86 form. Text keys of CHashMap hash with seed 0.
#pragma once

#include <cstdint>

// 4-byte blocks are read little-endian whatever the host, so a hash is the
// same on every platform (saved data depends on it).
uint32_t murmurhash(const void* bytes, uint32_t length, uint32_t seed);
