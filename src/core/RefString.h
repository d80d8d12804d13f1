// Making and dropping string records (the record itself is in RValue.h).
#pragma once

#include <cstdint>

#include "core/RValue.h"

// Bit 31 of a record's length: the record never frees the text on its own
// (a text kept alive elsewhere, or one held in the record's own block).
constexpr uint32_t REFSTRING_NOT_OWNED = 0x80000000u;

inline uint32_t RefString_Length(const RefString* record) { return record->m_size & ~REFSTRING_NOT_OWNED; }

// A new record with count 1 holding a copy of text; a null text gives a
// record with no text and length 0.
RefString* RefString_Create(const char* text);
// A new record with count 1 pointing at text without copying it (length
// marked not owned); a null text gives no text and length 0.
RefString* RefString_CreateConst(const char* text);
// A new record with count 1 holding a copy of the length bytes and a zero
// after them, in one block with the record (one allocation and one free).
RefString* RefString_CreateInBlock(const char* bytes, uint32_t length);
// Whether the record's text lives in the record's own block.
inline bool RefString_TextInBlock(const RefString* record)
{
    return (record->m_size & REFSTRING_NOT_OWNED) != 0 && record->m_thing == reinterpret_cast<const char*>(record + 1);
}
// A new record with count 1 that takes over an allocated text of byte
// length length.
RefString* RefString_Adopt(char* text, uint32_t length);
// RefString_Release (drops one reference, safe against releases on other
// threads) is inline in RValue.h beside the value release that uses it.
