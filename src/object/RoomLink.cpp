#include "object/RoomLink.h"

#include "core/RunGlobals.h"
#include "object/Instance.h"
#include "room/Layer.h"
#include "room/LayerManager.h"
#include "room/Room.h"

bool RoomLink_HasRoom() { return g_RunningRoom != nullptr; }

bool RoomLink_IsPersistent() { return g_RunningRoom && g_RunningRoom->m_persistent; }

CInstance* RoomLink_FirstActive() { return g_RunningRoom ? g_RunningRoom->m_active.m_pFirst : nullptr; }

CInstance* RoomLink_FirstDeactive() { return g_RunningRoom ? g_RunningRoom->m_deactive.m_pFirst : nullptr; }

int32_t RoomLink_LayerType(int32_t layerId, bool* dynamic)
{
    const CLayer* layer = g_RunningRoom ? CLayerManager::GetLayerFromID(g_RunningRoom, layerId) : nullptr;
    if (dynamic) *dynamic = layer && layer->m_dynamic;
    return layer ? layer->m_type : -1;
}

void RoomLink_MoveToLayer(CInstance* instance, int32_t layerId)
{
    CLayerManager::RemoveInstance(g_RunningRoom, instance);
    instance->m_LayerID = layerId;
    if (CLayer* layer = g_RunningRoom ? CLayerManager::GetLayerFromID(g_RunningRoom, layerId) : nullptr)
        CLayerManager::AddInstanceToLayer(g_RunningRoom, layer, instance, 0);
}
