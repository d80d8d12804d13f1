// Entering and leaving rooms: building the running copy or taking back a
// kept one, carrying persistent instances over, and the creation, room start,
// room end and game end events in their fixed order.
#include "core/Console.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "debug/DebugCollectors.h"
#include "object/CollisionHooks.h"
#include "object/CollisionTree.h"
#include "object/EventDispatch.h"
#include "object/Instance.h"
#include "object/InstanceDeferred.h"
#include "object/InstanceIdTable.h"
#include "object/Object.h"
#include "object/ObjectTable.h"
#include "physics/particles/ParticleModule.h"
#include "platform/PlatformModule.h"
#include "room/AppSurface.h"
#include "physics/PhysicsModule.h"
#include "room/CameraManager.h"
#include "room/LayerEffects.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "room/RoomTable.h"
#include "runner/FrameLoop.h"
#include "runner/GameData.h"
#include "runner/GameLife.h"
#include "runner/GameOptions.h"
#include "room/PersistentInstances.h"
#include "ui/UILayers.h"
#include "vm/Code.h"
#include "vm/VariableTable.h"

namespace {

constexpr int kCreateEvent = 0;
constexpr int kOtherEvent = 7;
constexpr int kPreCreateEvent = 14;
constexpr int kGameStart = 2;
constexpr int kGameEnd = 3;
constexpr int kRoomStart = 4;
constexpr int kRoomEnd = 5;
constexpr uint32_t kKeptWithRoom = INSTANCE_DEAD | INSTANCE_DEACTIVATED | INSTANCE_PERSISTENT |
                                   INSTANCE_PROVISIONALLY_DEAD | INSTANCE_DOMAIN_1;

void ApplyAndSweep(CRoom* room, bool nextFrame)
{
    UpdateActiveLists();
    if (room) room->RemoveMarked(nextFrame);
}

void RunCode(CCode* code, CInstance* self, int object, int type, int number)
{
    if (!code) return;
    CurrentEventScope scope(object, type, number);
    RValue result;
    SetUndefined(&result);
    try {
        Code_Execute(self, self, code, &result, 0);
    } catch (...) {
        RELEASE_RValue(&result);
        throw;
    }
    RELEASE_RValue(&result);
}

void RunCreationEvents(CRoom* room)
{
    RoomIdArray& order = room->m_creationOrder;
    for (int32_t n = 0; n < order.m_count; ++n) {
        CInstance* instance = CInstance::ms_ID2Instance.Find(order.m_data[n]);
        if (!instance) continue;
        if (instance->m_InstanceFlags & INSTANCE_RESTORED_PERSISTENT) {
            instance->m_InstanceFlags &= ~INSTANCE_RESTORED_PERSISTENT;
            continue;
        }
        if (instance->m_InstanceFlags & (INSTANCE_DEAD | INSTANCE_PROVISIONALLY_DEAD)) continue;
        // While a room change is pending, the room data's code runs only
        // where the instance outlives the change.
        const bool runCode = g_PendingRoom == ROOM_NONE || (instance->m_InstanceFlags & INSTANCE_PERSISTENT) ||
                             (instance->m_InstanceFlags & INSTANCE_DOMAIN_1) || room->m_persistent;
        Perform_Event_Object(instance, instance, instance->m_ObjectIndex, kPreCreateEvent, 0, false);
        if (runCode) RunCode(instance->m_pPreCreationCode, instance, instance->m_ObjectIndex, kPreCreateEvent, 0);
        instance->m_InstanceFlags |= INSTANCE_CREATED;
        Perform_Event_Object(instance, instance, instance->m_ObjectIndex, kCreateEvent, 0, false);
        if (runCode) RunCode(instance->m_pCreationCode, instance, Current_Object, Current_Event_Type, Current_Event_Number);
    }
    order.Free();
}

void RunRoomCreationCode(CRoom* room)
{
    if (!room->m_creationCode) return;
    const int slots = g_VarInstanceCount > g_VarGlobalCount ? g_VarInstanceCount : g_VarGlobalCount;
    QXObjectBase* self = QXObjectBase::Alloc(unsigned(slots), VALUE_UNSET, OBJECT_KIND_STRUCT);
    RunCode(room->m_creationCode, reinterpret_cast<CInstance*>(self), -1, -2, -1);
}

} // namespace

