// The layer manager: the pools of layers and elements, the id counters, and
// the operations that find, insert, add and remove layers and elements of a
// room, build a template's layers from the game data, and empty or copy a
// room's layers.
#pragma once

#include <cstdint>

#include "core/RValue.h"
#include "room/LayerPool.h"

class CRoom;
class CInstance;
struct CLayer;
struct CLayerElementBase;
struct CLayerBackgroundElement;
struct CLayerInstanceElement;
struct CLayerOldTilemapElement;
struct CLayerSpriteElement;
struct CLayerTilemapElement;
struct CLayerParticleElement;
struct CLayerTileElement;
struct CLayerSequenceElement;
struct CLayerTextElement;
struct COldTileBlock;
struct COldTileBlockList;

class CLayerManager {
public:
    // Creates the pools (once) and sets the tile-data mask.
    static void Init();

    // The room the layer functions act on: the running room while the
    // target room is -1; else that room's kept copy when it is persistent,
    // else its template; the running room when the index names no room.
    static CRoom* GetTargetRoomObj();

    // Lookups; null for a null room or a key that names nothing.
    static CLayer* GetLayerFromID(CRoom* room, int32_t id);
    // The first layer of that name, ignoring ASCII case.
    static CLayer* GetLayerFromName(CRoom* room, const char* name);
    // The first layer (or dynamic layer) of exactly that depth; the walk
    // ends at the first layer of greater depth.
    static CLayer* GetLayerWithDepth(CRoom* room, int32_t depth, bool dynamicOnly);
    // Tries the room's last element found first; a hit in the map becomes it.
    static CLayerElementBase* GetElementFromID(CRoom* room, int32_t id, CLayer** layerOut = nullptr);

    // Links a layer into the room's list at its ordered place (UI layers
    // first, each group by increasing depth, later after equals) and into
    // the layer map.
    static void InsertLayerIntoActiveList(CRoom* room, CLayer* layer);
    // A new layer with a new run-time id and an owned copy of the name.
    static CLayer* AddLayer(CRoom* room, int32_t depth, const char* name, int32_t type);
    static CLayer* AddDynamicLayer(CRoom* room, int32_t depth);
    // Removes the layer with all its elements.
    static void RemoveLayer(CRoom* room, int32_t id);

    // Links an element into the layer (at its ordered place, or at the end
    // with append) and enters it in the room's maps. Its id must be set.
    static void AddElementToLayer(CRoom* room, CLayer* layer, CLayerElementBase* element, bool append);
    // Gives the element a new id and adds it; -1 when a pointer is null.
    static int32_t AddNewElement(CRoom* room, CLayer* layer, CLayerElementBase* element, bool buildRuntimeData);
    // Adds the element to a layer of that depth; with dynamicLayer, to a
    // dynamic layer of that depth, made when there is none. -1 when no
    // layer was found or made.
    static int32_t AddNewElementAtDepth(CRoom* room, int32_t depth, CLayerElementBase* element, bool buildRuntimeData,
                                        bool dynamicLayer);

    // Removes one element of a layer and returns it to its pool.
    static void RemoveElement(CRoom* room, CLayer* layer, CLayerElementBase* element, bool destroyInstance,
                              bool pendingSet);
    // By id or by element; with removeEmptyLayer a dynamic layer left empty goes too.
    static void RemoveElement(CRoom* room, int32_t id, bool removeEmptyLayer, bool destroyInstance, bool pendingSet);
    static void RemoveElement(CRoom* room, CLayerElementBase* element, bool removeEmptyLayer, bool destroyInstance,
                              bool pendingSet);

    // Deferred removal: marks the element and queues it; the queue is
    // emptied at the end of the frame stage.
    static void QueueElementRemoval(CLayerElementBase* element);
    static void ProcessPendingElementRemovals(CRoom* room);
    static int32_t PendingElementRemovalCount();

    // Whole rooms. BuildRoomLayers reads a template's layer list from the
    // game data (false, with the reason logged, when it leads outside the
    // file); CleanRoomLayers empties a room (UI layers are held for the next
    // room); DuplicateRoomLayers makes dest's layers copies of source's.
    static bool BuildRoomLayers(CRoom* room, const uint8_t* layerList);
    static void CleanRoomLayers(CRoom* room);
    static void DuplicateRoomLayers(CRoom* dest, CRoom* source);

