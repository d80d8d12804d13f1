/*
 * Carries instances from the room that ends to the one that starts. GeneratePersistentLists
 * collects them from the running room into g_Held and takes them out of it.
 * RestorePersistentInstances later puts them into whatever room is running then, so g_RunningRoom
 * has to change between the two calls. The other functions look into the hold or empty it.
 */
#include "room/PersistentInstances.h"

#include <cstring>
#include <vector>

#include "core/CollectorHooks.h"
#include "vm/StringResult.h"
#include "object/Instance.h"
#include "object/InstanceIdTable.h"
#include "object/InstanceDeferred.h"
#include "object/InstancePhysicsHooks.h"
#include "object/ObjectTable.h"
#include "object/Object.h"
#include "object/CollisionHooks.h"
#include "room/Layer.h"
#include "room/LayerElements.h"
#include "room/LayerManager.h"
#include "room/LayerMaps.h"
#include "room/Room.h"
#include "room/RoomPhysicsHooks.h"
#include "room/ActiveLists.h"
#include "core/RunGlobals.h"

namespace {

// The name is a copy the entry owns; FreeNames releases it.
struct HeldInstance {
    CInstance* instance;
    char* layerName;  // null: no layer, or one made at run time
};

// Entries are often emptied by setting the instance to null and not erased, so readers must expect
// null.
std::vector<HeldInstance> g_Held;
constexpr size_t kHoldKeep = 10;

void FreeNames()
{
    for (HeldInstance& held : g_Held) {
        QXStrFree(held.layerName);
        held.layerName = nullptr;
    }
}

// Searches the room's active list and not the id table, so a deactivated instance with this id is
// not found.
CInstance* FindActive(CRoom* room, int32_t id)
{
    for (CInstance* i = room->m_active.m_pFirst; i; i = i->m_pNext)
        if (i->m_ID == id) return i;
    return nullptr;
}

// Instances restored as A, B stand as B, A at the head of the list.
void PushFront(CInstanceList& list, CInstance* instance)
{
    instance->m_pPrev = nullptr;
    instance->m_pNext = list.m_pFirst;
    if (list.m_pFirst)
        list.m_pFirst->m_pPrev = instance;
    else
        list.m_pLast = instance;
    list.m_pFirst = instance;
    ++list.m_count;
}

// Without a layer the id becomes -1 and the instance keeps the depth it had.
void PlaceOnLayer(CRoom* room, CInstance* instance, CLayer* layer)
{
    instance->m_LayerID = layer ? layer->m_id : -1;
    CLayerManager::AddInstance(room, instance);
    if (layer) instance->m_depth = float(layer->m_depth);
}

// A carried instance gets its body in the room it enters, and an instance
// that takes over carried state gets its body again, from that state.
void RebuildBody(CRoom* room, CInstance* instance)
{
    InstancePhysics_DestroyBody(instance);
    RoomPhysics_CreateBody(instance, room);
}

// Either hands the carried state to an active instance with the same id or links the carried
// instance itself into the room. A layer is matched by name, and one the room lacks is made at the
// instance's depth, cut to a whole number.
void Restore(CRoom* room, CInstance* held, const char* layerName)
{
    CLayer* layer = nullptr;
    if (layerName) {
        layer = CLayerManager::GetLayerFromName(room, layerName);
        if (!layer) layer = CLayerManager::AddLayer(room, int32_t(held->m_depth), layerName, kLayerTypeRoom);
    }
    if (CInstance* existing = FindActive(room, held->m_ID)) {
        // The room already holds an instance with this id: it takes over
        // the carried state.
        CLayerManager::RemoveInstance(room, existing);
        // The trees hold it at the box it had; it re-enters at its new one.
        CollisionRemove(existing);
        existing->Assign(held, true);
        RebuildBody(room, existing);
        existing->m_InstanceFlags |= INSTANCE_BBOX_DIRTY;
        CollisionMarkDirty(existing);
        // Marks from the former place are cleared before PlaceOnLayer puts the instance on its new
        // layer.
        existing->m_InstanceFlags &= ~uint32_t(INSTANCE_ON_LAYER | INSTANCE_DOMAIN_1 | INSTANCE_DOMAIN_2);
        existing->m_InstanceFlags |= INSTANCE_RESTORED_PERSISTENT;
        PlaceOnLayer(room, existing, layer);
        existing->m_InstanceFlags &= ~INSTANCE_IN_TREE;
        // Its state has been taken over, so the carried instance is no longer needed.
        RemoveGlobalObject(held);
        return;
    }
    if (!held->m_pObject) held->m_pObject = Object_Data(held->m_ObjectIndex);
    if (!(held->m_InstanceFlags & INSTANCE_DEACTIVATED) && held->m_pObject) held->m_pObject->AddInstance(held);
    held->m_InstanceFlags |= INSTANCE_BBOX_DIRTY;
    CollisionMarkDirty(held);
    RebuildBody(room, held);
    // These are the instances GeneratePersistentLists holds as UI. They are not placed on a layer
    // here, since RestoreUILayers brings their elements back with the UI layers.
    if (held->m_InstanceFlags & INSTANCE_DOMAIN_1) {
        PushFront((held->m_InstanceFlags & INSTANCE_DEACTIVATED) ? room->m_deactive : room->m_active, held);
        CInstance::ms_ID2Instance.Insert(held->m_ID, held);
    } else {
        // An element for this id on another layer is removed first, so that the id does not end up
        // on two layers.
        if (CLayerInstanceElement** element = room->m_instanceElementMap->Find(held->m_ID)) {
            if (*element && (*element)->m_layer && (!layer || (*element)->m_layer != layer))
                CLayerManager::RemoveElement(room, (*element)->m_id, true, false, true);
        }
        PushFront(room->m_active, held);
        CInstance::ms_ID2Instance.Insert(held->m_ID, held);
        held->m_InstanceFlags &= ~INSTANCE_ON_LAYER;
        PlaceOnLayer(room, held, layer);
    }
    held->m_InstanceFlags &= ~INSTANCE_IN_TREE;
    held->m_InstanceFlags |= INSTANCE_RESTORED_PERSISTENT;
}

} // namespace