void StartRoom(int roomIndex, bool firstRoom)
{
    g_PendingRoom = ROOM_NONE;
    if (firstRoom) IO_Clear();
    if (roomIndex < 0 || (!RunningRoomCopy(roomIndex) && !Room_Exists(roomIndex))) {
        // Nothing to enter (a game without rooms): the frames run without
        // a room. Room commands refuse bad indices before they get here.
        g_CurrentRoomIndex = roomIndex;
        return;
    }
    CRoom*& slot = RunningRoomSlot(roomIndex);
    g_CurrentRoomIndex = roomIndex;
    const bool kept = slot != nullptr;
    if (kept) {
        Run_Room_Set(slot);
        for (CInstance* i = slot->m_active.m_pFirst; i; i = i->m_pNext) {
            if (i->m_pObject) i->m_pObject->AddInstance(i);
            CInstance::ms_ID2Instance.Insert(i->m_ID, i);
            // Bodies were given up when the room was left.
            CreatePhysicsBody(i, slot);
            i->m_InstanceFlags &= ~INSTANCE_IN_TREE;
        }
        for (CInstance* i = slot->m_deactive.m_pFirst; i; i = i->m_pNext) i->m_InstanceFlags &= ~INSTANCE_IN_TREE;
    } else {
        slot = new CRoom();
        Run_Room_Set(slot);
        slot->Assign(Room_Data(roomIndex), false, true);
    }
    CRoom* room = g_RunningRoom;
    CLayerManager::RestoreUILayers(room);
    UILayers_Create();
    Draw_Room_SetSize();
    // The trees are built from the room's own instances; the carried ones
    // join them afterwards, each queued to enter its tree at its own place.
    RebuildTree(true);
    RestorePersistentInstances();
    CLayerManager::BuildRoomLayerRuntimeData(room);
    // The shared effects start the room empty; systems kept from the last
    // room take their places on its layers.
    Effect_Clear();
    ParticleSystem_AddAllToLayers();
    CameraManager().StartRoom();

    if (!kept) RunCreationEvents(room);
    ApplyAndSweep(room, false);
    PersistentHold_Reset(true);

    if (firstRoom) {
        Perform_Event_All(kOtherEvent, kGameStart);
        ApplyAndSweep(room, false);
    }
    if (!kept) RunRoomCreationCode(room);
    Perform_Event_All(kOtherEvent, kRoomStart);
    ApplyAndSweep(room, false);
    EffectsManager_RoomStart();
}

void EndRoom(bool gameEnding)
{
    CRoom* room = g_RunningRoom;
    if (!room) return;
    CameraManager().KeepViewCameras(room);
    CameraManager().EndRoom();
    ApplyAndSweep(room, true);

    const int pending = g_PendingRoom;
    g_PendingRoom = ROOM_NONE;
    EffectsManager_RoomEnd();
    Perform_Event_All(kOtherEvent, kRoomEnd);
    ApplyAndSweep(room, true);
    if (gameEnding) {
        Perform_Event_All(kOtherEvent, kGameEnd);
        room->CleanPersistent();
        ApplyAndSweep(room, true);
    }
    g_PendingRoom = pending;
    ApplyPendingActivations(room);
    // Virtual keys belong to the room that made them.
    DeleteAllVirtualKeys();

    // Every instance gives up its body before the carried ones are taken
    // off the room: the world goes with the room.
    Physics_ReleaseRoomBodies(room);
    GeneratePersistentLists(true);
    ParticleSystem_RemoveAllFromLayers();

    CRoom*& slot = RunningRoomSlot(g_CurrentRoomIndex);
    Run_Room_Set(nullptr);
    if (room->m_persistent && slot == room) {
        CLayerManager::TransitionUILayers(room);
        for (CInstance* i = room->m_active.m_pFirst; i; i = i->m_pNext) {
            if (i->m_InstanceFlags & kKeptWithRoom) continue;
            if (i->m_pObject) i->m_pObject->RemoveInstance(i);
            if (CInstance::ms_ID2Instance.Find(i->m_ID) == i) CInstance::ms_ID2Instance.Remove(i->m_ID);
        }
        CLayerManager::CleanRoomLayerRuntimeData(room);
    } else {
        CLayerManager::CleanRoomLayerRuntimeData(room);
        if (slot == room) slot = nullptr;
        delete room;
    }
    if (g_InstanceActivateDeactive) g_InstanceActivateDeactive->Reset();
    CleanCollisions();
}

void SwitchRoom(int roomIndex)
{
    if (g_Header.debugServicesOn)
        Debug_AddTag(2, "Room switch from %s to %s", Room_Name(g_CurrentRoomIndex), Room_Name(roomIndex));
    EndRoom(false);
    StartRoom(roomIndex, false);
}
