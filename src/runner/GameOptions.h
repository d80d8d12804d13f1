// The game's options (OPTN chunk), the language tables (LANG) and the state
// of one run of a game.
#pragma once

#include <cstdint>

struct GameOptions {
    bool fullScreen = false;
    bool interpolatePixels = false;
    bool noBorder = false;
    bool showCursor = true;
    bool sizeable = false;
    uint32_t windowColour = 0xFFFFFF;
    bool screenKey = true;
    bool freezeOnFocusLoss = false;
    bool displayErrors = true;
    bool writeErrors = false;
    bool abortOnErrors = false;
    bool variableErrors = false;
    bool legacyPrimitiveDrawing = false;
    bool rawMouseInput = false;
    int versionMajor = 0, versionMinor = 0, versionBuild = 0, versionRevision = 0;
};

extern GameOptions g_GameOptions;

// Options that other modules read directly; an OPTN chunk changes them and
// nothing resets them between loads.
extern uint8_t g_CollisionCompatibility;  // flags bit 27
extern bool g_SandboxDisabled;            // flags bit 28
extern bool g_strictJsonHandling;         // flags bit 30 clear
extern bool g_AllowInstanceChange;        // flags bit 34
extern uint32_t g_InitialDrawColour;      // "@@DrawColour"
extern bool g_AudioThrowOnError;          // flags bit 33 clear
extern bool strictMethodOther;            // flags bit 32 clear

// Resets the options to their defaults (before the chunks of a load).
void Option_Init();
// Reads the OPTN chunk: false for the current format (negative marker) with
// a version other than 2; a chunk of the older format is ignored.
bool Option_Load(const uint8_t* data, uint32_t length, const uint8_t* base);

class CRoom;

// Run globals, reset at every start.
struct RunGlobals {
    bool exitRequest = false;
    int32_t transitionKind = 0;
    int32_t score = 0;
    bool showScore = true;
    bool showScoreSet = false;
    int32_t lives = -1;
    bool showLives = false;
    double health = 100.0;
    bool showHealth = false;
    int32_t currentView = 0;
    bool secureMode = false;
    int32_t cursorSprite = -1;
    int32_t cursorFrame = 0;
    int32_t gameId = 0;
    int32_t applicationSurface = static_cast<int32_t>(0xFEEEDEAD);
    int32_t applicationSurfaceWidth = -1;
    int32_t applicationSurfaceHeight = -1;
    bool applicationSurfaceAutoDraw = true;
    int32_t newWidth = -1;
    int32_t newHeight = -1;
    bool resizePending = false;
    void* viewSurfaceTexture = nullptr;
    int32_t mouseTimer = -1;
};

template <typename T>
struct _RefThing;
extern RunGlobals g_Run;
extern _RefThing<const char*>* g_pCaptionScore;
extern _RefThing<const char*>* g_pCaptionLives;
extern _RefThing<const char*>* g_pCaptionHealth;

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
    static bool MemoryInRomDisk(const void* p);
    static const uint8_t* ms_pRomDiskBase;
    static uint32_t ms_nRomDiskSize;
};
extern const uint8_t g_RomDiskTable[];

// The language tables; every pointer points into the game data file.
struct CLangLanguage {
    const char* name;
    const char* region;
    const char** strings;
};

struct CLangMan {
    static void Language_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
    static void Free();
    static int32_t m_NumLanguages;
    static int32_t m_NumStrings;
    static const char** m_StringIDs;
    static CLangLanguage* m_pLanguages;
    static int32_t m_nActiveLanguage;
};
