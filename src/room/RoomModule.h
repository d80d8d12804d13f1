// Rooms, layers and cameras as the runner sees them: the loading and
// shut-down hooks, the room record and the room drawing.
#pragma once

#include <cstdint>

#include "room/AppSurface.h"
#include "room/LayerEffects.h"
#include "room/Room.h"
#include "room/RoomDraw.h"
#include "room/StandIns.h"

// Empties the room table, the names and the order, and resets the GUI state.
void Room_Init();
// Reads the ROOM chunk: one template per record. False (the reason logged)
// when the chunk or a record leads outside the game file.
bool Room_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
void Room_Prepare();
// Frees the rooms and tables at shut-down.
void FINALIZE_Room_Main();
// The default camera, made once per load after the camera table is cleaned.
void CreateDefaultCamera();
void CameraManager_Clean();
