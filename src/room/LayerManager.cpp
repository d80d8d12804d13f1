/*
 * Manages the layers and elements of rooms: records come from pools shared by all rooms, are
 * linked into lists and are filed by id in the room's maps. AddNewElement numbers an element,
 * links and maps it, and can build its runtime data. RemoveElement goes the other way: it unmaps
 * the element, cleans its runtime data, frees what it owns and gives the record back to its pool.
 * A removal can also be queued by marking the element's kind word, and
 * ProcessPendingElementRemovals carries it out later. Dynamic layers are made when a depth needs
 * one and can go with their last element.
 */
#include "room/LayerManager.h"

#include <strings.h>

#include <vector>

#include "core/Error.h"
#include "core/IntrusiveList.h"
#include "core/MemoryManager.h"
#include "core/RunGlobals.h"
#include "object/Instance.h"
#include "room/Camera.h"
#include "room/Layer.h"
#include "room/LayerElements.h"
#include "room/LayerInstanceLinks.h"
#include "room/LayerMaps.h"
#include "room/Room.h"
#include "room/RoomSequenceHook.h"
#include "room/RoomTable.h"
#include "room/RunningRooms.h"
#include "vm/StringResult.h"

bool CLayerManager::m_bInitialised = false;
int32_t CLayerManager::m_CurrentElementID = 0;
int32_t CLayerManager::m_CurrentLayerID = 0;
int32_t CLayerManager::m_LayerIDWatermark = 0;
uint32_t CLayerManager::m_TiledataMask = 0x7FFFFFFF;
bool CLayerManager::m_ForceDepth = false;
float CLayerManager::m_ForcedDepth = 0;
int32_t CLayerManager::m_nTargetRoom = -1;
CLayer* CLayerManager::m_pTransitionFirst = nullptr;
CLayer* CLayerManager::m_pTransitionLast = nullptr;
int32_t CLayerManager::m_TransitionCount = 0;

LayerPool<CLayer> CLayerManager::m_LayerPool;
LayerPool<CLayerBackgroundElement> CLayerManager::m_BackgroundElementPool;
LayerPool<CLayerInstanceElement> CLayerManager::m_InstanceElementPool;
LayerPool<CLayerOldTilemapElement> CLayerManager::m_OldTilemapElementPool;
LayerPool<CLayerSpriteElement> CLayerManager::m_SpriteElementPool;
LayerPool<CLayerTilemapElement> CLayerManager::m_TilemapElementPool;
LayerPool<CLayerParticleElement> CLayerManager::m_ParticleElementPool;
LayerPool<CLayerTileElement> CLayerManager::m_TileElementPool;
LayerPool<CLayerSequenceElement> CLayerManager::m_SequenceElementPool;
LayerPool<CLayerTextElement> CLayerManager::m_TextElementPool;
LayerPool<COldTileBlock> CLayerManager::m_TilePool;

