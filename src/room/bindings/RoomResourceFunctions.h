#pragma once

// The room section of the resource functions: room_exists ..
// room_set_camera.
void InitRoomResourceFunctions();

// room_get_info (RoomInfoFunction.cpp).
struct RValue;
class CInstance;
void F_RoomGetInfo(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
