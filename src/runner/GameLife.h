// Game and room life, and the event stages of a step. Rooms and instances do
// not exist yet, so these run without work; the frame loop calls them in
// their fixed order.
#pragma once

#include <cstdint>

class CRoom;

void StartGame(bool restart);
void Run_EndGame();
void StartRoom(int roomIndex, bool loaded);
void EndRoom(bool ending);
void Game_Prepare();
void UpdateActiveLists();
const char* Room_Name(int roomIndex);

// Event stages of a step.
void Instance_AnimateAll(CRoom* room, bool& anyTimeline, bool& anyPath);
void HandleStep(int kind);
void HandleTimeLine();
void HandleTimeSources();
void HandleAlarm();
void HandleKeyboard();
void HandleJoystick();
void HandleMouse();
bool HandleInstanceMovement(bool anyPath);
void HandleOther();
void HandleAsyncEvents();

// Queued game load, carried out at the start of a step.
void Check_LoadGameState();
void Command_LoadGame(const char* name);
extern char* g_PendingLoadName;

void INITIALIZE_Main();
void FINALIZE_Run_Main();
void INITIALIZE_Score();
void FINALIZE_Score();
