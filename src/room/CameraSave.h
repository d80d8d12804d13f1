// The cameras' block of a saved game: the table's capacity, then for each
// slot a present flag and, when present, the camera's id, its six matrices,
// view rectangle, follow settings, angle, target, scripts and flags. The
// block is read and checked whole before any camera is replaced.
#pragma once

#include <cstdint>
#include <vector>

class IBuffer;
class SaveReader;

struct CameraSaveRecord {
    int32_t id = -1;
    float matrices[6][16] = {};
    float view[4] = {};
    float speed[2] = {};
    float border[2] = {};
    float angle = 0;
    int32_t target = -1;
    int32_t scripts[3] = {-1, -1, -1};
    bool is2D = true;
    bool dirty = false;
};

void Camera_Serialize(IBuffer* buffer);
// Refuses ids outside the saved table and ids given twice.
bool Camera_ReadBlock(SaveReader& reader, std::vector<CameraSaveRecord>& out);
// Destroys every camera and makes the saved ones under their ids.
void Camera_DeSerialize(const std::vector<CameraSaveRecord>& cameras);