namespace {

// Elements whose removal waits for the end of the frame stage; the second
// vector holds the batch being removed, so both keep their storage.
std::vector<CLayerElementBase*> g_PendingElementRemovals;
std::vector<CLayerElementBase*> g_RemovalBatch;

// Lets the GetNew methods and GetTilesFromPool work even if nobody has called Init yet.
void EnsureInit()
{
    if (!CLayerManager::m_bInitialised) CLayerManager::Init();
}

// An element with no bound instance counts as active, so elements of other kinds are placed behind
// it too.
bool IsActiveInstanceElement(const CLayerElementBase* e)
{
    if (e->m_type != kElementInstance) return false;
    const CInstance* instance = static_cast<const CLayerInstanceElement*>(e)->m_pInstance;
    return !instance || !LayerInstance_InDeactivatedList(instance);
}

// Element list links. `after` null links at the front.
void LinkAfter(CLayer* layer, CLayerElementBase* after, CLayerElementBase* e)
{
    IntrusiveLinkAfter(layer->m_elements, after, e);
}

// An element without a predecessor that isn't the list's head is in no list. Returning then makes
// a second unlink harmless and keeps the count right.
void UnlinkElement(CLayer* layer, CLayerElementBase* e)
{
    CLayerElementList& list = layer->m_elements;
    if (e->m_prev)
        e->m_prev->m_next = e->m_next;
    else if (list.m_pFirst == e)
        list.m_pFirst = e->m_next;
    else
        return;   // not in this list
    if (e->m_next)
        e->m_next->m_prev = e->m_prev;
    else
        list.m_pLast = e->m_prev;
    e->m_next = e->m_prev = nullptr;
    --list.m_count;
}


// Unlinks a record from its layer, frees its clip rectangle and gives it
// back to its pool (whatever else it owns is released by the caller).
template <typename T>
void ReturnElement(CLayer* layer, T* element, LayerPool<T>& pool)
{
    // The layer may be null for a record that stands on none.
    if (layer) UnlinkElement(layer, element);
    delete[] element->m_clipRect;
    element->m_clipRect = nullptr;
    pool.Return(element);
}

// Takes an element out of the removal queue, so that its record can go back to the pool without
// the queue still pointing at it. The last entry fills the gap, so the queue's order isn't kept.
void ErasePending(CLayerElementBase* element)
{
    for (size_t i = 0; i < g_PendingElementRemovals.size(); ++i) {
        if (g_PendingElementRemovals[i] != element) continue;
        g_PendingElementRemovals[i] = g_PendingElementRemovals.back();
        g_PendingElementRemovals.pop_back();
        break;
    }
    // The batch being removed is walked by index: leave a hole.
    for (CLayerElementBase*& queued : g_RemovalBatch)
        if (queued == element) queued = nullptr;
}

} // namespace

// The pools are created only on the first call, while the tile data mask returns to its default on
// each one.
void CLayerManager::Init()
{
    if (!m_bInitialised) {
        m_LayerPool.Create(32);
        m_BackgroundElementPool.Create(32);
        m_InstanceElementPool.Create(256);
        m_OldTilemapElementPool.Create(32);
        m_SpriteElementPool.Create(64);
        m_TilemapElementPool.Create(32);
        m_ParticleElementPool.Create(32);
        m_TileElementPool.Create(1024);
        m_SequenceElementPool.Create(32);
        m_TextElementPool.Create(32);
        m_TilePool.Create(32);
        m_bInitialised = true;
    }
    m_TiledataMask = 0x7FFFFFFF;
}

// Chooses the room that layer operations work on. A target of -1 means the running room. Otherwise
// a persistent running copy comes first, then the room's stored data, and an id that names no room
// falls back to the running room.
CRoom* CLayerManager::GetTargetRoomObj()
{
    if (m_nTargetRoom == -1) return g_RunningRoom;
    if (CRoom* kept = RunningRoomCopy(m_nTargetRoom); kept && kept->m_persistent) return kept;
    if (CRoom* data = Room_Exists(m_nTargetRoom) ? Room_Data(m_nTargetRoom) : nullptr) return data;
    return g_RunningRoom;
}

namespace {

void StoreLayerScript(CLayer* layer, RValue& slot, const RValue& value, const char* functionName)
{
    // A rejected value leaves the slot's present script in place.
    if (!ValidateValidScriptValue(value, functionName)) return;
    Layer_StoreScriptValue(layer, &slot, &value);
    // A script that can run needs the instance it runs in; from then on the
    // draw events run the layers' scripts around them too.
    if (value.Kind() == VALUE_OBJECT || INT32_RValue(&value) >= 0) CLayerManager::EnsureScriptInstance();
}

} // namespace

void SetLayerBeginScript(CLayer* layer, const RValue& value)
{
    if (layer) StoreLayerScript(layer, layer->m_beginScript, value, "layer_script_begin");
}

void SetLayerEndScript(CLayer* layer, const RValue& value)
{
    if (layer) StoreLayerScript(layer, layer->m_endScript, value, "layer_script_end");
}

CLayer* CLayerManager::GetLayerFromID(CRoom* room, int32_t id)
{
    if (!room || !room->m_layerMap) return nullptr;
    CLayer** found = room->m_layerMap->Find(id);
    return found ? *found : nullptr;
}

// Finds the first layer in list order whose name matches, ignoring case. Layers without a name are
// skipped.
CLayer* CLayerManager::GetLayerFromName(CRoom* room, const char* name)
{
    if (!room || !name) return nullptr;
    for (CLayer* l = room->m_layers.m_pFirst; l; l = l->m_next) {
        if (l->m_name && strcasecmp(l->m_name, name) == 0) return l;
    }
    return nullptr;
}

