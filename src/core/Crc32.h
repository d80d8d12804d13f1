// CRC-32 (reflected polynomial 0xEDB88320) used to hash strings and data.
// The register is answered without the final inversion, so the values are
// the bitwise complement of the usual CRC-32; games see them.
#pragma once

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <emmintrin.h>
#if defined(__PCLMUL__)
#include <wmmintrin.h>
#endif
#endif

// Chooses the 8-byte form (tables or carry-less multiplication) for this
// CPU; start-up also does it before any game code runs. Both forms answer
// the same, so a CRC taken before this call, or from another thread while
// it runs, is already right.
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

// The register over the 8 bytes of word as memory holds them, by the
// tables; any CPU, little-endian order.
[[gnu::always_inline]] inline uint32_t CalcCRC_Word_Tables(uint64_t word)
{
    const uint32_t lo = static_cast<uint32_t>(word) ^ 0xFFFFFFFFu;
    const uint32_t hi = static_cast<uint32_t>(word >> 32);
    const auto& s = g_CrcSlices;
    return s[7][lo & 0xFFu] ^ s[6][(lo >> 8) & 0xFFu] ^ s[5][(lo >> 16) & 0xFFu] ^ s[4][lo >> 24] ^
           s[3][hi & 0xFFu] ^ s[2][(hi >> 8) & 0xFFu] ^ s[1][(hi >> 16) & 0xFFu] ^ s[0][hi >> 24];
}

// The register over exactly 8 bytes by the tables; any CPU.
inline uint32_t CalcCRC_8_Tables(const void* bytes)
{
    if constexpr (std::endian::native != std::endian::little) return CalcCRC(bytes, 8);
    uint64_t word;
    std::memcpy(&word, bytes, 8);
    return CalcCRC_Word_Tables(word);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define SOLVANE_CRC_CARRYLESS 1

// Set at start-up where the CPU multiplies without carries; the hot path
// tests this one byte. Atomic because a map may hash on another thread
// while it is set: either answer is right then.
extern std::atomic<bool> g_CrcCarryless;

namespace crc_detail {

// Carry-less product of the low halves. The build targets CPUs that may lack
// the instruction, so it is written out here (an intrinsic could not be
// inlined into callers built for the baseline); callers run it only where
// g_CrcCarryless is set.
inline __m128i MultiplyCarryless(__m128i a, __m128i b)
{
#if defined(__PCLMUL__)
    return _mm_clmulepi64_si128(a, b, 0x00);
#else
    asm("pclmulqdq $0x00, %1, %0" : "+x"(a) : "xm"(b));
    return a;
#endif
}

} // namespace crc_detail

// The register over exactly 8 bytes by carry-less multiplication; only where
// g_CrcCarryless is set. The register is W * x^32 mod P for the 64 bits W,
// plus a constant from the initial register (the register of 8 zero bytes,
// 0x9ADD2096). Barrett's reduction gives it in two products: the quotient
// is the top of W * (x^96 / P), and the remainder the low half of quotient
// * P. Bits run reversed, as in the register, so the constants are x^96 / P
// and P bit-reversed (the first without its x^0 term, which cannot reach the
// quotient bits used).
inline uint32_t CalcCRC_Word_Carryless(uint64_t bits)
{
    using crc_detail::MultiplyCarryless;
    const __m128i word = _mm_cvtsi64_si128(static_cast<int64_t>(bits));
    const __m128i quotient = MultiplyCarryless(word, _mm_set_epi64x(0, static_cast<int64_t>(0xB4E5B025F7011641u)));
    const __m128i remainder = MultiplyCarryless(_mm_srli_epi64(quotient, 32), _mm_set_epi64x(0, 0x1DB710641));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_epi64(remainder, 32))) ^ 0x9ADD2096u;
}

inline uint32_t CalcCRC_8_Carryless(const void* bytes)
{
    uint64_t word;
    std::memcpy(&word, bytes, 8);
    return CalcCRC_Word_Carryless(word);
}
#endif

// The register over exactly 8 bytes (a double or a pointer): what CalcCRC
// answers for them, for the container key hash.
// Inline in every caller: the key hash of each map call.
[[gnu::always_inline]] inline uint32_t CalcCRC_8(const void* bytes)
{
#ifdef SOLVANE_CRC_CARRYLESS
    if (g_CrcCarryless.load(std::memory_order_relaxed)) return CalcCRC_8_Carryless(bytes);
#endif
    return CalcCRC_8_Tables(bytes);
}

// CalcCRC_8 of a value held in a register (a double's or a pointer's bits),
// so a caller need not store it to memory first. Inline in every caller
// with both forms: the container key hash makes no call.
[[gnu::always_inline]] inline uint32_t CalcCRC_Word(uint64_t word)
{
    if constexpr (std::endian::native != std::endian::little) return CalcCRC_8(&word);
#ifdef SOLVANE_CRC_CARRYLESS
    if (g_CrcCarryless.load(std::memory_order_relaxed)) return CalcCRC_Word_Carryless(word);
#endif
    return CalcCRC_Word_Tables(word);
}
