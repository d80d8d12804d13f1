// Run-time data of a room's elements around room start and room end, and
// the UI layers held while the rooms change.
#include <initializer_list>

#include "object/Instance.h"
#include "object/InstanceIdTable.h"
#include "room/Layer.h"
#include "room/LayerElements.h"
#include "room/LayerInstanceLinks.h"
#include "room/LayerParticleHooks.h"
#include "room/LayerManager.h"
#include "room/LayerMaps.h"
#include "room/Room.h"
#include "room/RoomSequenceHook.h"
#include "room/ScriptInstance.h"

// Works by element kind and runs at most once for each element, since a set
// m_runtimeDataInitialised ends the call at the top. Kinds with nothing to make are only marked. A
// kind not named in the switch stays unmarked and is offered again on the next pass.
void CLayerManager::BuildElementRuntimeData(CRoom* room, CLayer* layer, CLayerElementBase* element)
{
    if (!room || !layer || !element || element->m_runtimeDataInitialised) return;
    switch (element->m_type) {
    case kElementBackground:
    case kElementSprite:
    case kElementTilemap:
    case kElementTile:
    case kElementText:
        element->m_runtimeDataInitialised = true;
        break;
    case kElementParticleSystem:
        // Marked first: making the system may add elements to the room.
        element->m_runtimeDataInitialised = true;
        // The builder is a hook and may be absent. The element then still counts as built, because
        // the mark was set before the hook was asked for.
        if (ParticleElementBuilder build = LayerParticles_ElementBuilder())
            build(static_cast<CLayerParticleElement*>(element));
        break;
    case kElementInstance:
        BuildInstanceElementRuntimeData(room, layer, static_cast<CLayerInstanceElement*>(element));
        break;
    case kElementOldTilemap:
        BuildOldTilemapElementRuntimeData(room, layer, static_cast<CLayerOldTilemapElement*>(element));
        break;
    // The mark takes the hook's answer. A sequence that could not be built stays unmarked, so the
    // next BuildRoomLayerRuntimeData tries it again.
    case kElementSequence:
        element->m_runtimeDataInitialised =
            Room_BuildSequenceElement(room, layer, static_cast<CLayerSequenceElement*>(element));
        break;
    default:
        break;
    }
}

// Spreads the flat tile records of the game data over a chain of pooled blocks of
// kOldTilesPerBlock tiles each. Tile i of the data lands in slot i % kOldTilesPerBlock of its
// block.
void CLayerManager::BuildOldTilemapElementRuntimeData(CRoom*, CLayer*, CLayerOldTilemapElement* element)
{
    // Missing tile data and a negative count both end as 0 tiles, and the element is still marked
    // as built.
    const int32_t count = element->m_pTileData ? element->m_pTileData->m_count : 0;
    element->m_numTiles = count > 0 ? count : 0;
    GetTilesFromPool(element->m_numTiles, element->m_tiles);
    COldTileBlock* block = element->m_tiles.m_pFirst;
    for (int32_t i = 0; i < element->m_numTiles && block; ++i) {
        const OldTileRecord* record = element->m_pTileData->m_records[i];
        COldTile& tile = block->m_tiles[i % kOldTilesPerBlock];
        // A null record leaves its slot as the pool gave it, but the slot is still counted below.
        // The tiles after it therefore keep their positions.
        if (record) {
            tile.x = float(record->x);
            tile.y = float(record->y);
            tile.spriteIndex = record->spriteIndex;
            tile.left = record->left;
            tile.top = record->top;
            tile.width = record->width;
            tile.height = record->height;
            tile.depth = record->depth;
            tile.id = record->id;
            tile.xscale = record->xscale;
            tile.yscale = record->yscale;
            // The colour packs alpha in its top byte and the blend in the low 24 bits. For example
            // 0x40FFFFFF gives blend 0xFFFFFF and alpha 64 / 255, about 0.25.
            tile.blend = int32_t(record->colour & 0xFFFFFF);
            tile.alpha = float(record->colour >> 24) / 255.0f;
            tile.visible = 1;
        }
        ++block->m_count;
        // Steps on once the last slot of a block is filled. The loop also ends if the chain runs
        // out before the tiles do.
        if (i % kOldTilesPerBlock == kOldTilesPerBlock - 1) block = block->m_next;
    }
    element->m_runtimeDataInitialised = true;
}