    // Instances on layers. AddInstance places an instance that is on no
    // layer by its layer id, else on a dynamic layer of its (truncated)
    // depth; AddInstanceToLayer places it on the given layer and gives it
    // the layer's depth.
    static void AddInstance(CRoom* room, CInstance* instance);
    static void AddInstanceToLayer(CRoom* room, CLayer* layer, CInstance* instance, int32_t order);
    static void RemoveInstance(CRoom* room, CInstance* instance);
    static void RemoveInstanceFromLayer(CRoom* room, CLayer* layer, CInstance* instance);
    // The same for an instance id with no instance yet (a room that is not
    // running): its element goes, with a dynamic layer it leaves empty.
    static void RemoveStorageInstanceFromLayer(CRoom* room, CLayer* layer, int32_t instanceId);
    // Moves the element to the end of an ordinary layer's list when the
    // instance is deactivated, to the front otherwise.
    static void UpdateInstanceActivation(CRoom* room, CInstance* instance);
    // Re-places an instance whose depth changed (a dynamic layer holding
    // only it moves along when the change is below 20).
    static void ChangeInstanceDepth(CRoom* room, CInstance* instance);
    static void ChangeLayerDepth(CRoom* room, CLayer* layer, int32_t depth, bool merge);
    // The id of the layer holding the instance's element; -1 when none.
    static int32_t GetLayerIDForInstance(CRoom* room, int32_t instanceId);
    // Binds an element read from the game data or a copy to its live instance.
    static void BuildInstanceElementRuntimeData(CRoom* room, CLayer* layer, CLayerInstanceElement* element);
    // Links an element after another (null: at the front) / takes it out of its layer's list.
    static void LinkElementAfter(CLayer* layer, CLayerElementBase* after, CLayerElementBase* element);
    static void UnlinkElement(CLayer* layer, CLayerElementBase* element);
    // Takes a layer out of the room's list (the maps are the caller's).
    static void UnlinkLayer(CRoom* room, CLayer* layer);

    // Releases what an element's run-time data holds and marks it unbuilt.
    static void CleanElementRuntimeData(CRoom* room, CLayerElementBase* element);
    // Builds one element's run-time data (an instance element is bound to
    // its live instance); nothing for an element already built.
    static void BuildElementRuntimeData(CRoom* room, CLayer* layer, CLayerElementBase* element);
    static void BuildOldTilemapElementRuntimeData(CRoom* room, CLayer* layer, CLayerOldTilemapElement* element);
    // Room start, once the room's instances exist: builds every element,
    // places the instances no element binds (by layer id or on a dynamic
    // layer of their depth), removes instance elements left without an
    // instance (and dynamic layers they leave empty) and moves the
    // elements of deactivated instances to the end of their layers.
    static void BuildRoomLayerRuntimeData(CRoom* room);
    // Room end: releases the run-time data of the ordinary layers, and drops
    // the layer script instance.
    static void CleanRoomLayerRuntimeData(CRoom* room);
    // The instance layer scripts run in: null until a script that can run
    // is stored or first run.
    static CInstance* m_pScriptInstance;
    static CInstance* EnsureScriptInstance();
    // Room end: the room's UI layers leave it (list, maps) and are held;
    // room start: the held layers join the room, the last held first.
    static void TransitionUILayers(CRoom* room);
    static void RestoreUILayers(CRoom* room);
    // Appends a layer that belongs to no room to the held UI layers.
    static void HoldUILayer(CLayer* layer);
    // Removes every held UI layer with its elements.
    static void DiscardHeldUILayers();

