#include "core/GameFile.h"

#include <cstring>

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
    return g_pWADBaseAddress && offset <= g_WADLength && size <= g_WADLength - offset;
}

const char* GameData_String(uint32_t offset)
{
    if (offset == 0 || !GameData_Contains(offset, 1)) return nullptr;
    const char* text = reinterpret_cast<const char*>(g_pWADBaseAddress + offset);
    if (!memchr(text, '\0', g_WADLength - offset)) return nullptr;
    return text;
}

uint32_t Header_RoomOrderOffset(int version)
{
    if (version < 8) return 44;
    if (version < 10) return 100;
    if (version == 10) return 104;
    if (version == 11) return 112;
    if (version == 12) return 120;
    if (version == 13) return 124;
    return 128;
}
