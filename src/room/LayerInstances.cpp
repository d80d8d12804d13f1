// Instances on layers: every instance of a room stands on one layer through
// an instance element.
#include <cmath>

#include "core/Error.h"
#include "core/IntrusiveList.h"
#include "object/Instance.h"
#include "object/InstanceIdTable.h"
#include "room/Layer.h"
#include "room/LayerElements.h"
#include "room/LayerInstanceLinks.h"
#include "room/LayerManager.h"
#include "room/LayerMaps.h"
#include "room/Room.h"

namespace {

// A dynamic layer holding only the instance moves with it below this change.
constexpr float kMoveWholeLayerBelow = 20.0f;
// An element of this instance id never destroys through removal: no
// operation gives it out, so it stands for no instance of the room.
constexpr int32_t kNoDestroyInstanceId = -14;

void Bind(CLayerInstanceElement* element, CLayer* layer, CInstance* instance)
{
    LayerInstance_Bind(element, layer, instance);
}

void Unbind(CInstance* instance) { LayerInstance_Unbind(instance); }

// An element with no bound instance counts as active, so a null pointer answers true here and
// false in DeactivatedInstanceElement. No element passes both tests, and elements of other kinds
// pass neither.
bool ActiveInstanceElement(const CLayerElementBase* e)
{
    if (e->m_type != kElementInstance) return false;
    const CInstance* instance = static_cast<const CLayerInstanceElement*>(e)->m_pInstance;
    return !instance || !LayerInstance_InDeactivatedList(instance);
}

bool DeactivatedInstanceElement(const CLayerElementBase* e)
{
    if (e->m_type != kElementInstance) return false;
    const CInstance* instance = static_cast<const CLayerInstanceElement*>(e)->m_pInstance;
    return instance && LayerInstance_InDeactivatedList(instance);
}

bool OnLayer(const CInstance* instance) { return (instance->m_InstanceFlags & INSTANCE_ON_LAYER) != 0; }

CLayerInstanceElement* ElementOf(CRoom* room, int32_t id)
{
    CLayerInstanceElement** found = room->m_instanceElementMap->Find(id);
    return found ? *found : nullptr;
}

} // namespace

// Places an instance that is on no layer yet. A stored layer id decides while that layer exists;
// otherwise the depth picks a dynamic layer, which is made when there is none.
void CLayerManager::AddInstance(CRoom* room, CInstance* instance)
{
    if (!room || !instance || OnLayer(instance)) return;
    if (instance->m_LayerID != -1) {
        if (CLayer* layer = GetLayerFromID(room, instance->m_LayerID)) {
            AddInstanceToLayer(room, layer, instance, 0);
            return;
        }
    }
    // Truncation goes towards zero: 100.7 gives depth 100 and -0.5 gives 0.
    const int32_t depth = int32_t(std::trunc(instance->m_depth));
    CLayer* layer = GetLayerWithDepth(room, depth, true);
    AddInstanceToLayer(room, layer ? layer : AddDynamicLayer(room, depth), instance, 0);
}

// Links an instance to the element already mapped to its id, if that element is still unbound, or
// to a new one. A mapped element that is already bound means a second add, which is refused with a
// warning.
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
    // An element that already stands on a layer stays there, so its own layer wins over the one
    // passed in.
    CLayer* target = reused && element->m_layer ? element->m_layer : layer;
    Bind(element, target, instance);
    // The instance takes its layer's depth, so one that came with 100.7 leaves here with 100.
    instance->m_depth = float(target->m_depth);
    // A new element still has to be linked and mapped, at the end of the list when its instance is
    // deactivated. A reused one is linked already and at most changes its place.
    if (!reused)
        AddElementToLayer(room, target, element, (instance->m_InstanceFlags & INSTANCE_ON_DEACTIVE_LIST) != 0);
    else if (instance->m_InstanceFlags & INSTANCE_DEACTIVATED)
        UpdateInstanceActivation(room, instance);
}

// When the layer can't be found, the instance just loses its layer id and flags, and no element is
// removed.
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
    // Unbinding first sets the instance's layer id to -1, so CleanElementRuntimeData no longer
    // finds it on this layer and only clears the element's pointer.
    Unbind(instance);
    RemoveElement(room, layer, element, false, false);
    // A dynamic layer goes with its last element, so a caller must not use the layer pointer after
    // this call.
    if (layer->m_dynamic && layer->m_elements.m_count == 0) RemoveLayer(room, layer->m_id);
}