    // Records in their default state, from their pools.
    static CLayer* GetNewLayer();
    static CLayerBackgroundElement* GetNewBackgroundElement();
    static CLayerInstanceElement* GetNewInstanceElement();
    static CLayerOldTilemapElement* GetNewOldTilemapElement();
    static CLayerSpriteElement* GetNewSpriteElement();
    static CLayerTilemapElement* GetNewTilemapElement();
    static CLayerParticleElement* GetNewParticleElement();
    static CLayerTileElement* GetNewTileElement();
    static CLayerSequenceElement* GetNewSequenceElement();
    static CLayerTextElement* GetNewTextElement();
    // ceil(count / 32) zeroed tile blocks; none for a count of 0 or less.
    static void GetTilesFromPool(int32_t count, COldTileBlockList& out);
    static void ReturnTilesToPool(COldTileBlockList& blocks);

    // The next run-time layer id: max(current, watermark) + 1.
    static int32_t NewLayerID();
    static void SetLayerIndexWatermark(int32_t id) { m_LayerIDWatermark = id; }

    static bool m_bInitialised;
    static int32_t m_CurrentElementID;
    static int32_t m_CurrentLayerID;
    static int32_t m_LayerIDWatermark;
    static uint32_t m_TiledataMask;
    static bool m_ForceDepth;
    static float m_ForcedDepth;
    static int32_t m_nTargetRoom;
    // UI layers held between rooms.
    static CLayer* m_pTransitionFirst;
    static CLayer* m_pTransitionLast;
    static int32_t m_TransitionCount;

    static LayerPool<CLayer> m_LayerPool;
    static LayerPool<CLayerBackgroundElement> m_BackgroundElementPool;
    static LayerPool<CLayerInstanceElement> m_InstanceElementPool;
    static LayerPool<CLayerOldTilemapElement> m_OldTilemapElementPool;
    static LayerPool<CLayerSpriteElement> m_SpriteElementPool;
    static LayerPool<CLayerTilemapElement> m_TilemapElementPool;
    static LayerPool<CLayerParticleElement> m_ParticleElementPool;
    static LayerPool<CLayerTileElement> m_TileElementPool;
    static LayerPool<CLayerSequenceElement> m_SequenceElementPool;
    static LayerPool<CLayerTextElement> m_TextElementPool;
    static LayerPool<COldTileBlock> m_TilePool;

private:
    // The instance half of element removal: unbinds the instance and, with
    // destroy, destroys it after the element has left the layer.
    static void RemoveInstanceElement(CLayer* layer, CLayerInstanceElement* element, bool destroy);
    // Moves a dynamic layer's elements into another and removes it.
    static void MergeLayerInto(CRoom* room, CLayer* from, CLayer* into);
    // Whole-layer removal: an element of no known kind is taken off the
    // layer and out of the maps (true) instead of being removed.
    static bool DropUnknownElement(CRoom* room, CLayer* layer, CLayerElementBase* element);
    static void RemoveTilemapElement(CLayer* layer, CLayerTilemapElement* element);
    static void RemoveTextElement(CLayer* layer, CLayerTextElement* element);
};

// Store a layer's begin or end script: a number, a method or a script
// reference; anything else raises "%s :: invalid script reference" naming
// layer_script_begin or layer_script_end and is not stored.
void SetLayerBeginScript(CLayer* layer, const RValue& value);
void SetLayerEndScript(CLayer* layer, const RValue& value);
// Stores a copy of value in one of the layer's script slots, releasing the
// old one; a struct stored there is kept alive by the layer's collector
// proxy, made when first needed. Layer_ReleaseScripts empties both slots and
// lets the proxy go.
void Layer_StoreScriptValue(CLayer* layer, RValue* slot, const RValue* value);
void Layer_ReleaseScripts(CLayer* layer);

// Releases what a layer owns (its name unless inside the game data, its
// effect info) and returns it to the pool; the caller has unlinked it.
void Layer_Destroy(CLayer* layer);

// Unpacks a tilemap element's run-length encoded cells (inside the game
// data) into an owned array. Packets that describe more cells than the map
// holds are cut and reported; reading stops at the end of the game data.
void DecodeTilemapCells(CLayerTilemapElement* element);
// The same unpacking into out (total cells, zeroed by the caller) from
// packed cells inside the game data; answers the cells left undescribed
// (negative when the packets describe more than total).
int64_t UnpackTilemapCells(const uint32_t* packed, int64_t total, uint32_t* out);
