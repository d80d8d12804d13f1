#include "room/RoomModule.h"

// Camera and view script functions and the room drawing come later.
void CameraManager_SetupQBLFunctions() {}
void Draw_Room() {}
