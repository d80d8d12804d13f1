// The general layer functions: layer ids and depth, creating and destroying
// layers, instances on layers and visibility. The offset, speed, script,
// shader and flex-panel functions are in LayerPropertyFunctions.cpp.
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/Error.h"
#include "core/InstanceIds.h"
#include "core/RValue.h"
#include "core/RunGlobals.h"
#include "object/Instance.h"
#include "object/InstanceIdTable.h"
#include "object/Object.h"
#include "room/AppSurface.h"
#include "room/Layer.h"
#include "room/LayerElements.h"
#include "room/LayerManager.h"
#include "room/LayerMaps.h"
#include "room/Room.h"
#include "room/bindings/LayerFunctionCommon.h"
#include "room/bindings/LayerFunctionFamilies.h"
#include "room/bindings/LayerGeneralHandlers.h"
#include "ui/UILayers.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"
#include "vm/StringResult.h"

namespace {


// Finds a layer by name only and answers a reference, with -1 for a name the room lacks. The room
// is tested before the argument count, so without a room even a wrong count raises no error.
void F_LayerGetId(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetLayerRef(result, -1);
    CRoom* room = LayerTargetRoom();
    if (!room) return;
    if (!LayerArgCountText(argc, 1, "layer_get_id() - takes a single argument")) return;
    if (CLayer* layer = CLayerManager::GetLayerFromName(room, QXGetString(args, 0))) SetLayerRef(result, layer->m_id);
}

void F_LayerGetIdAtDepth(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!LayerArgCountText(argc, 1, "layer_get_id_at_depth() - takes a single argument")) return;
    const int32_t depth = QXGetInt32(args, 0);
    CRoom* room = LayerTargetRoom();
    int32_t count = 0;
    // The first pass only counts, because the result array cannot grow while it is filled. The
    // second pass must keep exactly the same condition, or matches would be dropped at the
    // capacity or slots left unfilled.
    if (room)
        for (CLayer* l = room->m_layers.m_pFirst; l; l = l->m_next)
            if (l->m_depth == depth && !l->m_dynamic) ++count;
    RefDynamicArrayOfRValue* array = NewResultArray(result, count > 0 ? count : 1);
    // No match, or no room at all, gives an array holding the single reference -1 instead of an
    // empty one. Returning here also keeps the second walk from reading a null room.
    if (count == 0) {
        AppendLayerRef(array, -1);
        return;
    }
    for (CLayer* l = room->m_layers.m_pFirst; l; l = l->m_next)
        if (l->m_depth == depth && !l->m_dynamic) AppendLayerRef(array, l->m_id);
}

void F_LayerGetDepth(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A missing layer and a layer whose depth really is -1 give the same number; only the warning
    // tells them apart.
    SetReal(&result, -1);
    if (!LayerArgCount("layer_get_depth", argc, 1)) return;
    CRoom* room = LayerTargetRoom();
    if (!room) return;
    CLayer* layer = LayerArg(room, args, 0);
    if (!layer) {
        QXWarning("layer_get_depth() - layer not found in current room\n");
        return;
    }
    SetReal(&result, layer->m_depth);
}

void F_LayerExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, 0);
    if (!LayerArgCount("layer_exists", argc, 1)) return;
    if (LayerArg(LayerTargetRoom(), args, 0)) SetReal(&result, 1);
}

// A name marks a UI-type layer: type 4 for "gui_gui_layer", 2 for
// "gui_layer", else an ordinary one.
int32_t TypeForName(const char* name)
{
    // The longer text has to be tested first, because "gui_gui_layer" itself contains "gui_layer"
    // and would otherwise get the view type. The match may lie anywhere in the name, so
    // "my_gui_layer_2" counts as a view layer too.
    if (std::strstr(name, "gui_gui_layer")) return kLayerTypeUIGui;
    if (std::strstr(name, "gui_layer")) return kLayerTypeUIView;
    return kLayerTypeRoom;
}

