// Game and room life: starting and ending the game and its rooms, and the
// deferred changes applied after every frame stage.
#pragma once

#include <cstdint>

#include "room/RoomTable.h"  // RunningRooms_FreeQuietly
// The event stages of a step, which the frame loop calls in their order.
#include "runner/EventStages.h"
#include "runner/InputEvents.h"

class CRoom;

void StartGame(bool restart);
void Run_EndGame();
void StartRoom(int roomIndex, bool firstRoom);
void SwitchRoom(int roomIndex);
void EndRoom(bool gameEnding);
void Game_Prepare();
void UpdateActiveLists();
// Moves the instances whose activation changed between the room's lists.
void ApplyPendingActivations(CRoom* room);
// The running copy of each room entered and kept (null: not entered).
CRoom* RunningRoomCopy(int roomIndex);
// The list's entry for the room, growing the list when needed.
CRoom*& RunningRoomSlot(int roomIndex);

// Queued game load, carried out at the start of a step.
void Check_LoadGameState();
void Command_LoadGame(const char* name);
extern char* g_PendingLoadName;

void INITIALIZE_Main();
void FINALIZE_Run_Main();
void INITIALIZE_Score();
void FINALIZE_Score();
