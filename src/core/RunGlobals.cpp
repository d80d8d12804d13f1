/*
 * Defines the run-wide globals with their starting values: no captions, no running room and
 * automatic drawing on.
 */
#include "core/RunGlobals.h"

#include "core/RefString.h"

RunGlobals g_Run;
RefString* g_pCaptionScore = nullptr;
RefString* g_pCaptionLives = nullptr;
RefString* g_pCaptionHealth = nullptr;

bool g_GameRunning = false;
bool g_GamePaused = false;
bool g_AutomaticDraw = true;
CRoom* g_RunningRoom = nullptr;

void Run_Room_Set(CRoom* room) { g_RunningRoom = room; }