CLayer* CLayerManager::GetLayerWithDepth(CRoom* room, int32_t depth, bool dynamicOnly)
{
    if (!room) return nullptr;
    for (CLayer* l = room->m_layers.m_pFirst; l; l = l->m_next) {
        if (l->m_depth > depth) return nullptr;
        if (l->m_depth == depth && (!dynamicOnly || l->m_dynamic)) return l;
    }
    return nullptr;
}

// Remembers the room's last hit, so that repeated lookups of one id skip the map. RemoveElement
// and DropUnknownElement clear that memory when their element goes, or a recycled record could be
// found through it.
CLayerElementBase* CLayerManager::GetElementFromID(CRoom* room, int32_t id, CLayer** layerOut)
{
    if (!room || !room->m_elementMap) return nullptr;
    CLayerElementBase* element = nullptr;
    if (room->m_lastElement && room->m_lastElement->m_id == id) {
        element = room->m_lastElement;
    } else {
        CLayerElementBase** found = room->m_elementMap->Find(id);
        if (!found || !*found) return nullptr;
        element = *found;
        room->m_lastElement = element;
    }
    if (layerOut) *layerOut = element->m_layer;
    return element;
}

// The layer must be in this room's list, as there is no test for it here. The entry in the layer
// map stays: ChangeLayerDepth relies on that when it links the layer again, and callers that drop
// the layer remove the entry themselves.
void CLayerManager::UnlinkLayer(CRoom* room, CLayer* layer)
{
    CLayerList& list = room->m_layers;
    if (layer->m_prev)
        layer->m_prev->m_next = layer->m_next;
    else
        list.m_pFirst = layer->m_next;
    if (layer->m_next)
        layer->m_next->m_prev = layer->m_prev;
    else
        list.m_pLast = layer->m_prev;
    layer->m_next = layer->m_prev = nullptr;
    --list.m_count;
}

void CLayerManager::LinkElementAfter(CLayer* layer, CLayerElementBase* after, CLayerElementBase* element)
{
    LinkAfter(layer, after, element);
}

void CLayerManager::UnlinkElement(CLayer* layer, CLayerElementBase* element) { ::UnlinkElement(layer, element); }

// Links a new layer by depth, behind those already at the same depth, and files it by id. With
// room layers at 0, 100 and 200, another one at 100 goes just before the 200. The id must be set
// before, since it is the map key.
void CLayerManager::InsertLayerIntoActiveList(CRoom* room, CLayer* layer)
{
    if (!room || !layer) return;
    CLayer* before = nullptr;
    for (CLayer* l = room->m_layers.m_pFirst; l; l = l->m_next) {
        // UI layers stand ahead of the room layers. A UI layer stops at the first room layer or
        // deeper UI layer, while a room layer passes the UI layers whatever their depth.
        const bool stop = layer->IsUILayer() ? (!l->IsUILayer() || l->m_depth > layer->m_depth)
                                             : (!l->IsUILayer() && l->m_depth > layer->m_depth);
        if (stop) {
            before = l;
            break;
        }
    }
    CLayerList& list = room->m_layers;
    // A null successor means no layer stopped the search, so the new one becomes the last.
    layer->m_next = before;
    layer->m_prev = before ? before->m_prev : list.m_pLast;
    if (layer->m_prev)
        layer->m_prev->m_next = layer;
    else
        list.m_pFirst = layer;
    if (before)
        before->m_prev = layer;
    else
        list.m_pLast = layer;
    ++list.m_count;
    room->m_layerMap->Insert(layer->m_id, layer);
}

// Goes one above the larger of the last id given and the watermark: with 5 and 12 the next ids are
// 13 and 14. Raising the watermark thus keeps new ids clear of those up to it.
int32_t CLayerManager::NewLayerID()
{
    m_CurrentLayerID = (m_CurrentLayerID > m_LayerIDWatermark ? m_CurrentLayerID : m_LayerIDWatermark) + 1;
    return m_CurrentLayerID;
}

