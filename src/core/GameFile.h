// The loaded game data file: its bytes, the header fields that every layer
// reads, and the string and code tables that point into it.
#pragma once

#include <cstdint>
#include <string>

// Fields of the header chunk that start-up and the frame loop read.
struct GameHeader {
    bool present = false;
    bool debugServicesOn = false;   // header byte 0 == 0
    bool debuggerDisabled = false;  // bit 0 of header byte 0
    int version = 0;
    std::string configName;
    std::string projectName;
    std::string displayName;
    int gameId = 0;
    int windowWidth = 0;
    int windowHeight = 0;
    uint32_t windowFlags = 0;
    bool startedFromIde = false;
    bool transparentBackground = false;
    uint64_t functionClassification = ~0ull;
    uint32_t storeId = 0;
    int debuggerPort = 0;
    double gameSpeed = 60.0;
};

extern GameHeader g_Header;
extern bool g_SubFunctionFormat;  // header version above 14

// Loader state. The file buffer stays loaded for the whole run: readers
// keep pointers into it.
extern uint8_t* g_pWADBaseAddress;
extern uint32_t g_WADLength;
extern std::string g_GameName;
extern std::string g_GameFileName;

// String table (STRG), code table (CODE), global-init and game-end lists.
// The word arrays point into the file and may be unaligned: read them with
// memcpy.
extern uint32_t g_StringCount;
extern const uint32_t* g_pStringOffsets;
extern uint32_t g_CodeCount;
extern const uint32_t* g_pCodeOffsets;
extern bool g_CompiledToBytecode;
extern uint32_t g_GlobalInitCount;
extern const uint32_t* g_pGlobalInitCodes;
extern uint32_t g_GameEndCount;
extern const uint32_t* g_pGameEndCodes;
extern const uint8_t* g_pTPAGChunk;

// True while `offset .. offset + size` lies inside the loaded file.
bool GameData_Contains(uint64_t offset, uint64_t size);
// The NUL-terminated text at an absolute file offset; null for 0, for an
// offset outside the file or for text that runs past its end.
const char* GameData_String(uint32_t offset);

// Offset of the room count in the header chunk's data of a format version.
uint32_t Header_RoomOrderOffset(int version);
