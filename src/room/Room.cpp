/*
 * Builds, copies and tears down rooms, and manages the id arrays and instance records they carry.
 * A room starts from the defaults of Clear and is duplicated by Assign, which copies settings,
 * clones the view cameras, duplicates the layers and then leaves the live instances to
 * AssignInstances. Room data and instance records are either borrowed or owned, and two ownership
 * flags decide what FreeOwnedRoomData releases. The first room is special: ids join its creation
 * order here only while g_FirstRoomCreated is false, and Assign sets that flag last.
 */
#include "room/RoomPhysicsHooks.h"
#include "room/Room.h"

#include <cmath>
#include <cstring>

#include "core/GameFile.h"
#include "core/MemoryManager.h"
#include "core/Saturate.h"
#include "object/CollisionHooks.h"
#include "object/CollisionTree.h"
#include "room/Camera.h"
#include "room/CameraManager.h"
#include "room/LayerManager.h"
#include "room/LayerMaps.h"
#include "room/RoomData.h"
#include "room/RoomTable.h"
#include "vm/StringResult.h"

bool g_FirstRoomCreated = false;
bool g_RoomTeardownQuiet = false;

void CRoomView::ResetKeepingSurface()
{
    // Assigning a fresh view puts the surface id back to -1 as well, so it is carried across by
    // hand.
    const int32_t surface = m_surfaceId;
    *this = CRoomView{};
    m_surfaceId = surface;
}

void RoomIdArray::Free()
{
    MemoryManager::Free(m_data);
    m_data = nullptr;
    m_count = m_capacity = 0;
}

void RoomIdArray::Reserve(int32_t capacity)
{
    // Reserve only grows: a smaller request returns with the block and the count untouched.
    if (capacity <= m_capacity) return;
    m_data = static_cast<int32_t*>(
        MemoryManager::ReAlloc(m_data, sizeof(int32_t) * uint64_t(capacity), __FILE__, __LINE__, false));
    m_capacity = capacity;
}

void RoomIdArray::Append(int32_t id, int32_t step)
{
    // With step 256 an empty array goes straight to capacity 256; with step 0 it grows 0, 1, 2, 4,
    // 8.
    if (m_count == m_capacity) Reserve(step > 0 ? m_capacity + step : (m_capacity == 0 ? 1 : m_capacity * 2));
    m_data[m_count++] = id;
}

int32_t RoomIdArray::IndexOf(int32_t id) const
{
    for (int32_t i = 0; i < m_count; ++i)
        if (m_data[i] == id) return i;
    return -1;
}

void RoomIdArray::RemoveAt(int32_t i)
{
    // The range check lets callers pass the result of IndexOf unchecked: -1 for an unknown id
    // removes nothing.
    if (i < 0 || i >= m_count) return;
    // The order of the ids is not kept: removing entry 0 of {5, 7, 9} leaves {9, 7}.
    m_data[i] = m_data[m_count - 1];
    --m_count;
}

CRoom::CRoom()
{
    // The maps and views must exist before Clear runs, because it renews the maps and resets each
    // view through its pointer.
    m_layerMap = new LayerIdMap();
    m_elementMap = new ElementIdMap();
    m_instanceElementMap = new InstanceElementMap();
    for (CRoomView*& view : m_views) view = new CRoomView();
    Clear();
}

CRoom::~CRoom()
{
    // Clean-up events come first, while the room still has its instances, layers and maps.
    RunCleanUpEvents();
    FreeOwnedRoomData();
    Clear();
    // The views and maps go only after Clear, which still uses them.
    for (CRoomView*& view : m_views) {
        delete view;
        view = nullptr;
    }
    delete m_layerMap;
    delete m_elementMap;
    delete m_instanceElementMap;
    // Clear leaves the name alone and only zeroes the count of the sequence ids, so these buffers
    // are released here.
    QXStrFree(m_name);
    m_sequenceInstances.Free();
    m_effectLayerIds.Free();
}

void CRoom::FreeOwnedRoomData()
{
    // Borrowed data is only forgotten, since another room or the game data still holds it. Nulling
    // the pointers and flags makes a repeated call harmless, as when the destructor calls this and
    // then Clear does so again.
    if (m_ownsInstanceList) RoomInstanceList_Free(m_instanceRecords);
    if (m_ownsRoomRecord) MemoryManager::Free(m_pRoomData);
    m_instanceRecords = nullptr;
    m_pRoomData = nullptr;
    m_ownsInstanceList = m_ownsRoomRecord = false;
}

