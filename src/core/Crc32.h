// CRC-32 (reflected polynomial 0xEDB88320) used to hash strings and data.
// The register is answered without the final inversion, so the values are
// the bitwise complement of the usual CRC-32; games see them.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

// Marks the table ready. The table is built at compile time, so a CRC taken
// before this call, or from another thread, is already right.
void InitFastCRC();
// A length of 0 or less answers 0xFFFFFFFF.
uint32_t CalcCRC(const void* bytes, int32_t length);
// Carries a register on over more bytes (start with 0xFFFFFFFF).
uint32_t CalcCRC_Continue(uint32_t crc, const void* bytes, int32_t length);
// Bytes before the terminator; a null or empty text answers 0xFFFFFFFF.
uint32_t CalcCRC_string(const char* text);

// slices[k][n]: the register change of byte n followed by k zero bytes, so
// eight bytes are folded with eight independent look-ups.
extern const std::array<std::array<uint32_t, 256>, 8> g_CrcSlices;

// The register over exactly 8 bytes (a double or a pointer): what CalcCRC
// answers for them, eight bytes at a time, for the container key hash.
inline uint32_t CalcCRC_8(const void* bytes)
{
    if constexpr (std::endian::native != std::endian::little) return CalcCRC(bytes, 8);
    uint64_t word;
    std::memcpy(&word, bytes, 8);
    const uint32_t lo = static_cast<uint32_t>(word) ^ 0xFFFFFFFFu;
    const uint32_t hi = static_cast<uint32_t>(word >> 32);
    const auto& s = g_CrcSlices;
    return s[7][lo & 0xFFu] ^ s[6][(lo >> 8) & 0xFFu] ^ s[5][(lo >> 16) & 0xFFu] ^ s[4][lo >> 24] ^
           s[3][hi & 0xFFu] ^ s[2][(hi >> 8) & 0xFFu] ^ s[1][(hi >> 16) & 0xFFu] ^ s[0][hi >> 24];
}
