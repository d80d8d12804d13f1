// The target room, the layer and element queries, layer depth, moving an
// element between layers, and the forced drawing depth.
#include "core/Error.h"
#include "core/RValue.h"
#include "gfx/GraphicsMatrices.h"
#include "object/Instance.h"
#include "object/InstanceDeferred.h"
#include "room/Layer.h"
#include "room/LayerElements.h"
#include "room/LayerInstanceLinks.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "room/bindings/LayerFunctionCommon.h"
#include "room/bindings/LayerFunctionFamilies.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"
#include "vm/StringResult.h"

namespace {


// These take no count check of their own, but an argument they read must
// have been passed.
bool HasArgument(const char* name, int argc)
{
    // Only the lower bound is tested, so extra arguments pass and are ignored.
    if (argc >= 1) return true;
    QXError("%s() - wrong number of arguments", name);
    return false;
}

// The setting is static and outlasts the call: it holds until another room is set or
// layer_reset_target_room runs.
void F_LayerSetTargetRoom(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!HasArgument("layer_set_target_room", argc)) return;
    // Stored without checking that such a room exists. The handlers below cope with that by
    // testing what LayerTargetRoom gives them for null.
    CLayerManager::m_nTargetRoom = QXGetInt32(args, 0);
}

// Answers with the stored number as it is, which is -1 after a reset.
void F_LayerGetTargetRoom(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetReal(&result, CLayerManager::m_nTargetRoom);
}

void F_LayerResetTargetRoom(RValue&, CInstance*, CInstance*, int, RValue*) { CLayerManager::m_nTargetRoom = -1; }

void F_LayerGetAll(RValue& result, CInstance*, CInstance*, int argc, RValue*)
{
    SetReal(&result, -1);
    if (!LayerArgCountText(argc, 0, "layer_get_all() - doesn't take any arguments")) return;
    CRoom* room = LayerTargetRoom();
    if (!room) return;
    // The list is walked twice, first to count for the array and then to fill it. Both loops must
    // skip the same layers: with five layers, two of them dynamic, the array is made for 3 and
    // gets 3 entries.
    int32_t count = 0;
    for (CLayer* l = room->m_layers.m_pFirst; l; l = l->m_next)
        if (!l->m_dynamic) ++count;
    // From here on the result is an array in place of the -1, which is left only for a wrong count
    // or a missing room.
    RefDynamicArrayOfRValue* array = NewResultArray(result, count);
    for (CLayer* l = room->m_layers.m_pFirst; l; l = l->m_next)
        if (!l->m_dynamic) AppendLayerRef(array, l->m_id);
}

// An instance destroyed this step (dead, or provisionally by a rollback
// session) is no longer listed; its element still is until the stage ends.
bool InstanceGone(const CLayerElementBase* e)
{
    // Elements of other kinds are never gone in this sense.
    if (e->m_type != kElementInstance) return false;
    const CInstance* instance = static_cast<const CLayerInstanceElement*>(e)->m_pInstance;
    // An element whose instance pointer is null doesn't count as gone, so it stays in the listing.
    return instance && (instance->m_InstanceFlags & (INSTANCE_DEAD | INSTANCE_PROVISIONALLY_DEAD));
}

void F_LayerGetAllElements(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1);
    if (!LayerArgCountText(argc, 1, "layer_get_all_elements() - takes one argument")) return;
    CRoom* room = LayerTargetRoom();
    if (!room) return;
    CLayer* layer = LayerArg(room, args, 0);
    if (!layer) {
        QXWarning("layer_get_all_elements() - can't find specified layer\n");
        return;
    }
    // This count still includes elements whose instance is gone, so it is an upper bound. With
    // five elements, one of them such an instance, the array is made for 5 and four ids are
    // appended.
    const int32_t count = layer->m_elements.m_count;
    RefDynamicArrayOfRValue* array = NewResultArray(result, count);
    int32_t written = 0;
    // Skipped elements don't raise `written`, so the walk still reaches the elements behind them;
    // the second condition keeps the ids within the count the array was made for.
    for (CLayerElementBase* e = layer->m_elements.m_pFirst; e && written < count; e = e->m_next) {
        // Listing a layer has a side effect: the cells of each tilemap met on the way are decoded
        // before its id is handed out.
        if (e->m_type == kElementTilemap) DecodeTilemapCells(static_cast<CLayerTilemapElement*>(e));
        if (InstanceGone(e)) continue;
        AppendNumber(array, e->m_id);
        ++written;
    }
}