namespace {

// Visits the active instances first, then the deactivated ones. The next link is read before the
// visit, so the visitor may move or unlink the instance it is given, but not the one after it.
template <typename F>
void ForEachRoomInstance(CRoom* room, F&& visit)
{
    for (CInstanceList* list : {&room->m_active, &room->m_deactive}) {
        for (CInstance* instance = list->m_pFirst; instance;) {
            CInstance* next = instance->m_pNext;
            visit(instance);
            instance = next;
        }
    }
}

} // namespace

// The passes depend on each other. Elements are built first, then the room's instances are added,
// and only then can an instance element without an instance be known as a leftover. The last pass
// sets up the order that CRoom::UpdateLayers counts on when it stops at the first deactivated
// instance.
void CLayerManager::BuildRoomLayerRuntimeData(CRoom* room)
{
    if (!room) return;
    for (CLayer* layer = room->m_layers.m_pFirst; layer; layer = layer->m_next) {
        for (CLayerElementBase* e = layer->m_elements.m_pFirst; e;) {
            CLayerElementBase* next = e->m_next;   // binding may take a stale element off its layer
            if (!e->m_runtimeDataInitialised) BuildElementRuntimeData(room, layer, e);
            e = next;
        }
    }
    // The room's own lists rather than the id table: they hold the room's
    // deactivated instances too, in their order.
    ForEachRoomInstance(room, [room](CInstance* instance) { AddInstance(room, instance); });
    // Removes instance elements that no instance claimed. The next layer and element are read
    // first because the current one may go.
    for (CLayer* layer = room->m_layers.m_pFirst; layer;) {
        CLayer* nextLayer = layer->m_next;
        for (CLayerElementBase* e = layer->m_elements.m_pFirst; e;) {
            CLayerElementBase* next = e->m_next;
            if (e->m_type == kElementInstance && !static_cast<CLayerInstanceElement*>(e)->m_pInstance)
                RemoveElement(room, layer, e, false, true);
            e = next;
        }
        // Only dynamic layers are dropped when empty; a layer that is not dynamic stays even with
        // no elements.
        if (layer->m_dynamic && layer->m_elements.m_count == 0) RemoveLayer(room, layer->m_id);
        layer = nextLayer;
    }
    for (CLayer* layer = room->m_layers.m_pFirst; layer; layer = layer->m_next) {
        if (layer->m_type != kLayerTypeRoom) continue;
        // Each element is looked at once: those moved go behind the last.
        CLayerElementBase* last = layer->m_elements.m_pLast;
        for (CLayerElementBase* e = layer->m_elements.m_pFirst; e;) {
            // Stopping at the element that was last at the start keeps moved ones from being met
            // again; two deactivated instances would otherwise change places for ever. With D1, A,
            // D2, B, where D1 and D2 are deactivated, the list becomes A, D2, B, D1 and then A, B,
            // D1, D2, so their order is kept.
            CLayerElementBase* next = e == last ? nullptr : e->m_next;
            const CInstance* instance =
                e->m_type == kElementInstance ? static_cast<CLayerInstanceElement*>(e)->m_pInstance : nullptr;
            // An element already at the end stays put. This also covers a lone element, which
            // would leave nothing to link after once unlinked.
            if (instance && (instance->m_InstanceFlags & INSTANCE_DEACTIVATED) && e != layer->m_elements.m_pLast) {
                UnlinkElement(layer, e);
                LinkElementAfter(layer, layer->m_elements.m_pLast, e);
            }
            e = next;
        }
    }
}

// Layers of other types, such as UI layers, keep their run-time data. The walk reads m_next after
// the call, so cleaning an element must leave it linked.
void CLayerManager::CleanRoomLayerRuntimeData(CRoom* room)
{
    if (!room) return;
    for (CLayer* layer = room->m_layers.m_pFirst; layer; layer = layer->m_next) {
        if (layer->m_type != kLayerTypeRoom) continue;
        for (CLayerElementBase* e = layer->m_elements.m_pFirst; e; e = e->m_next) CleanElementRuntimeData(room, e);
    }
    ScriptInstance_Drop(m_pScriptInstance);
}

CInstance* CLayerManager::m_pScriptInstance = nullptr;

