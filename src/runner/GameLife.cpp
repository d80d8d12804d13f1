#include "runner/GameLife.h"

#include "runner/FrameLoop.h"
#include "runner/GameData.h"
#include "runner/GameOptions.h"

char* g_PendingLoadName = nullptr;

void StartGame(bool)
{
    // The first room comes from the room order; rooms are not loaded yet.
    g_PendingRoom = -1;
}

void Run_EndGame() {}
void StartRoom(int roomIndex, bool) { g_CurrentRoomIndex = roomIndex; g_PendingRoom = -1; }
void EndRoom(bool) { g_PendingRoom = -1; }
void Game_Prepare()
{
    GameTimer_ApplyGameSpeed();
    g_Run.score = 0;
    g_Run.lives = -1;
    g_Run.cursorSprite = -1;
    g_Run.cursorFrame = 0;
    g_Run.transitionKind = 0;
}
void UpdateActiveLists() {}
const char* Room_Name(int) { return "<undefined>"; }

void Instance_AnimateAll(CRoom*, bool& anyTimeline, bool& anyPath)
{
    anyTimeline = false;
    anyPath = false;
}
void HandleStep(int) {}
void HandleTimeLine() {}
void HandleTimeSources() {}
void HandleAlarm() {}
void HandleKeyboard() {}
void HandleJoystick() {}
void HandleMouse() {}
bool HandleInstanceMovement(bool) { return false; }
void HandleOther() {}
void HandleAsyncEvents() {}

void Check_LoadGameState() {}
void Command_LoadGame(const char*) {}

void INITIALIZE_Main() {}
void FINALIZE_Run_Main() {}
void INITIALIZE_Score() {}
void FINALIZE_Score() {}
