// Emptying a room's layers and copying one room's layers into another.
#include <cstddef>
#include <cstring>

#include "core/MemoryManager.h"
#include "room/EffectObjects.h"
#include "room/Layer.h"
#include "room/LayerElements.h"
#include "room/LayerManager.h"
#include "room/LayerMaps.h"
#include "room/Room.h"
#include "vm/StringResult.h"

namespace {

// Text that lies inside the game data is shared; other text is copied.
const char* ShareOrCopy(const char* text)
{
    // Null comes back as null, and a caller can't tell from the result whether it got a shared
    // pointer or a fresh string; MemoryInWad on the pointer gives the answer.
    if (!text || MemoryInWad(text)) return text;
    return QXStrDup(text);
}

// Packs the header, the pointer table and the records into one allocation, so the copy is a single
// block whose pointers lead back into itself and not into the source.
OldTileData* CopyTileData(const OldTileData* from)
{
    if (!from) return nullptr;
    const int32_t n = from->m_count > 0 ? from->m_count : 0;
    // With m_count 3 and 8-byte pointers the table takes 24 bytes after the header, and the first
    // record starts right behind it. A negative count was turned into 0 above, so the size can't
    // wrap.
    const uint64_t pointers = offsetof(OldTileData, m_records) + sizeof(OldTileRecord*) * uint64_t(n);
    auto* copy = static_cast<OldTileData*>(
        MemoryManager::Alloc(pointers + sizeof(OldTileRecord) * uint64_t(n), __FILE__, __LINE__, true));
    copy->m_count = from->m_count;
    auto* records = reinterpret_cast<OldTileRecord*>(reinterpret_cast<uint8_t*>(copy) + pointers);
    for (int32_t i = 0; i < n; ++i) {
        // An empty slot is skipped, not closed up: record i of the source stays record i of the
        // copy, and its place in the record area goes unused.
        if (!from->m_records[i]) continue;
        records[i] = *from->m_records[i];
        copy->m_records[i] = &records[i];
    }
    return copy;
}

// The names are compared as pointers, not as text. CopyLayer may have given the new layer its own
// string, so an element that pointed at the old layer's name has to be moved to the new one. The
// id stays the same as in the source room.
void CopyCommon(const CLayerElementBase* from, CLayerElementBase* to, const CLayer* fromLayer, const CLayer* toLayer)
{
    to->m_id = from->m_id;
    // Backgrounds and tilemaps take their layer's name: keep it that way.
    to->m_name = from->m_name == fromLayer->m_name ? toLayer->m_name : from->m_name;
}

// A fresh element of the same kind with every field of the source after
// the shared header (the fresh header keeps its own links, id and clip).
template <typename T>
T* CopyFields(const T* from, T* to)
{
    // The assignment below overwrites the base part too, so it is saved first and put back after.
    // Without that the new element would carry the source's list links. The rest is a shallow
    // copy: pointer fields still lead to the source's data until the caller replaces them.
    const CLayerElementBase header = *to;
    *to = *from;
    static_cast<CLayerElementBase&>(*to) = header;
    return to;
}

// Returns an element that is in no layer yet; DuplicateRoomLayers gives it id and name through
// CopyCommon and then adds it. Null means there is nothing to copy, and the caller goes on to the
// next element.
CLayerElementBase* CopyElement(const CLayerElementBase* element)
{
    switch (element->m_type) {
    case kElementBackground: {
        auto* from = static_cast<const CLayerBackgroundElement*>(element);
        if (!from->m_pBackground) return nullptr;
        CLayerBackgroundElement* to = CLayerManager::GetNewBackgroundElement();
        // The copy gets a data object of its own, so a change to one room's background fields
        // doesn't show in the other.
        to->m_pBackground = new CLayerBackgroundData(*from->m_pBackground);
        return to;
    }
    case kElementInstance: {
        CLayerInstanceElement* to = CLayerManager::GetNewInstanceElement();
        // Just the id is carried over; no instance is made here.
        to->m_instanceID = static_cast<const CLayerInstanceElement*>(element)->m_instanceID;
        return to;
    }
    case kElementOldTilemap: {
        auto* from = static_cast<const CLayerOldTilemapElement*>(element);
        // Tiles can come from the tile data, from the block list or from both. The element is
        // dropped when it has neither.
        if (!from->m_pTileData && !from->m_tiles.m_pFirst) return nullptr;
        CLayerOldTilemapElement* to = CLayerManager::GetNewOldTilemapElement();
        to->m_pTileData = CopyTileData(from->m_pTileData);
        to->m_numTiles = from->m_numTiles;
        // Blocks are taken from the pool one at a time and appended at the tail, which keeps the
        // source's order. The local list just receives the block before it is linked in.
        for (const COldTileBlock* block = from->m_tiles.m_pFirst; block; block = block->m_next) {
            COldTileBlockList one;
            CLayerManager::GetTilesFromPool(1, one);
            // The whole tile array is copied, whatever m_count says is in use.
            memcpy(one.m_pFirst->m_tiles, block->m_tiles, sizeof block->m_tiles);
            one.m_pFirst->m_count = block->m_count;
            one.m_pFirst->m_prev = to->m_tiles.m_pLast;
            if (to->m_tiles.m_pLast)
                to->m_tiles.m_pLast->m_next = one.m_pFirst;
            else
                to->m_tiles.m_pFirst = one.m_pFirst;
            to->m_tiles.m_pLast = one.m_pFirst;
            ++to->m_tiles.m_count;
        }
        // Set whatever the source's flag was, since the blocks have just been filled in above.
        to->m_runtimeDataInitialised = true;
        return to;
    }
    case kElementSprite: {
        auto* from = static_cast<const CLayerSpriteElement*>(element);
        CLayerSpriteElement* to = CLayerManager::GetNewSpriteElement();
        to->m_spriteIndex = from->m_spriteIndex;
        // Both positions start from the source's image index; its m_sequencePos is not read.
        to->m_imageIndex = to->m_sequencePos = from->m_imageIndex;
        to->m_imageSpeed = from->m_imageSpeed;
        to->m_speedType = from->m_speedType;
        to->m_xscale = from->m_xscale;
        to->m_yscale = from->m_yscale;
        to->m_angle = from->m_angle;
        to->m_blend = from->m_blend;
        to->m_alpha = from->m_alpha;
        to->m_x = from->m_x;
        to->m_y = from->m_y;
        return to;
    }
    case kElementTilemap: {
        auto* from = static_cast<const CLayerTilemapElement*>(element);
        CLayerTilemapElement* to = CLayerManager::GetNewTilemapElement();
        to->m_tilesetIndex = from->m_tilesetIndex;
        to->m_x = from->m_x;
        to->m_y = from->m_y;
        to->m_width = from->m_width;
        to->m_height = from->m_height;
        to->m_frame = from->m_frame;
        // Cells inside the game data are handed on by pointer and then go through
        // DecodeTilemapCells. Cells elsewhere are copied as they stand, without that call.
        if (from->m_pCells && MemoryInWad(from->m_pCells)) {
            to->m_pCells = from->m_pCells;
            DecodeTilemapCells(to);
        } else if (from->m_pCells) {
            // Widened before multiplying: 70000 by 70000 is 4.9 billion cells, more than 32 bits
            // hold. Negative sizes count as 0, and an empty map still asks for one cell of 4 bytes
            // while memcpy moves none.
            const uint64_t cells = uint64_t(from->m_width > 0 ? from->m_width : 0) *
                                   uint64_t(from->m_height > 0 ? from->m_height : 0);
            to->m_pCells = static_cast<uint32_t*>(
                MemoryManager::Alloc((cells ? cells : 1) * 4, __FILE__, __LINE__, true));
            memcpy(to->m_pCells, from->m_pCells, cells * 4);
        }
        return to;
    }
    case kElementParticleSystem:
        return CopyFields(static_cast<const CLayerParticleElement*>(element), CLayerManager::GetNewParticleElement());
    case kElementTile:
        return CopyFields(static_cast<const CLayerTileElement*>(element), CLayerManager::GetNewTileElement());
    case kElementSequence: {
        CLayerSequenceElement* to =
            CopyFields(static_cast<const CLayerSequenceElement*>(element), CLayerManager::GetNewSequenceElement());
        // The field copy brought the source's flags along; the new element starts with none set.
        to->m_dirtyFlags = 0;
        return to;
    }
    case kElementText: {
        auto* from = static_cast<const CLayerTextElement*>(element);
        CLayerTextElement* to = CopyFields(from, CLayerManager::GetNewTextElement());
        // CopyFields left the source's pointer here. Replacing it keeps two elements from sharing
        // one heap string.
        to->m_text = ShareOrCopy(from->m_text);
        return to;
    }
    default:
        return nullptr;
    }
}

// Copies the layer's own settings but no elements and no list links; DuplicateRoomLayers adds
// those.
CLayer* CopyLayer(const CLayer* from)
{
    CLayer* to = CLayerManager::GetNewLayer();
    to->m_id = from->m_id;
    to->m_depth = from->m_depth;
    to->m_type = from->m_type;
    to->m_xOffset = from->m_xOffset;
    to->m_yOffset = from->m_yOffset;
    to->m_hSpeed = from->m_hSpeed;
    to->m_vSpeed = from->m_vSpeed;
    to->m_visible = from->m_visible;
    Layer_StoreScriptValue(to, &to->m_beginScript, &from->m_beginScript);
    Layer_StoreScriptValue(to, &to->m_endScript, &from->m_endScript);
    to->m_effectEnabled = from->m_effectEnabled;
    to->m_effectToBeEnabled = from->m_effectToBeEnabled;
    Layer_StoreScriptValue(to, &to->m_effect, &from->m_effect);
    to->m_shaderID = from->m_shaderID;
    // The copy gets its own effect settings, whereas the live effect value stored above is the
    // same one the source layer holds.
    if (from->m_effectInfo) to->m_effectInfo = new CLayerEffectInfo(*from->m_effectInfo);
    // Has to be set before any element is copied, because CopyCommon hands this pointer to
    // elements named after the layer.
    to->m_name = ShareOrCopy(from->m_name);
    return to;
}

} // namespace