CLayer* CLayerManager::AddLayer(CRoom* room, int32_t depth, const char* name, int32_t type)
{
    if (!room) return nullptr;
    CLayer* layer = GetNewLayer();
    layer->m_id = NewLayerID();
    layer->m_depth = depth;
    layer->m_dynamic = false;
    layer->m_type = type;
    // The layer gets its own copy of the name, so the caller's string needn't outlive the call.
    layer->m_name = name ? QXStrDup(name) : nullptr;
    InsertLayerIntoActiveList(room, layer);
    return layer;
}

CLayer* CLayerManager::AddDynamicLayer(CRoom* room, int32_t depth)
{
    if (!room) return nullptr;
    CLayer* layer = GetNewLayer();
    layer->m_id = NewLayerID();
    layer->m_depth = depth;
    // This flag lets the layer be merged by ChangeLayerDepth and be removed once its last element
    // is gone.
    layer->m_dynamic = true;
    InsertLayerIntoActiveList(room, layer);
    return layer;
}

// Removes a layer with its elements and destroys the instances on it. The deleting flag is set
// first, because a destroy event run from the loop may ask for the same layer again, and that
// nested call then returns at once.
void CLayerManager::RemoveLayer(CRoom* room, int32_t id)
{
    CLayer* layer = GetLayerFromID(room, id);
    if (!layer || layer->m_deleting) return;
    layer->m_deleting = true;
    // Starts from the head each time, since a destroy event may change the list and a saved
    // successor could be gone. Elements of unknown kind are dropped separately: RemoveElement
    // leaves them linked, and the loop would not end.
    while (CLayerElementBase* first = layer->m_elements.m_pFirst) {
        if (!DropUnknownElement(room, layer, first)) RemoveElement(room, layer, first, true, true);
    }
    UnlinkLayer(room, layer);
    room->m_layerMap->Remove(id);
    Layer_Destroy(layer);
}

// Links an element at the place its layer's order asks for and files it in the room's maps. Its
// id, and for an instance element the instance id, must be set before, since they are the map
// keys.
void CLayerManager::AddElementToLayer(CRoom* room, CLayer* layer, CLayerElementBase* element, bool append)
{
    if (!room || !layer || !element) return;
    CLayerElementList& list = layer->m_elements;
    if (append) {
        LinkAfter(layer, list.m_pLast, element);
    } else if (layer->IsUILayer()) {
        CLayerElementBase* after = nullptr;
        // UI layers sort by falling m_order, with equal values in order of arrival: among 30, 20
        // and 10, a new 20 goes after the existing 20.
        for (CLayerElementBase* e = list.m_pFirst; e && e->m_order >= element->m_order; e = e->m_next) after = e;
        LinkAfter(layer, after, element);
    } else if (element->m_type == kElementInstance) {
        // A new active instance goes to the very front, ahead of those already there.
        LinkAfter(layer, nullptr, element);
    } else {
        CLayerElementBase* after = nullptr;
        // Other kinds go right behind the leading run of active instances, and so ahead of the
        // other elements already there.
        for (CLayerElementBase* e = list.m_pFirst; e && IsActiveInstanceElement(e); e = e->m_next) after = e;
        LinkAfter(layer, after, element);
    }
    element->m_layer = layer;
    room->m_elementMap->Insert(element->m_id, element);
    if (element->m_type == kElementInstance) {
        auto* instanceElement = static_cast<CLayerInstanceElement*>(element);
        room->m_instanceElementMap->Insert(instanceElement->m_instanceID, instanceElement);
    }
}

// Numbers and adds an element, replacing any id it had, and returns the new id. A null argument
// gives -1 and uses up no id.
int32_t CLayerManager::AddNewElement(CRoom* room, CLayer* layer, CLayerElementBase* element, bool buildRuntimeData)
{
    if (!room || !layer || !element) return -1;
    element->m_id = m_CurrentElementID++;
    AddElementToLayer(room, layer, element, false);
    if (buildRuntimeData) BuildElementRuntimeData(room, layer, element);
    return element->m_id;
}