// One script instance serves all rooms and is made at the first request.
CInstance* CLayerManager::EnsureScriptInstance()
{
    if (!m_pScriptInstance) m_pScriptInstance = ScriptInstance_Create();
    return m_pScriptInstance;
}

// Appends to the held list through the layer's own links, so the layer must already be off its
// room's list.
void CLayerManager::HoldUILayer(CLayer* layer)
{
    layer->m_prev = m_pTransitionLast;
    layer->m_next = nullptr;
    if (m_pTransitionLast)
        m_pTransitionLast->m_next = layer;
    else
        m_pTransitionFirst = layer;
    m_pTransitionLast = layer;
    ++m_TransitionCount;
}

// Destroys the held layers from the front. No room is passed on, because TransitionUILayers has
// already taken these elements out of their room's maps.
void CLayerManager::DiscardHeldUILayers()
{
    while (CLayer* layer = m_pTransitionFirst) {
        m_pTransitionFirst = layer->m_next;
        layer->m_next = layer->m_prev = nullptr;
        // The first element is read afresh each time round, so either call has to take it off the
        // layer for the loop to end.
        while (CLayerElementBase* first = layer->m_elements.m_pFirst) {
            if (!DropUnknownElement(nullptr, layer, first)) RemoveElement(nullptr, layer, first, false, true);
        }
        Layer_Destroy(layer);
    }
    m_pTransitionLast = nullptr;
    m_TransitionCount = 0;
}

// Moves each UI layer from the room to the held list in room order. RestoreUILayers is the
// counterpart that puts them into a room again.
void CLayerManager::TransitionUILayers(CRoom* room)
{
    if (!room) return;
    for (CLayer* layer = room->m_layers.m_pFirst; layer;) {
        // Read now because HoldUILayer overwrites m_next.
        CLayer* next = layer->m_next;
        if (layer->IsUILayer()) {
            UnlinkLayer(room, layer);
            room->m_layerMap->Remove(layer->m_id);
            // Its elements leave the room's maps with it: the room may be
            // kept, and its maps must not lead to a layer it no longer has.
            for (CLayerElementBase* e = layer->m_elements.m_pFirst; e; e = e->m_next) {
                CLayerElementBase** mapped = room->m_elementMap->Find(e->m_id);
                // The entry goes only if it still leads to this very element; another element
                // mapped under the same id keeps its entry.
                if (mapped && *mapped == e) room->m_elementMap->Remove(e->m_id);
                if (room->m_lastElement == e) room->m_lastElement = nullptr;
                if (e->m_type == kElementInstance) {
                    const int32_t id = static_cast<CLayerInstanceElement*>(e)->m_instanceID;
                    CLayerInstanceElement** instance = room->m_instanceElementMap->Find(id);
                    if (instance && *instance == e) room->m_instanceElementMap->Remove(id);
                }
                if (e->m_type == kElementSequence) room->RemoveSeqInstance(e->m_id);
            }
            HoldUILayer(layer);
        }
        layer = next;
    }
}

// Empties the held list from its end, so layers held as A, B, C enter the room as C, B, A. Without
// a room nothing is taken and the layers stay held.
void CLayerManager::RestoreUILayers(CRoom* room)
{
    if (!room) return;
    while (CLayer* layer = m_pTransitionLast) {
        m_pTransitionLast = layer->m_prev;
        if (m_pTransitionLast)
            m_pTransitionLast->m_next = nullptr;
        else
            m_pTransitionFirst = nullptr;
        --m_TransitionCount;
        // The links still belong to the held list and are cleared before the room's list takes the
        // layer.
        layer->m_next = layer->m_prev = nullptr;
        InsertLayerIntoActiveList(room, layer);
        // Puts back the map and sequence entries that TransitionUILayers removed, now in the maps
        // of the room being entered.
        for (CLayerElementBase* e = layer->m_elements.m_pFirst; e; e = e->m_next) {
            room->m_elementMap->Insert(e->m_id, e);
            if (e->m_type == kElementSequence) room->AddSeqInstance(e->m_id);
            if (e->m_type == kElementInstance) {
                auto* element = static_cast<CLayerInstanceElement*>(e);
                room->m_instanceElementMap->Insert(element->m_instanceID, element);
            }
        }
    }
}