// The same removal for an element whose instance was not created, found by instance id alone. The
// destroy flag is false, so the destroy hook isn't called.
void CLayerManager::RemoveStorageInstanceFromLayer(CRoom* room, CLayer* layer, int32_t instanceId)
{
    if (!room || !layer || instanceId == -1) return;
    CLayerInstanceElement* element = ElementOf(room, instanceId);
    if (!element || !element->m_layer) return;
    if (element->m_layer != layer) {
        QXWarning("Layer system integrity compromised, instance %d not on layer %d\n", instanceId, layer->m_id);
        return;
    }
    element->m_pInstance = nullptr;   // no instance of it exists: nothing to unbind
    RemoveElement(room, layer, element, false, false);
    if (layer->m_dynamic && layer->m_elements.m_count == 0) RemoveLayer(room, layer->m_id);
}

// Moves the element to the end of its layer's list when the instance is deactivated and to the
// front when it is active, which keeps the order that MergeLayerInto works with. UI layers are
// left alone because their elements are sorted by m_order.
void CLayerManager::UpdateInstanceActivation(CRoom* room, CInstance* instance)
{
    if (!room || !instance || !OnLayer(instance)) return;
    CLayer* layer = GetLayerFromID(room, instance->m_LayerID);
    CLayerInstanceElement* element = ElementOf(room, instance->m_ID);
    if (!layer || !element || !element->m_layer || layer->m_type != kLayerTypeRoom) return;
    // Unlinking comes first because m_pLast is read afterwards: if this element were the last one,
    // it would otherwise be linked after itself.
    UnlinkElement(layer, element);
    LinkElementAfter(layer, (instance->m_InstanceFlags & INSTANCE_DEACTIVATED) ? layer->m_elements.m_pLast : nullptr,
                     element);
}

namespace {

// Links a layer into the room's list after `after` (null: at the front).
void LinkLayerAfter(CRoom* room, CLayer* after, CLayer* layer)
{
    IntrusiveLinkAfter(room->m_layers, after, layer);
}

} // namespace

// Empties one layer into another and destroys the emptied one. With A for active instances, S and
// T for other elements and D for deactivated instances, merging A1 S D1 into A2 T D2 gives A1 A2 S
// T D1 D2.
void CLayerManager::MergeLayerInto(CRoom* room, CLayer* from, CLayer* into)
{
    // The moving layer's elements come in three runs: its active instance
    // elements, its other elements, then the elements from its first
    // deactivated instance on. Each run joins the same part of the target,
    // so the target keeps that order too.
    int run = 1;
    CLayerElementBase* after = nullptr;      // where the next element of this run goes
    CLayerElementBase* before = nullptr;     // run 3: goes before this (null: at the end)
    while (CLayerElementBase* element = from->m_elements.m_pFirst) {
        UnlinkElement(from, element);
        // Both back references have to follow the move. The instance's domain flags can stay,
        // since ChangeLayerDepth merges only layers of the same type.
        element->m_layer = into;
        if (element->m_type == kElementInstance) {
            if (CInstance* instance = static_cast<CLayerInstanceElement*>(element)->m_pInstance)
                instance->m_LayerID = into->m_id;
        }
        // When a deactivated instance directly follows the active ones, this test starts run 2 and
        // the next one starts run 3 in the same turn.
        if (run == 1 && !ActiveInstanceElement(element)) {
            run = 2;
            after = nullptr;
            for (CLayerElementBase* e = into->m_elements.m_pFirst; e && ActiveInstanceElement(e); e = e->m_next)
                after = e;
        }
        if (run == 2 && DeactivatedInstanceElement(element)) {
            run = 3;
            before = nullptr;
            for (CLayerElementBase* e = into->m_elements.m_pFirst; e; e = e->m_next) {
                if (DeactivatedInstanceElement(e)) {
                    before = e;
                    break;
                }
            }
        }
        if (run == 3) {
            // The predecessor is read again for each element, so those of run 3 line up in their
            // own order ahead of the target's first deactivated instance.
            LinkElementAfter(into, before ? before->m_prev : into->m_elements.m_pLast, element);
        } else {
            LinkElementAfter(into, after, element);
            after = element;
        }
    }
    UnlinkLayer(room, from);
    room->m_layerMap->Remove(from->m_id);
    Layer_Destroy(from);
}