// Ordinary layers lose their elements and are destroyed; UI layers are unlinked with their
// elements still attached and handed to HoldUILayer.
void CLayerManager::CleanRoomLayers(CRoom* room)
{
    if (!room) return;
    for (CLayer* layer = room->m_layers.m_pFirst; layer;) {
        // Read ahead, as the layer's links can't be relied on once it is unlinked or destroyed.
        CLayer* next = layer->m_next;
        if (layer->IsUILayer()) {
            CLayerManager::UnlinkLayer(room, layer);
            HoldUILayer(layer);
        } else {
            // Works on the head until the list is empty, so each round has to take that head out,
            // either through DropUnknownElement or, when that returns false, through
            // RemoveElement.
            while (CLayerElementBase* first = layer->m_elements.m_pFirst) {
                if (!DropUnknownElement(room, layer, first)) RemoveElement(room, layer, first, false, true);
            }
            CLayerManager::UnlinkLayer(room, layer);
            Layer_Destroy(layer);
        }
        layer = next;
    }
    // Fresh maps rather than none: nothing can reach an entry of a layer
    // that has gone or is held for the next room.
    RoomMap_Renew(room->m_layerMap, kRoomMapSlots);
    RoomMap_Renew(room->m_elementMap, kRoomMapSlots);
    RoomMap_Renew(room->m_instanceElementMap, kRoomMapSlots);
    // It could still point at an element removed above.
    room->m_lastElement = nullptr;
}