// With dynamicLayer set, only a dynamic layer at that depth will do, and one is made if there is
// none. Without it, a dynamic or a fixed layer is accepted but none is made; the result is then -1
// and the element stays with the caller.
int32_t CLayerManager::AddNewElementAtDepth(CRoom* room, int32_t depth, CLayerElementBase* element,
                                            bool buildRuntimeData, bool dynamicLayer)
{
    if (!room || !element) return -1;
    CLayer* layer = GetLayerWithDepth(room, depth, dynamicLayer);
    if (!layer) {
        if (!dynamicLayer) return -1;
        layer = AddDynamicLayer(room, depth);
    }
    return AddNewElement(room, layer, element, buildRuntimeData);
}

// Undoes what building the runtime data set up, while the element stays linked and mapped. The
// flag is cleared at the end, so a second call does nothing. Kinds without a case here just lose
// the flag.
void CLayerManager::CleanElementRuntimeData(CRoom* room, CLayerElementBase* element)
{
    if (!element || !element->m_runtimeDataInitialised) return;
    switch (element->m_type) {
    case kElementSequence:
        if (room) room->RemoveSeqInstance(element->m_id);
        Room_CleanSequenceElement(room, static_cast<CLayerSequenceElement*>(element));
        break;
    case kElementOldTilemap:
        ReturnTilesToPool(static_cast<CLayerOldTilemapElement*>(element)->m_tiles);
        break;
    case kElementInstance: {
        // The instance bound to this element, while it still stands on the
        // element's layer: one that has moved on keeps its new layer. Only
        // the element the room maps the instance to touches it: a damaged
        // room can list one instance twice, and the copy the instance's
        // removal did not reach still points at it after it is gone.
        auto* e = static_cast<CLayerInstanceElement*>(element);
        CInstance* instance = e->m_pInstance;
        if (instance && room) {
            CLayerInstanceElement** mapped = room->m_instanceElementMap->Find(e->m_instanceID);
            if (!mapped || *mapped != e) instance = nullptr;
        }
        if (instance && e->m_layer && instance->m_LayerID == e->m_layer->m_id) LayerInstance_Unbind(instance);
        // Cleared even when the instance was left alone, so that RemoveInstanceElement doesn't
        // unbind an instance that now belongs elsewhere.
        e->m_pInstance = nullptr;
        break;
    }
    default:
        break;
    }
    element->m_runtimeDataInitialised = false;
}

// Removes one element for good. The maps are cleared first, then the runtime data, and last the
// kind's own data and the record, because that final step may run a destroy event that looks into
// the room.
void CLayerManager::RemoveElement(CRoom* room, CLayer* layer, CLayerElementBase* element, bool destroyInstance,
                                  bool pendingSet)
{
    if (!layer || !element) return;
    // Takes back a queued removal: the mark would make the kind unknown below, and a queue entry
    // left behind would point at a recycled record. A caller that passes false has to clear the
    // mark itself, as ProcessPendingElementRemovals does.
    if (pendingSet) {
        if (element->m_type & kElementPendingRemoval) ErasePending(element);
        element->m_type &= ~kElementPendingRemoval;
    }
    if (!IsKnownElementKind(element->m_type)) {
        // Left as it is, on its layer and in the maps: an element listed
        // but no longer findable by id could never be removed again.
        QXError("Trying to remove layer element of unknown type: %d\n", element->m_type);
        return;
    }
    if (room) {
        CLayerElementBase** mapped = room->m_elementMap->Find(element->m_id);
        // The entry goes only if it points at this very element, so that another element filed
        // under the same id stays findable.
        if (mapped && *mapped == element) room->m_elementMap->Remove(element->m_id);
        if (room->m_lastElement == element) room->m_lastElement = nullptr;
    }
    CleanElementRuntimeData(room, element);
    switch (element->m_type) {
    case kElementBackground: {
        auto* e = static_cast<CLayerBackgroundElement*>(element);
        delete e->m_pBackground;
        e->m_pBackground = nullptr;
        ReturnElement(layer, e, m_BackgroundElementPool);
        break;
    }
    case kElementInstance: {
        auto* e = static_cast<CLayerInstanceElement*>(element);
        if (room) {
            CLayerInstanceElement** mapped = room->m_instanceElementMap->Find(e->m_instanceID);
            // Likewise, an instance listed twice keeps the map entry of its other element.
            if (mapped && *mapped == e) room->m_instanceElementMap->Remove(e->m_instanceID);
        }
        // With destroyInstance set this can run the destroy event, so nothing after it in this
        // function touches the element.
        RemoveInstanceElement(layer, e, destroyInstance);
        break;
    }
    case kElementOldTilemap: {
        auto* e = static_cast<CLayerOldTilemapElement*>(element);
        // One call frees the count, the record pointers and the records, since they share a block.
        MemoryManager::Free(e->m_pTileData);
        e->m_pTileData = nullptr;
        // If the runtime data was cleaned above, this list is already empty and nothing is
        // returned twice.
        ReturnTilesToPool(e->m_tiles);
        ReturnElement(layer, e, m_OldTilemapElementPool);
        break;
    }
    case kElementSprite:
        ReturnElement(layer, static_cast<CLayerSpriteElement*>(element), m_SpriteElementPool);
        break;
    case kElementParticleSystem:
        ReturnElement(layer, static_cast<CLayerParticleElement*>(element), m_ParticleElementPool);
        break;
    case kElementTile:
        ReturnElement(layer, static_cast<CLayerTileElement*>(element), m_TileElementPool);
        break;
    case kElementSequence:
        ReturnElement(layer, static_cast<CLayerSequenceElement*>(element), m_SequenceElementPool);
        break;
    case kElementTilemap:
        RemoveTilemapElement(layer, static_cast<CLayerTilemapElement*>(element));
        break;
    case kElementText:
        RemoveTextElement(layer, static_cast<CLayerTextElement*>(element));
        break;
    default:
        break;
    }
}