void F_LayerGetName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1);
    if (!LayerArgCountText(argc, 1, "layer_get_name() - takes a layer name or ID")) return;
    CRoom* room = LayerTargetRoom();
    if (!room) return;
    CLayer* layer = LayerArg(room, args, 0);
    if (!layer) {
        QXWarning("layer_get_name() - can't find specified layer\n");
        return;
    }
    // A layer may have no name at all, so a null pointer is replaced before the string is made.
    QXCreateString(&result, layer->m_name ? layer->m_name : "");
}

// Changes the depth of a room layer and takes its instances along. The result is -1 on success as
// well.
void F_LayerDepth(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1);
    if (!LayerArgCountText(argc, 2, "layer_depth() - wrong number of parameters")) return;
    CRoom* room = LayerTargetRoom();
    if (!room) return;
    CLayer* layer = LayerArg(room, args, 0);
    if (!layer) {
        QXWarning("layer_depth() - can't find specified layer\n");
        return;
    }
    const int32_t depth = QXGetInt32(args, 1);
    // The depth of any other type of layer can't be set; the call raises an error and changes
    // nothing.
    if (layer->m_type != kLayerTypeRoom) {
        QXErrorC("Can't set depth on a UI layer");
        return;
    }
    // Leaving here for an unchanged depth spares moving the layer and queueing all its instances.
    if (depth == layer->m_depth) return;
    CLayerManager::ChangeLayerDepth(room, layer, depth, false);
    // The instances follow their layer's depth once the stage is over.
    for (CLayerElementBase* e = layer->m_elements.m_pFirst; e; e = e->m_next) {
        // Instances are singled out because they carry a depth of their own, which has to be
        // brought in line with the layer's.
        if (e->m_type != kElementInstance) continue;
        CInstance* instance = static_cast<CLayerInstanceElement*>(e)->m_pInstance;
        if (!instance) continue;
        // The instance's depth value changes at once, while the queue leaves the rest for later.
        // AppendOnce keeps the instance from being queued twice when its layer changes depth again
        // before the queue is worked off.
        instance->m_depth = float(depth);
        g_InstanceChangeDepth.AppendOnce(instance);
    }
}

// The element of args[0] of any kind, with the function's warnings for a
// missing room or element.
CLayerElementBase* AnyElement(const char* name, CRoom* room, RValue* args)
{
    // Tested here, so that callers can pass on the room from LayerTargetRoom unchecked and a
    // missing room gets its own warning.
    if (!room) {
        QXWarning("%s() - room is invalid\n", name);
        return nullptr;
    }
    CLayerElementBase* element = ElementArg(room, args, 0, 0);
    if (!element) QXWarning("%s() - can't find specified element\n", name);
    return element;
}

void F_LayerGetElementLayer(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1);
    if (!LayerArgCountText(argc, 1, "layer_get_element_layer() - takes a single parameter")) return;
    CLayerElementBase* element = AnyElement("layer_get_element_layer", LayerTargetRoom(), args);
    if (!element) return;
    // An element can exist without being on a layer; the answer is then -1, with a warning.
    if (!element->m_layer) {
        QXWarning("layer_get_element_layer() - element is not on a valid layer\n");
        return;
    }
    SetReal(&result, element->m_layer->m_id);
}

void F_LayerGetElementType(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1);
    if (!LayerArgCountText(argc, 1, "layer_get_element_type() - takes a single parameter")) return;
    // The answer is the raw element kind, the same number that is compared with kElementInstance
    // and kElementTilemap above.
    if (CLayerElementBase* element = AnyElement("layer_get_element_type", LayerTargetRoom(), args))
        SetReal(&result, element->m_type);
}

