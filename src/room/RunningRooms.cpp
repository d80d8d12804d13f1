// The running copy of each room entered and kept.
#include "room/RunningRooms.h"

#include <vector>

#include "core/RunGlobals.h"
#include "room/PersistentInstances.h"
#include "room/Room.h"

namespace {

// One running copy per room index; null for rooms not entered or not kept.
std::vector<CRoom*> g_RunningRooms;

void DeleteRunningRooms(size_t keep)
{
    while (g_RunningRooms.size() > keep) {
        CRoom* room = g_RunningRooms.back();
        g_RunningRooms.pop_back();
        delete room;
    }
}

} // namespace

CRoom*& RunningRoomSlot(int roomIndex)
{
    if (roomIndex >= int(g_RunningRooms.size())) g_RunningRooms.resize(size_t(roomIndex) + 1, nullptr);
    return g_RunningRooms[size_t(roomIndex)];
}

CRoom* RunningRoomCopy(int roomIndex)
{
    return roomIndex >= 0 && roomIndex < int(g_RunningRooms.size()) ? g_RunningRooms[size_t(roomIndex)] : nullptr;
}

void RunningRooms_Reset(size_t count)
{
    DeleteRunningRooms(count);
    g_RunningRooms.resize(count, nullptr);
}

void RunningRooms_Free()
{
    DeleteRunningRooms(0);
    g_RunningRooms.shrink_to_fit();
}

void RunningRooms_FreeQuietly()
{
    g_RoomTeardownQuiet = true;
    DeleteRunningRooms(0);
    g_RunningRooms.shrink_to_fit();
    PersistentHold_Free();
    Run_Room_Set(nullptr);
    g_RoomTeardownQuiet = false;
}
