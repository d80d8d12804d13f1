// The running copy of each room entered and kept.
#pragma once

#include <cstddef>

class CRoom;

// The running copy of the room (null: not entered).
CRoom* RunningRoomCopy(int roomIndex);
// The list's entry for the room, growing the list when needed.
CRoom*& RunningRoomSlot(int roomIndex);
// Frees every copy and leaves count empty entries.
void RunningRooms_Reset(size_t count);
// Frees every copy and the list's memory.
void RunningRooms_Free();
// Shut-down: frees every running copy and the held instances without
// running any event code.
void RunningRooms_FreeQuietly();
