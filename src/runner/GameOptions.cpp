#include "runner/GameOptions.h"

#include "runner/CommandLine.h"
#include "runner/WorkingDirectory.h"

GameOptions g_GameOptions;

bool g_GameRunning = false;
bool g_GamePaused = false;
bool g_AutomaticDraw = true;
CRoom* g_RunningRoom = nullptr;

const uint8_t* RomDisk::ms_pRomDiskBase = nullptr;
uint32_t RomDisk::ms_nRomDiskSize = 0;

// No built-in images yet: an empty table (count 0).
const uint8_t g_RomDiskTable[8] = {0};

void RomDisk::Init(const uint8_t* table)
{
    ms_pRomDiskBase = table;
    ms_nRomDiskSize = 0;
}

void Option_Init()
{
    g_GameOptions = GameOptions{};
    // "-noerrors" lasts only until the game data loads.
    g_Switches.displayErrors = true;
}

bool Option_Load(const uint8_t*, uint32_t, const uint8_t*) { return true; }

void CLangMan::Language_Load(const uint8_t*, uint32_t, const uint8_t*) {}

void INITIALIZE_Run_Global()
{
    g_GameRunning = false;
    g_GamePaused = false;
    g_AutomaticDraw = true;
    g_RunningRoom = nullptr;
}

void FINALIZE_Run_Global()
{
    FreeWorkingDirectory();
    g_GameRunning = false;
    g_GamePaused = false;
    g_RunningRoom = nullptr;
}

void Run_Room_Set(CRoom* room) { g_RunningRoom = room; }