void F_LayerCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetLayerRef(result, -1);
    if (!LayerArgCountAtLeast(argc, 1, "layer_create() - must have at least 1 argument")) return;
    const int32_t depth = QXGetInt32(args, 0);
    // The name is optional. With a single argument it stays null, the layer is an ordinary one,
    // and a name is generated further down once the id is known.
    const char* name = argc >= 2 ? QXGetString(args, 1) : nullptr;
    CRoom* room = LayerTargetRoom();
    // A layer made outside any room would belong to nothing and never be freed.
    if (!room) {
        QXErrorC("layer_create() - there is no room to create the layer in");
        return;
    }
    const int32_t type = name ? TypeForName(name) : kLayerTypeRoom;
    // The UI-type functions route to the owning UI layer: without one such a
    // layer could be neither moved nor shown.
    if (type != kLayerTypeRoom && !UILayers_Get_By_Name(name)) {
        QXError("layer_create() - no UI layer is named \"%s\", so a layer of that name cannot be made", name);
        return;
    }
    // The layer is added as an ordinary room layer whatever its name says, and the UI type is
    // written afterwards. AddLayer therefore does not see the final type.
    CLayer* layer = CLayerManager::AddLayer(room, depth, name, kLayerTypeRoom);
    if (name) {
        layer->m_type = type;
    } else {
        // Sixteen bytes hold the longest case exactly: "_layer" takes 6, the underscore 1, a
        // 32-bit id in hexadecimal up to 8, and the terminator 1. Id 26 becomes "_layer_1a". A
        // longer prefix would need a larger buffer.
        char generated[16];
        std::snprintf(generated, sizeof generated, "%s_%x", "_layer", static_cast<unsigned>(layer->m_id));
        // The buffer ends with this block, so the layer has to keep a copy of its own.
        layer->m_name = QXStrDup(generated);
    }
    SetLayerRef(result, layer->m_id);
}

void F_LayerDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1);
    if (!LayerArgCount("layer_destroy", argc, 1)) return;
    CRoom* room = LayerTargetRoom();
    if (!room) return;
    CLayer* layer = LayerArg(room, args, 0);
    if (!layer) {
        QXWarning("layer_destroy() - layer not found in current room\n");
        return;
    }
    // The argument may have been a name, a reference or a number; going through the found layer's
    // own id serves all three.
    CLayerManager::RemoveLayer(room, layer->m_id);
}

void F_LayerDestroyInstances(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1);
    if (!LayerArgCountText(argc, 1, "layer_destroy_instances() - takes one argument")) return;
    CRoom* room = LayerTargetRoom();
    if (!room) return;
    CLayer* layer = LayerArg(room, args, 0);
    if (!layer) {
        QXWarning("layer_destroy_instances() - can't find specified layer\n");
        return;
    }
    // Destroy events run during the walk and may remove other elements of
    // the layer, or the layer itself: the ids are taken first and each one
    // is looked up again before its instance goes.
    std::vector<int32_t> ids;
    for (CLayerElementBase* e = layer->m_elements.m_pFirst; e; e = e->m_next)
        if (e->m_type == kElementInstance) ids.push_back(e->m_id);
    for (int32_t id : ids) {
        CLayerElementBase* found = CLayerManager::GetElementFromID(room, id);
        // An element that an earlier destroy event removed, or moved to another layer, is passed
        // over. The layer pointer is only compared here, not followed, because such an event may
        // have destroyed the layer as well.
        if (found && found->m_type == kElementInstance && found->m_layer == layer)
            CLayerManager::RemoveElement(room, found, false, true, false);
    }
}

// Another room than the running one only records the instance id on the layer.
void RecordStorageInstance(CRoom* room, CLayer* layer, int32_t instanceId)
{
    // The map leads from an instance id to the element that already records it in this room. That
    // record is taken off its old layer first, so that adding the instance again moves it instead
    // of listing it twice.
    if (CLayerInstanceElement** placed = room->m_instanceElementMap ? room->m_instanceElementMap->Find(instanceId) : nullptr;
        placed && *placed && (*placed)->m_layer && (*placed)->m_layer->m_id != -1) {
        CLayerManager::RemoveStorageInstanceFromLayer(room, CLayerManager::GetLayerFromID(room, (*placed)->m_layer->m_id),
                                                      instanceId);
    }
    CLayerInstanceElement* element = CLayerManager::GetNewInstanceElement();
    element->m_instanceID = instanceId;
    // Element ids come from one shared counter. Taking the value and advancing it in one step
    // keeps the next element from getting the same id.
    element->m_id = CLayerManager::m_CurrentElementID++;
    CLayerManager::AddElementToLayer(room, layer, element, false);
}

