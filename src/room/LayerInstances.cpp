// Instances on layers: every instance of a room stands on one layer through
// an instance element.
#include <cmath>

#include "core/Error.h"
#include "object/Instance.h"
#include "object/InstanceIdTable.h"
#include "room/Layer.h"
#include "room/LayerElements.h"
#include "room/LayerManager.h"
#include "room/LayerMaps.h"
#include "room/Room.h"

namespace {

constexpr int32_t kUiLayerFlags = INSTANCE_DOMAIN_1 | INSTANCE_DOMAIN_2;
constexpr int32_t kLayerTypeGui = 4;
// A dynamic layer holding only the instance moves with it below this change.
constexpr float kMoveWholeLayerBelow = 20.0f;

void Bind(CLayerInstanceElement* element, CLayer* layer, CInstance* instance)
{
    element->m_pInstance = instance;
    instance->m_LayerID = layer->m_id;
    instance->m_InstanceFlags &= ~uint32_t(kUiLayerFlags);
    instance->m_InstanceFlags |= INSTANCE_ON_LAYER;
    if (layer->m_type != kLayerTypeRoom) instance->m_InstanceFlags |= INSTANCE_DOMAIN_1;
    if (layer->m_type == kLayerTypeGui) instance->m_InstanceFlags |= INSTANCE_DOMAIN_2;
    element->m_runtimeDataInitialised = true;
}

void Unbind(CInstance* instance)
{
    instance->m_LayerID = -1;
    instance->m_InstanceFlags &= ~uint32_t(INSTANCE_ON_LAYER | kUiLayerFlags);
}

// An instance element's instance takes its layer's id and depth.
void FollowLayer(CLayerElementBase* element, const CLayer* layer)
{
    if (element->m_type != kElementInstance) return;
    if (CInstance* instance = static_cast<CLayerInstanceElement*>(element)->m_pInstance) {
        instance->m_LayerID = layer->m_id;
        instance->m_depth = float(layer->m_depth);
    }
}

bool OnLayer(const CInstance* instance) { return (instance->m_InstanceFlags & INSTANCE_ON_LAYER) != 0; }

CLayerInstanceElement* ElementOf(CRoom* room, int32_t id)
{
    CLayerInstanceElement** found = room->m_instanceElementMap->Find(id);
    return found ? *found : nullptr;
}

} // namespace

void CLayerManager::AddInstance(CRoom* room, CInstance* instance)
{
    if (!room || !instance || OnLayer(instance)) return;
    if (instance->m_LayerID != -1) {
        if (CLayer* layer = GetLayerFromID(room, instance->m_LayerID)) {
            AddInstanceToLayer(room, layer, instance, 0);
            return;
        }
    }
    const int32_t depth = int32_t(std::trunc(instance->m_depth));
    CLayer* layer = GetLayerWithDepth(room, depth, true);
    AddInstanceToLayer(room, layer ? layer : AddDynamicLayer(room, depth), instance, 0);
}

void CLayerManager::AddInstanceToLayer(CRoom* room, CLayer* layer, CInstance* instance, int32_t order)
{
    if (!room || !layer || !instance || OnLayer(instance)) return;
    CLayerInstanceElement* element = ElementOf(room, instance->m_ID);
    const bool reused = element != nullptr;
    if (element && element->m_pInstance) {
        QXWarning("Attempting to add instance %d multiple times to a layer\n", instance->m_ID);
        return;
    }
    if (!element) {
        element = GetNewInstanceElement();
        element->m_id = m_CurrentElementID++;
        element->m_instanceID = instance->m_ID;
        element->m_order = order;
    }
    CLayer* target = reused && element->m_layer ? element->m_layer : layer;
    Bind(element, target, instance);
    instance->m_depth = float(target->m_depth);
    if (!reused)
        AddElementToLayer(room, target, element, (instance->m_InstanceFlags & INSTANCE_ON_DEACTIVE_LIST) != 0);
    else if (instance->m_InstanceFlags & INSTANCE_DEACTIVATED)
        UpdateInstanceActivation(room, instance);
}

void CLayerManager::RemoveInstance(CRoom* room, CInstance* instance)
{
    if (!instance || !OnLayer(instance)) return;
    CLayer* layer = room ? GetLayerFromID(room, instance->m_LayerID) : nullptr;
    if (layer)
        RemoveInstanceFromLayer(room, layer, instance);
    else
        Unbind(instance);
}

