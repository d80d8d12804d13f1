// Game and room life: starting and ending the game and its rooms, and the
// deferred changes applied after every frame stage.
#pragma once

#include <cstdint>

// The event stages of a step, which the frame loop calls in their order.
#include "room/ActiveLists.h"
#include "room/RunningRooms.h"
#include "runner/EventStages.h"
#include "runner/InputEvents.h"
#include "runner/StandIns.h"

class CRoom;

void StartGame(bool restart);
void Run_EndGame();
void StartRoom(int roomIndex, bool firstRoom);
void SwitchRoom(int roomIndex);
void EndRoom(bool gameEnding);
void Game_Prepare();

extern char* g_PendingLoadName;

void INITIALIZE_Main();
void FINALIZE_Run_Main();
