// Rooms, layers and cameras as the runner sees them: loading and shut-down hooks and the room drawing, still without work.
#pragma once

#include <cstdint>

// A running room. Its contents come with the room record.
class CRoom {
public:
    void UpdateLayers() {}
    void RemoveMarked(bool) {}
};

void Room_Init();
bool Room_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
void Room_Prepare();
void FINALIZE_Room_Main();
void CreateDefaultCamera();
void CameraManager_Clean();
void CameraManager_SetupQBLFunctions();
void Draw_Room();