// Detaches an element whose kind is unknown even without the pending mark, and returns false for
// known kinds, which RemoveElement can handle. The kind is what selects a pool, so such a record
// is given back to none.
bool CLayerManager::DropUnknownElement(CRoom* room, CLayer* layer, CLayerElementBase* element)
{
    if (IsKnownElementKind(element->m_type & ~kElementPendingRemoval)) return false;
    // Its layer is going: nothing may keep finding it.
    if (element->m_type & kElementPendingRemoval) ErasePending(element);
    if (room) {
        CLayerElementBase** mapped = room->m_elementMap->Find(element->m_id);
        if (mapped && *mapped == element) room->m_elementMap->Remove(element->m_id);
        if (room->m_lastElement == element) room->m_lastElement = nullptr;
    }
    UnlinkElement(layer, element);
    element->m_layer = nullptr;
    return true;
}

void CLayerManager::RemoveTilemapElement(CLayer* layer, CLayerTilemapElement* element)
{
    // Cells that lie inside the game data belong to it; only an array of the element's own is
    // freed.
    if (element->m_pCells && !MemoryInWad(element->m_pCells)) MemoryManager::Free(element->m_pCells);
    element->m_pCells = nullptr;
    ReturnElement(layer, element, m_TilemapElementPool);
}

void CLayerManager::RemoveTextElement(CLayer* layer, CLayerTextElement* element)
{
    // The same rule for the text: a string inside the game data stays, an owned copy is freed.
    if (element->m_text && !MemoryInWad(element->m_text)) QXStrFree(const_cast<char*>(element->m_text));
    element->m_text = nullptr;
    ReturnElement(layer, element, m_TextElementPool);
}

void CLayerManager::RemoveElement(CRoom* room, CLayerElementBase* element, bool removeEmptyLayer,
                                  bool destroyInstance, bool pendingSet)
{
    if (!room || !element) return;
    // Read before the removal, after which the record is back in its pool.
    CLayer* layer = element->m_layer;
    RemoveElement(room, layer, element, destroyInstance, pendingSet);
    // An element refused for its unknown kind stays linked, so the count isn't 0 and its layer is
    // kept.
    if (removeEmptyLayer && layer && layer->m_dynamic && layer->m_elements.m_count == 0)
        RemoveLayer(room, layer->m_id);
}

void CLayerManager::RemoveElement(CRoom* room, int32_t id, bool removeEmptyLayer, bool destroyInstance,
                                  bool pendingSet)
{
    // An id that isn't in the room's map is ignored.
    CLayerElementBase* element = GetElementFromID(room, id);
    if (element) RemoveElement(room, element, removeEmptyLayer, destroyInstance, pendingSet);
}