// Takes an element off its layer and puts it on another, in this order: unlink, update the
// instance, link, then tell the rest of the room code. The result is -1 on success too.
void F_LayerElementMove(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1);
    if (!LayerArgCountText(argc, 2, "layer_element_move() - takes two parameters")) return;
    CRoom* room = LayerTargetRoom();
    CLayerElementBase* element = AnyElement("layer_element_move", room, args);
    if (!element) return;
    // `room` needs no test here, because AnyElement returns null for a missing room and the call
    // has ended by then.
    CLayer* target = LayerArg(room, args, 1);
    if (!target) {
        QXWarning("layer_element_move() - can't find target layer\n");
        return;
    }
    // Moving to the same layer ends before the unlinking, so the element keeps its place in the
    // list.
    if (element->m_layer == target) return;
    // The list link is part of the element, so it must leave the old layer's list before it can
    // join another. An element without a layer skips this and is just added.
    if (element->m_layer) CLayerManager::UnlinkElement(element->m_layer, element);
    CInstance* instance = element->m_type == kElementInstance ? static_cast<CLayerInstanceElement*>(element)->m_pInstance
                                                              : nullptr;
    // Kept from before the change, because LayerInstance_DomainMoved needs the old flags to
    // compare with the new ones.
    const uint32_t flagsBefore = instance ? instance->m_InstanceFlags : 0;
    if (instance) {
        instance->m_LayerID = target->m_id;
        // The domain bits of the old layer are cleared and set afresh from the target's type. A
        // room layer gives neither bit, a UI layer gives INSTANCE_DOMAIN_1, and the
        // kLayerTypeUIGui type gives INSTANCE_DOMAIN_2 as well.
        uint32_t flags = instance->m_InstanceFlags & ~INSTANCE_UI_DOMAINS;
        if (target->m_type != kLayerTypeRoom) flags |= INSTANCE_DOMAIN_1;
        if (target->m_type == kLayerTypeUIGui) flags |= INSTANCE_DOMAIN_2;
        instance->m_InstanceFlags = flags | INSTANCE_ON_LAYER;
    }
    CLayerManager::AddElementToLayer(room, target, element, false);
    if (instance) {
        // Both calls come after the linking, so that they find the instance on its new layer with
        // its new flags.
        CLayerManager::UpdateInstanceActivation(room, instance);
        LayerInstance_DomainMoved(instance, flagsBefore);
    }
}

void F_LayerForceDrawDepth(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Both arguments are needed even to switch the forcing off, and the depth is stored in that
    // case too.
    if (!LayerArgCountText(argc, 2, "layer_force_draw_depth() - takes two parameters")) return;
    CLayerManager::m_ForceDepth = QXGetBool(args, 0);
    // The depth is read as an integer, so a fraction is lost before the value is clamped.
    CLayerManager::m_ForcedDepth = ClampDepth(float(QXGetInt32(args, 1)));
}

void F_LayerIsDrawDepthForced(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetReal(&result, CLayerManager::m_ForceDepth ? 1 : 0);
}

void F_LayerGetForcedDepth(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Answers with the stored depth whether or not forcing is on; layer_is_draw_depth_forced tells
    // which.
    SetReal(&result, CLayerManager::m_ForcedDepth);
}

void F_LayerGetType(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1);
    if (!HasArgument("layer_get_type", argc)) return;
    // A missing layer is quiet here: the result stays -1 and no warning is given.
    if (CLayer* layer = LayerArg(LayerTargetRoom(), args, 0)) SetReal(&result, layer->m_type);
}

} // namespace

// The number after each handler is the argument count a script must pass. It is 0 for the
// functions that only read or reset shared state, and 2 where a target or a value comes along with
// the layer or element.
void AddLayerQueryFunctions()
{
    Function_Add("layer_set_target_room", F_LayerSetTargetRoom, 1, true);
    Function_Add("layer_get_target_room", F_LayerGetTargetRoom, 0, true);
    Function_Add("layer_reset_target_room", F_LayerResetTargetRoom, 0, true);
    Function_Add("layer_get_all", F_LayerGetAll, 0, true);
    Function_Add("layer_get_all_elements", F_LayerGetAllElements, 1, true);
    Function_Add("layer_get_name", F_LayerGetName, 1, true);
    Function_Add("layer_depth", F_LayerDepth, 2, true);
    Function_Add("layer_get_element_layer", F_LayerGetElementLayer, 1, true);
    Function_Add("layer_get_element_type", F_LayerGetElementType, 1, true);
    Function_Add("layer_element_move", F_LayerElementMove, 2, true);
    Function_Add("layer_force_draw_depth", F_LayerForceDrawDepth, 2, true);
    Function_Add("layer_is_draw_depth_forced", F_LayerIsDrawDepthForced, 0, true);
    Function_Add("layer_get_forced_depth", F_LayerGetForcedDepth, 0, true);
    Function_Add("layer_get_type", F_LayerGetType, 1, true);
}
