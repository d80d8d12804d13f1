// The per-room maps from ids to layers and elements. Integer keys use the
// low 31 bits of key * 0x9E3779B1 + 1; the maps also double on long probes.
#pragma once

#include "core/HashMap.h"

struct CLayer;
struct CLayerElementBase;
struct CLayerInstanceElement;

using RoomIdPolicy = CHashMapGrowOnLongProbe<CHashMapPolicy<int>>;

constexpr int kRoomMapSlots = 8;

struct LayerIdMap : CHashMap<int, CLayer*, 3, RoomIdPolicy> {
    LayerIdMap() : CHashMap(kRoomMapSlots) {}
};
struct ElementIdMap : CHashMap<int, CLayerElementBase*, 3, RoomIdPolicy> {
    ElementIdMap() : CHashMap(kRoomMapSlots) {}
};
// Instance id to the instance element that places it.
struct InstanceElementMap : CHashMap<int, CLayerInstanceElement*, 3, RoomIdPolicy> {
    InstanceElementMap() : CHashMap(kRoomMapSlots) {}
};

// Empties a map and gives it fresh storage of `slots` slots.
template <typename Map>
void RoomMap_Renew(Map* map, int slots)
{
    map->Reset();
    map->Shrink(slots);
}
