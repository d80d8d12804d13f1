// Stand-ins for the camera and view script functions, not built yet: they
// do no work.
#pragma once

#include "core/StandInTable.h"

void CameraManager_SetupQBLFunctions();

StandInTable RoomStandIns();
