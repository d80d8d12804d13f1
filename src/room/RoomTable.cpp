#include "room/RoomTable.h"

#include <cstdio>
#include <cstring>

#include "core/ByteOrder.h"
#include "core/ChunkWalker.h"
#include "core/Console.h"
#include "core/GameFile.h"
#include "core/MemoryManager.h"
#include "core/RunGlobals.h"
#include "core/WadView.h"
#include "room/CameraManager.h"
#include "room/LayerManager.h"
#include "room/GuiState.h"
#include "room/Room.h"
#include "room/RoomData.h"
#include "room/RoomModule.h"
#include "room/RunningRooms.h"
#include "room/ScriptInstance.h"
#include "vm/StringResult.h"

int32_t g_room_maxid = 0;
int32_t g_room_maxtileid = 0;

namespace {

// A growable array of pointers that owns nothing by itself; plain data, so
// nothing runs at process exit.
template <typename T>
struct PointerArray {
    T** items = nullptr;
    int64_t count = 0;

    void Resize(int64_t n)
    {
        items = static_cast<T**>(MemoryManager::ReAlloc(items, sizeof(T*) * uint64_t(n > 0 ? n : 1), __FILE__,
                                                        __LINE__, false));
        for (int64_t i = count; i < n; ++i) items[i] = nullptr;
        count = n;
    }
    void Append(T* item)
    {
        Resize(count + 1);
        items[count - 1] = item;
    }
    void Free()
    {
        MemoryManager::Free(items);
        items = nullptr;
        count = 0;
    }
};

PointerArray<CRoom> g_Rooms;
PointerArray<char> g_RoomNames;
// Templates replaced by Room_Assign: running copies may still share their
// room data, so they live until the tables are freed.
PointerArray<CRoom> g_ReplacedRooms;
int32_t* g_RoomOrder = nullptr;
int32_t g_RoomOrderCount = 0;

void DestroyRooms(PointerArray<CRoom>& rooms)
{
    for (int64_t i = 0; i < rooms.count; ++i) {
        delete rooms.items[i];
        rooms.items[i] = nullptr;
    }
    rooms.Free();
}

void FreeNames()
{
    for (int64_t i = 0; i < g_RoomNames.count; ++i) QXStrFree(g_RoomNames.items[i]);
    g_RoomNames.Free();
}

void FreeOrder()
{
    MemoryManager::Free(g_RoomOrder);
    g_RoomOrder = nullptr;
    g_RoomOrderCount = 0;
}

// Shrinking destroys the rooms and names of the slots that go.
void ResizeTables(int64_t n)
{
    for (int64_t i = n; i < g_Rooms.count; ++i) delete g_Rooms.items[i];
    for (int64_t i = n; i < g_RoomNames.count; ++i) QXStrFree(g_RoomNames.items[i]);
    if (n < g_Rooms.count) g_Rooms.count = n;
    if (n < g_RoomNames.count) g_RoomNames.count = n;
    g_Rooms.Resize(n);
    g_RoomNames.Resize(n);
}

// The next slot of both tables: a new name and the room.
int32_t AppendRoom(CRoom* room)
{
    const int32_t n = int32_t(g_RoomNames.count);
    char name[128];
    snprintf(name, sizeof name, "__newroom%d", n);
    g_RoomNames.Append(QXStrDup(name));
    g_Rooms.Resize(n);
    g_Rooms.Append(room);
    return n;
}

} // namespace

void Room_Init()
{
    DestroyRooms(g_Rooms);
    FreeNames();
    FreeOrder();
    GuiState_Reset();
    // UI layers held from a room of an earlier load belong to no game now.
    CLayerManager::DiscardHeldUILayers();
    // A new load of the game data starts a new game.
    g_FirstRoomCreated = false;
}

bool Room_Load(const uint8_t* data, uint32_t length, const uint8_t*)
{
    if (length < 4) return ChunkLoadRefused("The room chunk is too short (%u bytes)", length);
    const uint32_t count = ReadU32(data);
    if (count > (length - 4) / 4)
        return ChunkLoadRefused("The room chunk claims %u rooms but holds only %u bytes", count, length);
    ResizeTables(count);
    const WadView wad;
    for (uint32_t i = 0; i < count; ++i) {
        QXStrFree(g_RoomNames.items[i]);
        g_RoomNames.items[i] = nullptr;
        const uint32_t at = ReadU32(data + 4 + 4 * i);
        if (at == 0) continue;
        if (!wad.Has(at, sizeof(QXRoom::name)))
            return ChunkLoadRefused("Room %u: its record at offset %u lies outside the game file", i, at);
        CRoom* room = new CRoom();
        delete g_Rooms.items[i];
        g_Rooms.items[i] = room;
        if (!room->LoadFromChunk(reinterpret_cast<QXRoom*>(wad.At(at)), wad.Base())) return false;
        g_RoomNames.items[i] = QXStrDup(room->m_name);
    }
    CameraManager().m_firstFree = CameraManager().m_lastFound;
    return true;
}