void CRoom::Clear()
{
    m_speed = 30;
    m_width = 640;
    m_height = 480;
    m_persistent = m_enableViews = m_clearViewportBackground = m_clearDisplayBuffer = false;
    for (CRoomView* view : m_views) view->ResetKeepingSurface();
    // Owned copies are freed rather than forgotten, so clearing never leaks.
    FreeOwnedRoomData();
    QXStrFree(m_caption);
    m_caption = nullptr;
    QXStrFree(m_creationCodeText);
    m_creationCodeText = nullptr;
    m_physicsWorld = false;
    RoomPhysics_FreeWorld(m_pPhysicsWorld);
    m_pPhysicsWorld = nullptr;
    // Passing false means that instances on UI layers are removed too.
    ClearInstances(false);
    ClearDeactiveInstances(false);
    m_creationOrder.Free();
    CLayerManager::CleanRoomLayers(this);
    RoomMap_Renew(m_layerMap, kRoomMapSlots);
    RoomMap_Renew(m_elementMap, kRoomMapSlots);
    RoomMap_Renew(m_instanceElementMap, kRoomMapSlots);
    // Reset along with the layers, as it may point at an element that has just been cleaned away.
    m_lastElement = nullptr;
    m_sequenceInstances.m_count = 0;
    RebuildTree(true);
    g_fast_collision_add_all_objects = false;
}

void CRoom::CreateWADStorage()
{
    FreeOwnedRoomData();
    auto* record = static_cast<QXRoom*>(MemoryManager::Alloc(sizeof(QXRoom), __FILE__, __LINE__, true));
    // The rest of the record stays zero; speed takes the same default as Clear.
    record->speed = 30;
    m_pRoomData = record;
    m_ownsRoomRecord = true;
}

void CRoom::Assign(CRoom* source, bool clearFirst, bool createInstances)
{
    // Clearing comes before the null check, so a null source with clearFirst still leaves an empty
    // default room.
    if (clearFirst) Clear();
    if (!source) return;

    QXStrFree(m_caption);
    // Texts are duplicated because each room frees its own; the creation-code object below is
    // shared by pointer and not freed here.
    m_caption = source->m_caption ? QXStrDup(source->m_caption) : nullptr;
    m_height = source->m_height;
    m_speed = source->m_speed;
    m_width = source->m_width;
    m_persistent = source->m_persistent;
    QXStrFree(m_creationCodeText);
    m_creationCodeText = source->m_creationCodeText ? QXStrDup(source->m_creationCodeText) : nullptr;
    m_creationCode = source->m_creationCode;
    m_physicsWorld = source->m_physicsWorld;
    m_physicsGravityX = source->m_physicsGravityX;
    m_physicsGravityY = source->m_physicsGravityY;
    m_physicsPixToMeters = source->m_physicsPixToMeters;
    // A copy steps its own world: the settings, none of the bodies.
    RoomPhysics_FreeWorld(m_pPhysicsWorld);
    m_pPhysicsWorld = RoomPhysics_CopyWorld(source->m_pPhysicsWorld);
    m_enableViews = source->m_enableViews;
    m_clearViewportBackground = source->m_clearViewportBackground;
    m_clearDisplayBuffer = source->m_clearDisplayBuffer;

    for (int i = 0; i < kRoomViewCount; ++i) {
        // The surface id is not copied, so the destination view keeps the one it had.
        const CRoomView& from = *source->m_views[i];
        CRoomView& to = *m_views[i];
        to.m_visible = from.m_visible;
        to.m_xview = from.m_xview;
        to.m_yview = from.m_yview;
        to.m_wview = from.m_wview;
        to.m_hview = from.m_hview;
        to.m_xport = from.m_xport;
        to.m_yport = from.m_yport;
        to.m_wport = from.m_wport;
        to.m_hport = from.m_hport;
        to.m_angle = from.m_angle;
        to.m_hborder = from.m_hborder;
        to.m_vborder = from.m_vborder;
        to.m_hspeed = from.m_hspeed;
        to.m_vspeed = from.m_vspeed;
        to.m_object = from.m_object;
        // Each view gets a camera of its own, so moving it in the copy leaves the source's camera
        // alone. If no clone is made, the view has no camera (-1).
        CCamera* clone = CameraManager().CloneCamera(from.m_cameraId);
        to.m_cameraId = clone ? clone->m_id : -1;
    }

    CLayerManager::DuplicateRoomLayers(this, source);

    // This also sets both ownership flags to false, which the sharing branch below relies on.
    FreeOwnedRoomData();
    // A room marked to own its data gets a new record with only the speed taken over, plus a deep
    // copy of the instance records. Otherwise both pointers are shared, and the source's data must
    // outlive this room's use of it.
    if (m_ownsRoomData) {
        auto* record = static_cast<QXRoom*>(MemoryManager::Alloc(sizeof(QXRoom), __FILE__, __LINE__, true));
        if (source->m_pRoomData) record->speed = source->m_pRoomData->speed;
        m_pRoomData = record;
        m_ownsRoomRecord = true;
        m_instanceRecords = RoomInstanceList_Copy(source->m_instanceRecords);
        m_ownsInstanceList = m_instanceRecords != nullptr;
    } else {
        m_pRoomData = source->m_pRoomData;
        m_instanceRecords = source->m_instanceRecords;
    }

    // The creation order is carried over only for the first room, and only until its first copy
    // has been built.
    if (source->m_creationOrder.m_data && !g_FirstRoomCreated && isFirstRoom(source)) {
        for (int32_t i = 0; i < source->m_creationOrder.m_count; ++i)
            m_creationOrder.Append(source->m_creationOrder.m_data[i], 256);
    }

    AssignInstances(source, createInstances);

    // Set at the very end, since the creation-order test above must still see false during this
    // same call.
    if (isFirstRoom(this)) g_FirstRoomCreated = true;
}

