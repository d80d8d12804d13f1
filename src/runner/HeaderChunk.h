// The header chunk (GEN8): start-up fields in pass 1, the rest in pass 2.
#pragma once

#include <cstdint>

// Pass 1: fills g_Header. False (with the reason logged) when the chunk is
// too short for its version or its names lie outside the file.
bool Header_ReadStartup(const uint8_t* data, uint32_t length, const uint8_t* base);
// Pass 2.
int Header_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
