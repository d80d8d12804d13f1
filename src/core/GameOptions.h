// The game's options, as the options chunk of the loaded game sets them.
// Every layer reads them; the runner's chunk reader writes them.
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
