// The game's options (OPTN chunk) and the state of one run of a game.
#pragma once

#include <cstdint>

struct GameOptions {
    bool fullScreen = false;
    bool interpolatePixels = false;
    bool showCursor = true;
    bool displayErrors = true;
    bool abortOnErrors = false;
    uint32_t windowColour = 0xFFFFFF;
};

extern GameOptions g_GameOptions;

// Resets the options to their defaults (before the chunks of a load).
void Option_Init();
// Reads the OPTN chunk. Not read yet: accepted and ignored.
bool Option_Load(const uint8_t* data, uint32_t length, const uint8_t* base);

class CRoom;

// Run globals, reset at every start.
extern bool g_GameRunning;
extern bool g_GamePaused;
extern bool g_AutomaticDraw;
extern CRoom* g_RunningRoom;

void INITIALIZE_Run_Global();
void FINALIZE_Run_Global();
void Run_Room_Set(CRoom* room);

// The program's built-in image table (particle and overlay textures).
struct RomDisk {
    static void Init(const uint8_t* table);
    static const uint8_t* ms_pRomDiskBase;
    static uint32_t ms_nRomDiskSize;
};
extern const uint8_t g_RomDiskTable[];

// The language chunk; its tables are read by no one yet.
struct CLangMan {
    static void Language_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
};
