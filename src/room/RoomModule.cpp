#include "room/RoomModule.h"

void Room_Init() {}
bool Room_Load(const uint8_t* data, uint32_t length, const uint8_t* base) { return true; }
void Room_Prepare() {}
void FINALIZE_Room_Main() {}
void CreateDefaultCamera() {}
void CameraManager_Clean() {}
void CameraManager_SetupQBLFunctions() {}
void Draw_Room() {}
