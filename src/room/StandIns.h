// Stand-ins for the camera and view script functions and the room drawing,
// not built yet: they do no work.
#pragma once

#include "core/StandInTable.h"

void CameraManager_SetupQBLFunctions();
void Draw_Room();

StandInTable RoomStandIns();