// The two rooms must be different: dest is emptied before source is read, so a room copied onto
// itself would lose its layers.
void CLayerManager::DuplicateRoomLayers(CRoom* dest, CRoom* source)
{
    if (!dest || !source) return;
    // Read before CleanRoomLayers, which renews the maps with kRoomMapSlots. The second renewal
    // below brings back the sizes dest had.
    const int layerSlots = dest->m_layerMap->GetCapacity();
    const int elementSlots = dest->m_elementMap->GetCapacity();
    const int instanceSlots = dest->m_instanceElementMap->GetCapacity();
    CleanRoomLayers(dest);
    RoomMap_Renew(dest->m_layerMap, layerSlots);
    RoomMap_Renew(dest->m_elementMap, elementSlots);
    RoomMap_Renew(dest->m_instanceElementMap, instanceSlots);
    dest->ClearEffectLayerIDs();

    for (const CLayer* from = source->m_layers.m_pFirst; from; from = from->m_next) {
        CLayer* layer = CopyLayer(from);
        // The copy shares the layer's effect, and steps and calls it.
        if (IsRValueAnEffect(&layer->m_effect)) dest->AddEffectLayerID(layer->m_id);
        for (const CLayerElementBase* element = from->m_elements.m_pFirst; element; element = element->m_next) {
            CLayerElementBase* copy = CopyElement(element);
            if (!copy) continue;
            // Done before the element joins the room, so that AddElementToLayer already sees its
            // final id.
            CopyCommon(element, copy, from, layer);
            AddElementToLayer(dest, layer, copy, false);
        }
        CLayerList& list = dest->m_layers;
        // Appending at the tail keeps the source's layer order. For the first layer m_pLast is
        // null, so it becomes the head as well.
        layer->m_prev = list.m_pLast;
        if (list.m_pLast)
            list.m_pLast->m_next = layer;
        else
            list.m_pFirst = layer;
        list.m_pLast = layer;
        ++list.m_count;
        dest->m_layerMap->Insert(layer->m_id, layer);
    }
}