// Keeps the layer's name because the next room's layers are looked up by name. An instance from a
// dynamic layer gets no name and is restored without a layer.
void AddInstanceToPreserveList(CInstance* instance)
{
    HeldInstance held{instance, nullptr};
    if (g_RunningRoom) {
        CLayer* layer = CLayerManager::GetLayerFromID(g_RunningRoom, instance->m_LayerID);
        if (layer && !layer->m_dynamic && layer->m_name) held.layerName = QXStrDup(layer->m_name);
    }
    g_Held.push_back(held);
}

void GeneratePersistentLists(bool leaving)
{
    PersistentHold_Reset(true);
    CRoom* room = g_RunningRoom;
    if (!room) return;
    // Masking these four flags and comparing with INSTANCE_PERSISTENT accepts persistent instances
    // that are neither dead, provisionally dead nor deactivated, all in one test.
    constexpr uint32_t kTested = INSTANCE_DEAD | INSTANCE_DEACTIVATED | INSTANCE_PERSISTENT | INSTANCE_PROVISIONALLY_DEAD;
    for (CInstance* i = room->m_active.m_pFirst; i; i = i->m_pNext) {
        const bool ui = (i->m_InstanceFlags & INSTANCE_DOMAIN_1) != 0;
        // UI instances are held in any state, even when the room is not being left.
        if (ui || (leaving && (i->m_InstanceFlags & kTested) == INSTANCE_PERSISTENT)) AddInstanceToPreserveList(i);
    }
    for (CInstance* i = room->m_deactive.m_pFirst; i; i = i->m_pNext)
        if (i->m_InstanceFlags & INSTANCE_DOMAIN_1) AddInstanceToPreserveList(i);
    // Taken out so that the room does not keep them twice; their layer
    // names were recorded above.
    for (HeldInstance& held : g_Held) room->RemovePersistentInstance(held.instance, true);
    UpdateActiveLists();
    room->RemoveMarked(true);
}

// The names are used during the loop and so are freed only after it. Restore must not add to
// g_Held while the loop runs.
void RestorePersistentInstances()
{
    CRoom* room = g_RunningRoom;
    for (HeldInstance& held : g_Held) {
        if (held.instance && room) Restore(room, held.instance, held.layerName);
        held.instance = nullptr;
    }
    PersistentHold_Reset(true);
    g_Held.shrink_to_fit();
}

// Counts emptied entries too, so PersistentHeldAt may return null for a valid index.
int32_t PersistentHeldCount() { return int32_t(g_Held.size()); }
CInstance* PersistentHeldAt(int32_t index) { return g_Held[size_t(index)].instance; }

bool PersistentHoldsId(int32_t id)
{
    for (const HeldInstance& held : g_Held)
        if (held.instance && held.instance->m_ID == id) return true;
    return false;
}

// Forgets the entries without destroying their instances; PersistentHold_Free does both. Room for
// up to ten entries is kept for the next change.
void PersistentHold_Reset(bool freeNames)
{
    if (freeNames) FreeNames();
    g_Held.clear();
    if (g_Held.capacity() > kHoldKeep) g_Held.shrink_to_fit();
}

// A restart spares the persistent instances; any other start drops all of them. Emptied entries
// stay in place until the next reset.
void PersistentHold_DropForStart(bool restart)
{
    for (HeldInstance& held : g_Held) {
        if (!held.instance) continue;
        if (restart && !(held.instance->m_InstanceFlags & INSTANCE_PERSISTENT)) continue;
        RemoveGlobalObject(held.instance);
        held.instance = nullptr;
    }
}

void PersistentHold_Free()
{
    for (HeldInstance& held : g_Held) {
        if (held.instance) RemoveGlobalObject(held.instance);
        held.instance = nullptr;
    }
    PersistentHold_Reset(true);
}
