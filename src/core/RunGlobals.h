// The state of one run of a game that every layer reads: score, lives,
// health and the other run globals, and the room that is running.
#pragma once

#include <cstdint>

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
    int32_t fontTexturePageSize = 1024;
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

void Run_Room_Set(CRoom* room);