int32_t CRoom::AddInstanceToStorage(float x, float y, int32_t objectIndex)
{
    const int64_t count = m_instanceRecords ? m_instanceRecords->m_count : 0;
    // The records lie behind the pointers in one block, so adding one means building a new block.
    // With 2 existing records, the new list has 3 slots and the new record takes index 2.
    QXRoomInstanceList* list = RoomInstanceList_Alloc(count + 1, count + 1);
    QXRoomInstance* area = RoomInstanceList_RecordArea(list);
    for (int64_t i = 0; i < count; ++i) {
        // An empty slot stays null in the new list, so the other records keep their indices.
        if (!m_instanceRecords->m_records[i]) continue;
        memcpy(&area[i], m_instanceRecords->m_records[i], sizeof(QXRoomInstance));
        list->m_records[i] = &area[i];
    }
    QXRoomInstance& record = area[count];
    record.x = TruncSaturated32(x);
    record.y = TruncSaturated32(y);
    record.object = objectIndex;
    // The shared maximum is raised first, so the new id is one above the highest given out before.
    record.id = ++g_room_maxid;
    record.creationCode = 0;
    record.xscale = 1.0f;
    record.yscale = 1.0f;
    record.imageSpeed = 1.0f;
    record.imageIndex = 0;
    // White blend in the low 24 bits and full alpha (255) in the top byte.
    record.colour = 0xFFFFFFFF;
    record.angle = 0;
    record.preCreateCode = 0;
    list->m_records[count] = &record;

    // The old list is freed only now, after its records were copied. A borrowed one is left as it
    // was, so rooms sharing it do not see the new instance.
    if (m_ownsInstanceList) RoomInstanceList_Free(m_instanceRecords);
    m_instanceRecords = list;
    m_ownsInstanceList = true;

    if (!g_FirstRoomCreated && isFirstRoom(this)) {
        if (!m_creationOrder.m_data) m_creationOrder.Reserve(256);
        m_creationOrder.Append(record.id, 256);
    }
    return record.id;
}

void CRoom::ClearStorageInstances()
{
    // A borrowed list is only let go; whoever owns it still frees it.
    if (m_ownsInstanceList && !MemoryInWad(m_instanceRecords)) RoomInstanceList_Free(m_instanceRecords);
    m_instanceRecords = nullptr;
    m_ownsInstanceList = false;
}

// Duplicates are not filtered here, and a removal takes out only the first match.
void CRoom::AddSeqInstance(int32_t id) { m_sequenceInstances.Append(id, 0); }
void CRoom::RemoveSeqInstance(int32_t id) { m_sequenceInstances.RemoveAt(m_sequenceInstances.IndexOf(id)); }

void CRoom::AddEffectLayerID(int32_t id)
{
    // An id is stored at most once, so a single removal is enough to drop it.
    if (m_effectLayerIds.IndexOf(id) < 0) m_effectLayerIds.Append(id, 0);
}
void CRoom::RemoveEffectLayerID(int32_t id) { m_effectLayerIds.RemoveAt(m_effectLayerIds.IndexOf(id)); }
// Only the count is reset; the buffer stays for later ids.
void CRoom::ClearEffectLayerIDs() { m_effectLayerIds.m_count = 0; }

bool MemoryInWad(const void* address)
{
    const uint8_t* p = static_cast<const uint8_t*>(address);
    // False when no game data is loaded. With base 1000 and length 100, addresses 1000 to 1100
    // count as inside and 1101 does not.
    return g_pWADBaseAddress && p >= g_pWADBaseAddress && p <= g_pWADBaseAddress + g_WADLength;
}