// Marks the element and queues it. A sprite's kind 4 becomes 0x10004, which ElementAs and
// IsKnownElementKind both reject, yet the element stays linked and mapped until the queue is
// processed. The mark also stops a second entry for the same element.
void CLayerManager::QueueElementRemoval(CLayerElementBase* element)
{
    if (!element || (element->m_type & kElementPendingRemoval)) return;
    element->m_type |= kElementPendingRemoval;
    g_PendingElementRemovals.push_back(element);
}

void CLayerManager::ProcessPendingElementRemovals(CRoom* room)
{
    // After the swap, removals queued while the batch runs go into the other vector and wait for
    // the next call.
    g_RemovalBatch.swap(g_PendingElementRemovals);
    // Removals may erase later entries of the batch (set to null here).
    for (size_t i = 0; i < g_RemovalBatch.size(); ++i) {
        CLayerElementBase* element = g_RemovalBatch[i];
        if (!element) continue;
        // The mark has to go before the call, since RemoveElement refuses a kind it doesn't know.
        element->m_type &= ~kElementPendingRemoval;
        // Also drops a dynamic layer left empty, but doesn't destroy the instance. The queue
        // needn't be searched, as this element has already left it.
        RemoveElement(room, element, true, false, false);
    }
    g_RemovalBatch.clear();
}

// Counts what waits for the next call, not the rest of a batch being removed.
int32_t CLayerManager::PendingElementRemovalCount() { return int32_t(g_PendingElementRemovals.size()); }

CLayer* CLayerManager::GetNewLayer()
{
    EnsureInit();
    return m_LayerPool.Take();
}
CLayerBackgroundElement* CLayerManager::GetNewBackgroundElement()
{
    EnsureInit();
    return m_BackgroundElementPool.Take();
}
CLayerInstanceElement* CLayerManager::GetNewInstanceElement()
{
    EnsureInit();
    return m_InstanceElementPool.Take();
}
CLayerOldTilemapElement* CLayerManager::GetNewOldTilemapElement()
{
    EnsureInit();
    return m_OldTilemapElementPool.Take();
}
CLayerSpriteElement* CLayerManager::GetNewSpriteElement()
{
    EnsureInit();
    return m_SpriteElementPool.Take();
}
CLayerTilemapElement* CLayerManager::GetNewTilemapElement()
{
    EnsureInit();
    return m_TilemapElementPool.Take();
}
CLayerParticleElement* CLayerManager::GetNewParticleElement()
{
    EnsureInit();
    return m_ParticleElementPool.Take();
}
CLayerTileElement* CLayerManager::GetNewTileElement()
{
    EnsureInit();
    return m_TileElementPool.Take();
}
CLayerSequenceElement* CLayerManager::GetNewSequenceElement()
{
    EnsureInit();
    return m_SequenceElementPool.Take();
}
CLayerTextElement* CLayerManager::GetNewTextElement()
{
    EnsureInit();
    return m_TextElementPool.Take();
}

// Fills out with a chain of blocks that has room for count tiles. The old content of out is
// overwritten, so blocks it still holds must be returned before. A count of 0 or less gives an
// empty list.
void CLayerManager::GetTilesFromPool(int32_t count, COldTileBlockList& out)
{
    out = COldTileBlockList{};
    if (count <= 0) return;
    EnsureInit();
    // Rounds up to whole blocks of 32: 64 tiles take 2 blocks and 70 take 3.
    const int32_t blocks = (count + kOldTilesPerBlock - 1) / kOldTilesPerBlock;
    for (int32_t i = 0; i < blocks; ++i) {
        COldTileBlock* block = m_TilePool.Take();
        block->m_prev = out.m_pLast;
        if (out.m_pLast)
            out.m_pLast->m_next = block;
        else
            out.m_pFirst = block;
        out.m_pLast = block;
        // The list counts blocks, not tiles.
        ++out.m_count;
    }
}

// Gives all blocks of a list back and leaves it empty, so calling it again for the same list does
// nothing.
void CLayerManager::ReturnTilesToPool(COldTileBlockList& blocks)
{
    for (COldTileBlock* b = blocks.m_pFirst; b;) {
        // Read before the block is returned, because from then on the pool may use its links.
        COldTileBlock* next = b->m_next;
        m_TilePool.Return(b);
        b = next;
    }
    blocks = COldTileBlockList{};
}
