/*
 * Holds the storage for the loaded file's state and answers bounds, text and layout questions
 * about it, the first two through a WadView built on each call.
 */
#include "core/GameFile.h"

#include "core/WadView.h"

GameHeader g_Header;
bool g_SubFunctionFormat = false;

uint8_t* g_pWADBaseAddress = nullptr;
uint32_t g_WADLength = 0;
std::string g_GameName;
std::string g_GameFileName;

uint32_t g_StringCount = 0;
const uint32_t* g_pStringOffsets = nullptr;
uint32_t g_CodeCount = 0;
const uint32_t* g_pCodeOffsets = nullptr;
bool g_CompiledToBytecode = false;
uint32_t g_GlobalInitCount = 0;
const uint32_t* g_pGlobalInitCodes = nullptr;
uint32_t g_GameEndCount = 0;
const uint32_t* g_pGameEndCodes = nullptr;
const uint8_t* g_pTPAGChunk = nullptr;

bool GameData_Contains(uint64_t offset, uint64_t size)
{
    return WadView().Has(offset, size);
}

const char* GameData_String(uint32_t offset)
{
    return offset == 0 ? nullptr : WadView().Text(offset);
}

uint32_t Header_RoomOrderOffset(int version)
{
    // Tests run in ascending order, so each needs only an upper bound: version 9 fails the first
    // and gives 100, while 14 falls through to 128.
    if (version < 8) return 44;
    if (version < 10) return 100;
    if (version == 10) return 104;
    if (version == 11) return 112;
    if (version == 12) return 120;
    if (version == 13) return 124;
    return 128;
}