void F_LayerAddInstance(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1);
    if (!LayerArgCount("layer_add_instance", argc, 2)) return;
    CRoom* room = LayerTargetRoom();
    // A missing room is folded into the missing-layer case, so both raise the same error.
    CLayer* layer = room ? LayerArg(room, args, 0) : nullptr;
    if (!layer) {
        QXErrorC("layer_add_instance() - could not find specified layer in current room");
        return;
    }
    const int32_t id = QXGetInt32(args, 1);
    // The id is not checked against any live instance in this branch, since a room that is not
    // running just stores the number. The result stays -1 here, as it does after a successful add
    // in the running room.
    if (room != g_RunningRoom) {
        RecordStorageInstance(room, layer, id);
        return;
    }
    CInstance* instance = id >= 0 ? CInstance::ms_ID2Instance.Find(id) : nullptr;
    if (!instance) {
        QXErrorC("layer_add_instance() - could not find specified instance");
        return;
    }
    // The instance has to leave its old layer before it joins the new one, or both layers would
    // list it. When the flag is set but the old layer no longer exists, there is no list to leave,
    // so the layer id and flags are reset by hand.
    if (instance->m_InstanceFlags & INSTANCE_ON_LAYER) {
        if (CLayer* old = CLayerManager::GetLayerFromID(room, instance->m_LayerID)) {
            CLayerManager::RemoveInstanceFromLayer(room, old, instance);
        } else {
            instance->m_LayerID = -1;
            instance->m_InstanceFlags &= ~(INSTANCE_ON_LAYER | INSTANCE_UI_DOMAINS);
        }
    }
    CLayerManager::AddInstanceToLayer(room, layer, instance, 0);
}

// True for the object itself and for its descendants. An instance without an object pointer can
// still match by its index.
bool IsOfObject(const CInstance* instance, int32_t objectIndex)
{
    return instance->m_ObjectIndex == objectIndex || (instance->m_pObject && instance->m_pObject->IsDecendentOf(objectIndex));
}

void F_LayerHasInstance(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetBool(&result, false);
    if (!LayerArgCount("layer_has_instance", argc, 2)) return;
    CRoom* room = LayerTargetRoom();
    if (!room) return;
    CLayer* layer = LayerArg(room, args, 0);
    if (!layer) {
        QXWarning("layer_has_instance() - could not find specified layer in current room\n");
        return;
    }
    const int32_t value = QXGetInt32(args, 1);
    // One argument serves two meanings: values from kFirstInstanceId up name a single instance,
    // and lower ones are taken as an object index, for which the layer's elements are searched.
    if (value >= kFirstInstanceId) {
        CInstance* instance = CInstance::ms_ID2Instance.Find(value);
        if (!instance) {
            QXWarning("layer_has_instance() - could not find specified instance\n");
            return;
        }
        // The instance's own flag and layer id settle the question without a walk over the layer.
        // Both must agree, so a layer id without the flag does not count.
        SetBool(&result, (instance->m_InstanceFlags & INSTANCE_ON_LAYER) && instance->m_LayerID == layer->m_id);
        return;
    }
    for (CLayerElementBase* e = layer->m_elements.m_pFirst; e; e = e->m_next) {
        if (e->m_type != kElementInstance) continue;
        const CInstance* instance = static_cast<CLayerInstanceElement*>(e)->m_pInstance;
        // An element may carry no instance pointer, as RecordStorageInstance fills in only the id.
        // Such an element cannot be matched against an object and is skipped.
        if (instance && IsOfObject(instance, value)) {
            SetBool(&result, true);
            return;
        }
    }
}

// The rectangle a UI layer of the view space is laid out in when shown.
void InitialViewRect(float rect[4])
{
    const tagQXRECT r = UILayers_Calculate_Initial_View_Rect();
    // These are four edges, not a position and size; the caller subtracts to get the width and
    // height.
    rect[0] = r.left, rect[1] = r.top, rect[2] = r.right, rect[3] = r.bottom;
}

// Switches the instances placed on the layer on or off. Elements of other kinds, and instance
// elements without a live instance, are left as they are.
void SetInstancesActive(CLayer* layer, bool active)
{
    for (CLayerElementBase* e = layer->m_elements.m_pFirst; e; e = e->m_next) {
        if (e->m_type != kElementInstance) continue;
        CInstance* instance = static_cast<CLayerInstanceElement*>(e)->m_pInstance;
        if (!instance) continue;
        if (active)
            instance->Activate();
        else
            instance->Deactivate();
    }
}

