// CRC-32 (reflected polynomial 0xEDB88320) used to hash strings and data.
// The register is answered without the final inversion, so the values are
// the bitwise complement of the usual CRC-32; games see them.
#pragma once

#include <cstdint>

// Marks the table ready. The table is built at compile time, so a CRC taken
// before this call, or from another thread, is already right.
void InitFastCRC();
// A length of 0 or less answers 0xFFFFFFFF.
uint32_t CalcCRC(const void* bytes, int32_t length);
// Carries a register on over more bytes (start with 0xFFFFFFFF).
uint32_t CalcCRC_Continue(uint32_t crc, const void* bytes, int32_t length);
// The register over exactly 8 bytes (a double or a pointer): what CalcCRC
// answers for them, eight bytes at a time, for the container key hash.
uint32_t CalcCRC_8(const void* bytes);
// Bytes before the terminator; a null or empty text answers 0xFFFFFFFF.
uint32_t CalcCRC_string(const char* text);