// Gives a layer a new depth and moves it to the matching place in the room's list. With merge set,
// a dynamic layer that meets another dynamic one at the new depth is merged into it and destroyed,
// so the caller's pointer may be dead on return.
void CLayerManager::ChangeLayerDepth(CRoom* room, CLayer* layer, int32_t depth, bool merge)
{
    if (!room || !layer || layer->m_depth == depth) return;
    const bool up = depth < layer->m_depth;
    layer->m_depth = depth;
    const bool canMerge = merge && layer->m_dynamic;
    // Walk over the layers of the same type this one passes; it stands
    // before those already at the new depth when it moves towards the
    // front, after them when it moves towards the end.
    CLayer* stop = up ? layer->m_prev : layer->m_next;
    // With layers at 100, 200 and 300, moving the last to 200 passes the 200 and stops at 100, so
    // it lands between them. Moving the first to 200 passes the 200 and stops at 300.
    while (stop && stop->m_type == layer->m_type && (up ? stop->m_depth >= depth : stop->m_depth <= depth)) {
        if (canMerge && stop->m_depth == depth && stop->m_dynamic) {
            MergeLayerInto(room, layer, stop);
            return;
        }
        stop = up ? stop->m_prev : stop->m_next;
    }
    // No layer was passed, so the new depth number is the whole change.
    if (stop == (up ? layer->m_prev : layer->m_next)) return;   // already in place
    UnlinkLayer(room, layer);
    // The walk ended at the first layer not passed. Moving up, the layer goes right after it, or
    // to the front for null; moving down, right before it, or to the end for null.
    LinkLayerAfter(room, up ? stop : (stop ? stop->m_prev : room->m_layers.m_pLast), layer);
}

void CLayerManager::ChangeInstanceDepth(CRoom* room, CInstance* instance)
{
    if (!room || !instance || !OnLayer(instance)) return;
    CLayer* layer = GetLayerFromID(room, instance->m_LayerID);
    if (!layer) return;
    const int32_t depth = int32_t(std::trunc(instance->m_depth));
    if (depth == layer->m_depth) return;
    // An instance alone on a dynamic layer takes the layer along for small changes: from 100 to
    // 115 the layer itself moves, while 130 differs by 30 and sends the instance to another layer.
    if (layer->m_dynamic && layer->m_elements.m_count == 1 &&
        std::fabs(instance->m_depth - float(layer->m_depth)) < kMoveWholeLayerBelow) {
        if (layer->m_elements.m_pFirst == ElementOf(room, instance->m_ID)) ChangeLayerDepth(room, layer, depth, true);
        return;
    }
    const float wanted = instance->m_depth;
    RemoveInstanceFromLayer(room, layer, instance);
    // With layer id -1, AddInstance goes by the depth instead of returning to the old layer.
    instance->m_LayerID = -1;
    instance->m_depth = wanted;
    AddInstance(room, instance);
}

void CLayerManager::RemoveInstanceElement(CLayer* layer, CLayerInstanceElement* element, bool destroy)
{
    if (element->m_pInstance) Unbind(element->m_pInstance);
    // Copied now, because the record belongs to the pool once it is returned.
    const int32_t id = element->m_instanceID;
    // Off the layer first: the destroy event may change the layers.
    if (layer) UnlinkElement(layer, element);
    delete[] element->m_clipRect;
    element->m_clipRect = nullptr;
    m_InstanceElementPool.Return(element);
    // The hook runs last, when the element is off its layer and back in the pool, so code run by
    // the destroy event doesn't meet a half-removed element.
    if (destroy && id != kNoDestroyInstanceId) LayerInstance_Destroy(id);
}

// Answers from the element map and not from the instance's own layer id, so it also works for an
// id whose instance doesn't exist.
int32_t CLayerManager::GetLayerIDForInstance(CRoom* room, int32_t instanceId)
{
    if (!room) return -1;
    CLayerInstanceElement* element = ElementOf(room, instanceId);
    return element && element->m_layer ? element->m_layer->m_id : -1;
}

// Binds an element to the live instance with its id, if there is one. An instance that already
// stands on a layer of this room first loses its other element there, so that two elements don't
// hold it at once.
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
                // Only the element goes; the instance isn't destroyed, and Bind below sets its
                // layer id and flags anew. The walk has to end here because e is back in its pool
                // and its links can't be read.
                RemoveElement(room, old, e, false, false);
                break;
            }
            break;
        }
    }
    Bind(element, layer, instance);
}