bool Room_LoadOrder(const uint8_t* header, uint32_t length)
{
    if (length < 2) return false;
    const uint32_t at = Header_RoomOrderOffset(header[1]);
    if (length < 4 || at > length - 4) {
        DebugConsoleOutput("Header: no room order at byte %u of its %u bytes\n", at, length);
        return false;
    }
    const uint32_t count = ReadU32(header + at);
    if (count > (length - at - 4) / 4) {
        DebugConsoleOutput("Header: the room order claims %u rooms but the chunk holds only %u bytes\n", count, length);
        return false;
    }
    FreeOrder();
    if (count == 0) return true;
    g_RoomOrder = static_cast<int32_t*>(MemoryManager::Alloc(4ull * count, __FILE__, __LINE__, false));
    for (uint32_t i = 0; i < count; ++i) g_RoomOrder[i] = static_cast<int32_t>(ReadU32(header + at + 4 + 4 * i));
    g_RoomOrderCount = int32_t(count);
    return true;
}

void Room_Prepare() {}

void Room_Set_maxid(int32_t id) { g_room_maxid = id; }
void Room_Set_maxtileid(int32_t id) { g_room_maxtileid = id; }

int32_t Room_Number() { return int32_t(g_Rooms.count); }

int32_t CountRooms()
{
    int32_t n = 0;
    for (int64_t i = 0; i < g_Rooms.count; ++i) n += g_Rooms.items[i] != nullptr;
    return n;
}

bool Room_Exists(int32_t index) { return Room_Data(index) != nullptr; }

CRoom* Room_Data(int32_t index)
{
    if (index < 0 || index >= g_Rooms.count) return nullptr;
    return g_Rooms.items[index];
}

const char* Room_Name(int roomIndex)
{
    if (!Room_Exists(roomIndex) || roomIndex >= g_RoomNames.count || !g_RoomNames.items[roomIndex])
        return "<undefined>";
    return g_RoomNames.items[roomIndex];
}

int32_t Room_Find(const char* name)
{
    if (!name) return -1;
    for (int64_t i = 0; i < g_Rooms.count && i < g_RoomNames.count; ++i) {
        if (g_Rooms.items[i] && g_RoomNames.items[i] && strcmp(g_RoomNames.items[i], name) == 0) return int32_t(i);
    }
    return -1;
}

void Room_List(std::vector<int32_t>& out)
{
    for (int64_t i = 0; i < g_Rooms.count; ++i)
        if (g_Rooms.items[i]) out.push_back(int32_t(i));
}

int32_t Room_First() { return g_RoomOrderCount > 0 ? g_RoomOrder[0] : -1; }
int32_t Room_Last() { return g_RoomOrderCount > 0 ? g_RoomOrder[g_RoomOrderCount - 1] : -1; }
int32_t Room_OrderCount() { return g_RoomOrderCount; }

int32_t Room_Next(int32_t room)
{
    const int32_t n = g_RoomOrderCount;
    if (n < 2) return -1;
    for (int32_t k = n - 2; k >= 0; --k)
        if (g_RoomOrder[k] == room) return g_RoomOrder[k + 1];
    // Not in the order, or only as its last room: there is no next room.
    return -1;
}

int32_t Room_Previous(int32_t room)
{
    const int32_t n = g_RoomOrderCount;
    if (n < 2) return -1;
    for (int32_t k = 1; k < n; ++k)
        if (g_RoomOrder[k] == room) return g_RoomOrder[k - 1];
    return -1;
}

int32_t Room_Add()
{
    CRoom* room = new CRoom();
    room->CreateWADStorage();
    return AppendRoom(room);
}

int32_t Room_Duplicate(int32_t source)
{
    CRoom* from = Room_Data(source);
    if (!from) return -1;
    CRoom* room = new CRoom();
    const int32_t n = AppendRoom(room);
    room->m_ownsRoomData = true;
    room->Assign(from, false, false);
    return n;
}

int Room_Assign(int32_t target, int32_t source)
{
    if (!Room_Exists(target) || !Room_Exists(source)) return 0;
    // The source is taken before the target slot changes, so a room
    // assigned to itself is copied from itself.
    CRoom* from = g_Rooms.items[source];
    CRoom* room = new CRoom();
    g_ReplacedRooms.Append(g_Rooms.items[target]);
    g_Rooms.items[target] = room;
    room->Assign(from, false, true);
    return 1;
}

void Room_Free()
{
    Run_Room_Set(nullptr);
    DestroyRooms(g_Rooms);
    DestroyRooms(g_ReplacedRooms);
    RoomCreationCodes_Free();
    FreeOrder();
    FreeNames();
}

void FINALIZE_Room_Main()
{
    // UI layers held from the last room still bind their instances, which
    // are freed below: let them go while those instances exist.
    CLayerManager::DiscardHeldUILayers();
    // Running copies go first: after a fatal error no room was ended, and
    // their instances and layers must not outlive the tables they use.
    RunningRooms_FreeQuietly();
    ScriptInstances_Free();
    Room_Free();
    g_Run.cursorFrame = 0;
    // The next game targets its own running room and draws at its own depths.
    CLayerManager::m_nTargetRoom = -1;
    CLayerManager::m_ForceDepth = false;
    CLayerManager::m_ForcedDepth = 0;
}

bool isFirstRoom(const CRoom* room)
{
    if (!room || !room->m_pRoomData) return false;
    const CRoom* first = Room_Data(Room_First());
    return first && first->m_pRoomData == room->m_pRoomData;
}