void F_LayerSetVisible(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1);
    if (!LayerArgCount("layer_set_visible", argc, 2)) return;
    CRoom* room = LayerTargetRoom();
    if (!room) return;
    CLayer* layer = LayerArg(room, args, 0);
    if (!layer) {
        QXWarning("layer_set_visible() - could not find specified layer in current room\n");
        return;
    }
    const bool visible = QXGetBool(args, 1);
    // Setting the state the layer already has ends here, so repeated calls neither lay the UI out
    // again nor activate its instances again.
    if (visible == layer->m_visible) return;
    layer->m_visible = visible;
    // For an ordinary layer the flag is the whole change. Only UI-type layers go on to switch
    // their instances, and hiding one of those needs no layout.
    if (layer->m_type == kLayerTypeRoom) return;
    if (!visible) {
        SetInstancesActive(layer, false);
        return;
    }
    // The layout runs before the instances are activated, so they come back after the layer has
    // been laid out for the current rectangle. If no UI layer has this name, the layout is skipped
    // but the instances are still activated.
    if (qb::uilayer::UILayer* ui = UILayers_Get_By_Name(layer->m_name)) {
        float rect[4];
        if (layer->m_type == kLayerTypeUIGui) {
            Calc_GUI_Matrices_And_Rect(nullptr, nullptr, rect);
            // The layout takes x, y, width and height: edges 10, 20, 210, 120 become a 200 by 100
            // area at 10, 20.
            ui->layout(rect[0], rect[1], rect[2] - rect[0], rect[3] - rect[1], kLayerTypeUIGui);
        } else {
            InitialViewRect(rect);
            ui->layout(rect[0], rect[1], rect[2] - rect[0], rect[3] - rect[1], kLayerTypeUIView);
        }
    }
    SetInstancesActive(layer, true);
}

void F_LayerGetVisible(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A hidden layer and a missing one both answer 0; the missing one also prints a warning.
    SetReal(&result, 0);
    if (!LayerArgCount("layer_get_visible", argc, 1)) return;
    CRoom* room = LayerTargetRoom();
    if (!room) return;
    CLayer* layer = LayerArg(room, args, 0);
    if (!layer) {
        QXWarning("layer_get_visible() - could not find specified layer in current room\n");
        return;
    }
    SetReal(&result, layer->m_visible ? 1 : 0);
}

} // namespace

// The order of these calls fixes the built-in indices, so an entry inserted in the middle shifts
// all that follow. For the handlers defined above, the number matches the count each one checks,
// except layer_create: it is listed with 2 but accepts one argument or more.
void AddGeneralLayerFunctions()
{
    Function_Add("layer_get_id", F_LayerGetId, 1, true);
    Function_Add("layer_get_id_at_depth", F_LayerGetIdAtDepth, 1, true);
    Function_Add("layer_get_depth", F_LayerGetDepth, 1, true);
    Function_Add("layer_create", F_LayerCreate, 2, true);
    Function_Add("layer_destroy", F_LayerDestroy, 1, true);
    Function_Add("layer_destroy_instances", F_LayerDestroyInstances, 1, true);
    Function_Add("layer_add_instance", F_LayerAddInstance, 2, true);
    Function_Add("layer_has_instance", F_LayerHasInstance, 2, true);
    Function_Add("layer_set_visible", F_LayerSetVisible, 2, true);
    Function_Add("layer_get_visible", F_LayerGetVisible, 1, true);
    Function_Add("layer_exists", F_LayerExists, 1, true);
    Function_Add("layer_x", F_LayerX, 2, true);
    Function_Add("layer_y", F_LayerY, 2, true);
    Function_Add("layer_get_x", F_LayerGetX, 1, true);
    Function_Add("layer_get_y", F_LayerGetY, 1, true);
    Function_Add("layer_hspeed", F_LayerHSpeed, 2, true);
    Function_Add("layer_vspeed", F_LayerVSpeed, 2, true);
    Function_Add("layer_get_hspeed", F_LayerGetHSpeed, 1, true);
    Function_Add("layer_get_vspeed", F_LayerGetVSpeed, 1, true);
    Function_Add("layer_get_flexpanel_node", F_LayerGetFlexpanelNode, 1, true);
    Function_Add("layer_script_begin", F_LayerScriptBegin, 2, true);
    Function_Add("layer_script_end", F_LayerScriptEnd, 2, true);
    Function_Add("layer_shader", F_LayerShader, 2, true);
    Function_Add("layer_get_script_begin", F_LayerGetScriptBegin, 1, true);
    Function_Add("layer_get_script_end", F_LayerGetScriptEnd, 1, true);
    Function_Add("layer_get_shader", F_LayerGetShader, 1, true);
}
