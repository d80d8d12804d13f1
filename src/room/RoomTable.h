// The room table (template rooms by index), the parallel room names and the
// room order, the sequence of rooms the game moves through.
#pragma once

#include <cstdint>
#include <vector>

class CRoom;

// Room_Init, Room_Load and FINALIZE_Room_Main, the hooks the runner calls,
// are declared with the other module hooks in room/RoomModule.h.

// Reads the room order from the header chunk data, at its version's offset.
// False when the order runs past the end of the header.
bool Room_LoadOrder(const uint8_t* header, uint32_t length);
// The last instance id and the last tile id given out; new ones follow.
void Room_Set_maxid(int32_t id);
void Room_Set_maxtileid(int32_t id);
extern int32_t g_room_maxid;
extern int32_t g_room_maxtileid;
// Gives out the next instance id: the one after the last given out,
// passing over ids that live instances already hold (a game file's last id
// can lag behind its rooms).
int32_t Room_NextInstanceId();

// Slots of the room table, and slots that hold a room.
int32_t Room_Number();
int32_t CountRooms();
bool Room_Exists(int32_t index);
// The template of the room, or null.
CRoom* Room_Data(int32_t index);
// The room's name; "<undefined>" for an index out of range or an empty slot.
const char* Room_Name(int roomIndex);
// The lowest index of a room with exactly that name; -1 when none.
int32_t Room_Find(const char* name);
// Appends the indices of the slots that hold a room, in increasing order.
void Room_List(std::vector<int32_t>& out);

// The room order. First and last answer -1 for an empty order; next and
// previous answer -1 for an order of fewer than two rooms and for a room
// that has no next (previous) entry in the order.
int32_t Room_First();
int32_t Room_Last();
int32_t Room_Next(int32_t room);
int32_t Room_Previous(int32_t room);
int32_t Room_OrderCount();

// Rooms made at run time ("__newroom%d"); not added to the room order.
int32_t Room_Add();
// A copy of the room with its own room data; -1 when there is no such room.
int32_t Room_Duplicate(int32_t source);
// A new template in the target slot, copied from the source (with the
// source's live instances); 0 when either slot holds no room.
int Room_Assign(int32_t target, int32_t source);

// Frees every template, name and the order.
void Room_Free();