void CLayerManager::RemoveInstanceFromLayer(CRoom* room, CLayer* layer, CInstance* instance)
{
    if (!room || !layer || !instance || !OnLayer(instance)) return;
    CLayerInstanceElement* element = ElementOf(room, instance->m_ID);
    if (!element || !element->m_layer) return;
    if (element->m_layer != layer) {
        QXWarning("Layer system integrity compromised, instance %d not on layer %d\n", instance->m_ID, layer->m_id);
        return;
    }
    Unbind(instance);
    RemoveElement(room, layer, element, false, false);
    if (layer->m_dynamic && layer->m_elements.m_count == 0) RemoveLayer(room, layer->m_id);
}

void CLayerManager::UpdateInstanceActivation(CRoom* room, CInstance* instance)
{
    if (!room || !instance || !OnLayer(instance)) return;
    CLayer* layer = GetLayerFromID(room, instance->m_LayerID);
    CLayerInstanceElement* element = ElementOf(room, instance->m_ID);
    if (!layer || !element || !element->m_layer || layer->m_type != kLayerTypeRoom) return;
    UnlinkElement(layer, element);
    LinkElementAfter(layer, (instance->m_InstanceFlags & INSTANCE_DEACTIVATED) ? layer->m_elements.m_pLast : nullptr,
                     element);
}

void CLayerManager::ChangeLayerDepth(CRoom* room, CLayer* layer, int32_t depth, bool merge)
{
    if (!room || !layer || layer->m_depth == depth) return;
    // Another dynamic layer already at that depth takes the elements.
    CLayer* other = merge && layer->m_dynamic ? GetLayerWithDepth(room, depth, true) : nullptr;
    if (other) {
        while (CLayerElementBase* element = layer->m_elements.m_pFirst) {
            UnlinkElement(layer, element);
            element->m_layer = other;
            LinkElementAfter(other, other->m_elements.m_pLast, element);
            FollowLayer(element, other);
        }
        RemoveLayer(room, layer->m_id);
        return;
    }
    UnlinkLayer(room, layer);
    layer->m_depth = depth;
    InsertLayerIntoActiveList(room, layer);
    for (CLayerElementBase* element = layer->m_elements.m_pFirst; element; element = element->m_next)
        FollowLayer(element, layer);
}

void CLayerManager::ChangeInstanceDepth(CRoom* room, CInstance* instance)
{
    if (!room || !instance || !OnLayer(instance)) return;
    CLayer* layer = GetLayerFromID(room, instance->m_LayerID);
    if (!layer) return;
    const int32_t depth = int32_t(std::trunc(instance->m_depth));
    if (depth == layer->m_depth) return;
    if (layer->m_dynamic && layer->m_elements.m_count == 1 &&
        std::fabs(instance->m_depth - float(layer->m_depth)) < kMoveWholeLayerBelow) {
        if (layer->m_elements.m_pFirst == ElementOf(room, instance->m_ID)) ChangeLayerDepth(room, layer, depth, true);
        return;
    }
    const float wanted = instance->m_depth;
    RemoveInstanceFromLayer(room, layer, instance);
    instance->m_LayerID = -1;
    instance->m_depth = wanted;
    AddInstance(room, instance);
}

int32_t CLayerManager::GetLayerIDForInstance(CRoom* room, int32_t instanceId)
{
    if (!room) return -1;
    CLayerInstanceElement* element = ElementOf(room, instanceId);
    return element && element->m_layer ? element->m_layer->m_id : -1;
}

void CLayerManager::BuildInstanceElementRuntimeData(CRoom* room, CLayer* layer, CLayerInstanceElement* element)
{
    if (!room || !layer || !element || element->m_instanceID < 0) return;
    CInstance* instance = CInstance::ms_ID2Instance.Find(element->m_instanceID);
    if (!instance) return;
    if (OnLayer(instance) && instance->m_LayerID != -1) {
        for (CLayer* old = room->m_layers.m_pFirst; old; old = old->m_next) {
            if (old->m_id != instance->m_LayerID) continue;
            for (CLayerElementBase* e = old->m_elements.m_pFirst; e; e = e->m_next) {
                if (e == element || e->m_type != kElementInstance) continue;
                if (static_cast<CLayerInstanceElement*>(e)->m_pInstance != instance) continue;
                RemoveElement(room, old, e, false, false);
                break;
            }
            break;
        }
    }
    Bind(element, layer, instance);
}
