// The header chunk (GEN8): start-up fields in pass 1, the rest in pass 2.
#pragma once

#include <cstdint>
#include <vector>

#include "core/GameFile.h"

// What pass 2 keeps of the header for the rooms and the save files.
struct HeaderDetails {
    uint32_t maxInstanceId = 0;       // highest instance id so far
    uint32_t maxTileId = 0;           // highest tile id so far
    uint8_t guid[16] = {};
    uint32_t checksum = 0;            // stored, not used
    uint8_t digest[16] = {};          // stored, not used
    uint64_t buildTime = 0;           // stored, not used
    std::vector<int32_t> roomOrder;   // room indices in play order
};
extern HeaderDetails g_HeaderDetails;

// Pass 1: fills g_Header. False (with the reason logged) when the chunk is
// too short for its version or its names lie outside the file.
bool Header_ReadStartup(const uint8_t* data, uint32_t length, const uint8_t* base);
// Pass 2: version, game id, GUID, highest ids, window fields, checksum
// words and the room order. 0 (with the reason logged) when the chunk is too
// short for them.
int Header_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
