/*
 * Computes the CRC register over byte ranges and C strings, one table look-up per byte, and builds
 * the tables that the header's 8-byte forms use. The tables are made at compile time, so hashing
 * needs no set-up call. Where carry-less multiplication can be used, a flag picks that form; it is
 * set while the program loads and again by InitFastCRC.
 */
#include "core/Crc32.h"

#include <array>

namespace {

constexpr std::array<uint32_t, 256> BuildTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        // Eight steps, one per bit: n = 128 shifts down to 1 in seven, and the eighth leaves
        // 0xEDB88320.
        for (int k = 0; k < 8; ++k) c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> crcTable = BuildTable();

constexpr std::array<std::array<uint32_t, 256>, 8> BuildSlices()
{
    std::array<std::array<uint32_t, 256>, 8> slices{};
    slices[0] = crcTable;
    // Each table is the one before it run over one more zero byte, so they must be filled in
    // order.
    for (int k = 1; k < 8; ++k)
        for (uint32_t n = 0; n < 256; ++n) slices[k][n] = (slices[k - 1][n] >> 8) ^ crcTable[slices[k - 1][n] & 0xFFu];
    return slices;
}

#ifdef SOLVANE_CRC_CARRYLESS
bool CpuMultipliesCarryless()
{
    // Safe to ask before the run-time library's own start-up has.
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul");
}

// Chosen as this file is loaded, so map hashes taken during start-up use it.
[[maybe_unused]] const bool carrylessChosen = (g_CrcCarryless.store(CpuMultipliesCarryless(), std::memory_order_relaxed), true);
#endif

uint32_t Accumulate(const unsigned char* p, const unsigned char* end, uint32_t crc = 0xFFFFFFFFu)
{
    while (p != end) crc = crcTable[(crc ^ *p++) & 0xFFu] ^ (crc >> 8);
    return crc;
}

} // namespace

constinit const std::array<std::array<uint32_t, 256>, 8> g_CrcSlices = BuildSlices();

#ifdef SOLVANE_CRC_CARRYLESS
// Constant initialisation puts false here before carrylessChosen's initialiser runs, so the value
// stored there is not overwritten.
constinit std::atomic<bool> g_CrcCarryless{false};
#endif

void InitFastCRC()
{
#ifdef SOLVANE_CRC_CARRYLESS
    g_CrcCarryless.store(CpuMultipliesCarryless(), std::memory_order_relaxed);
#endif
}

uint32_t CalcCRC(const void* bytes, int32_t length)
{
    if (length <= 0 || bytes == nullptr) return 0xFFFFFFFFu;
    const auto* p = static_cast<const unsigned char*>(bytes);
    return Accumulate(p, p + length);
}

uint32_t CalcCRC_Continue(uint32_t crc, const void* bytes, int32_t length)
{
    // An empty piece leaves the register as it was, so data may be split anywhere.
    if (length <= 0 || bytes == nullptr) return crc;
    const auto* p = static_cast<const unsigned char*>(bytes);
    return Accumulate(p, p + length, crc);
}

uint32_t CalcCRC_string(const char* text)
{
    if (text == nullptr) return 0xFFFFFFFFu;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = p;
    while (*end) ++end;
    return Accumulate(p, end);
}
