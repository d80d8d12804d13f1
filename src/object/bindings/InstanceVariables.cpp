// Position, motion, identity, alarm, flag, depth, layer and sequence
// variables of instances.
#include <cstring>

#include "core/Error.h"
#include "core/RunGlobals.h"
#include "object/CollisionHooks.h"
#include "object/InstanceDeferred.h"
#include "object/Object.h"
#include "object/bindings/InstanceVariableHelpers.h"
#include "object/bindings/InstanceVariables.h"
#include "room/Layer.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "vm/ArgumentReaders.h"

using namespace instance_variables;

namespace {

// The running room's layer of that id: its type, or -1 when there is none.
// dynamic (may be null) says whether it was made automatically for a depth.
int32_t RunningLayerType(int32_t layerId, bool* dynamic)
{
    // Outside a running room there is nothing to search, so the lookup is skipped and every id
    // counts as missing.
    const CLayer* layer = g_RunningRoom ? CLayerManager::GetLayerFromID(g_RunningRoom, layerId) : nullptr;
    // A missing layer also gives false here, so false alone does not prove that a layer exists.
    // Callers that care must test the returned type as well.
    if (dynamic) *dynamic = layer && layer->m_dynamic;
    return layer ? layer->m_type : -1;
}

// Moves the instance from its layer to the layer of that id: it leaves its
// layer, keeps the id, and joins the layer when the running room has it.
void MoveToLayer(CInstance* instance, int32_t layerId)
{
    // The instance leaves while m_LayerID still names the layer it is on; the new id is stored
    // only afterwards. Keep this order.
    CLayerManager::RemoveInstance(g_RunningRoom, instance);
    instance->m_LayerID = layerId;
    // When the room has no such layer the instance stays off any layer but remembers the id.
    // GV_Layer then answers -1, because its own lookup fails too.
    if (CLayer* layer = g_RunningRoom ? CLayerManager::GetLayerFromID(g_RunningRoom, layerId) : nullptr)
        CLayerManager::AddInstanceToLayer(g_RunningRoom, layer, instance, 0);
}

// A field read as a number and written as it is, nothing else.
template <float CInstance::*Field>
bool GetField(CInstance* self, RValue* out)
{
    SOLVANE_SELF_OR_FAIL(self);
    SetReal(out, double(instance->*Field));
    return true;
}

// Suits only fields that no other state is derived from, such as the previous and start positions,
// friction and gravity. Position, speeds and direction must go through the instance's setters
// below.
template <float CInstance::*Field>
bool StoreField(CInstance* self, RValue* value)
{
    SOLVANE_SELF_OR_FAIL(self);
    instance->*Field = Float(value);
    return true;
}

bool GetFlag(CInstance* self, uint32_t flag, RValue* out)
{
    SOLVANE_SELF_OR_FAIL(self);
    SetReal(out, (instance->m_InstanceFlags & flag) ? 1.0 : 0.0);
    return true;
}

bool SetFlagRounded(CInstance* self, uint32_t flag, RValue* value)
{
    SOLVANE_SELF_OR_FAIL(self);
    // Any value that does not round to 0 sets the flag: 0.5 clears it, 0.6 sets it, and so does
    // -1.
    SetFlag(instance, flag, Rounded(value) != 0);
    return true;
}

// An index outside the twelve alarms means alarm 0.
int AlarmIndex(int32_t index) { return index >= 0 && index < kAlarmCount ? index : 0; }

} // namespace

bool GV_X(CInstance* self, int32_t, RValue* out) { return GetField<&CInstance::x>(self, out); }
bool SV_X(CInstance* self, int32_t, RValue* value)
{
    SOLVANE_SELF_OR_FAIL(self);
    // SetPosition takes both coordinates, so the current y is passed along unchanged. Storing x
    // alone would bypass whatever the instance does when it moves.
    instance->SetPosition(Float(value), instance->y);
    return true;
}

bool GV_Y(CInstance* self, int32_t, RValue* out) { return GetField<&CInstance::y>(self, out); }
bool SV_Y(CInstance* self, int32_t, RValue* value)
{
    SOLVANE_SELF_OR_FAIL(self);
    instance->SetPosition(instance->x, Float(value));
    return true;
}

bool GV_XPrevious(CInstance* self, int32_t, RValue* out) { return GetField<&CInstance::xprevious>(self, out); }
bool SV_XPrevious(CInstance* self, int32_t, RValue* value) { return StoreField<&CInstance::xprevious>(self, value); }
bool GV_YPrevious(CInstance* self, int32_t, RValue* out) { return GetField<&CInstance::yprevious>(self, out); }
bool SV_YPrevious(CInstance* self, int32_t, RValue* value) { return StoreField<&CInstance::yprevious>(self, value); }
bool GV_XStart(CInstance* self, int32_t, RValue* out) { return GetField<&CInstance::xstart>(self, out); }
bool SV_XStart(CInstance* self, int32_t, RValue* value) { return StoreField<&CInstance::xstart>(self, value); }
bool GV_YStart(CInstance* self, int32_t, RValue* out) { return GetField<&CInstance::ystart>(self, out); }
bool SV_YStart(CInstance* self, int32_t, RValue* value) { return StoreField<&CInstance::ystart>(self, value); }
bool GV_Friction(CInstance* self, int32_t, RValue* out) { return GetField<&CInstance::friction>(self, out); }
bool SV_Friction(CInstance* self, int32_t, RValue* value) { return StoreField<&CInstance::friction>(self, value); }
bool GV_Gravity(CInstance* self, int32_t, RValue* out) { return GetField<&CInstance::gravity>(self, out); }
bool SV_Gravity(CInstance* self, int32_t, RValue* value) { return StoreField<&CInstance::gravity>(self, value); }
bool GV_GravityDirection(CInstance* self, int32_t, RValue* out)
{
    return GetField<&CInstance::gravity_direction>(self, out);
}
bool SV_GravityDirection(CInstance* self, int32_t, RValue* value)
{
    return StoreField<&CInstance::gravity_direction>(self, value);
}

bool GV_HSpeed(CInstance* self, int32_t, RValue* out) { return GetField<&CInstance::hspeed>(self, out); }
// The velocity is held twice, as hspeed and vspeed and as speed and direction. All four setters
// therefore call a method of the instance; StoreField would change a single field and leave the
// other form stale.
bool SV_HSpeed(CInstance* self, int32_t, RValue* value)
{
    SOLVANE_SELF_OR_FAIL(self);
    instance->SetHspeed(Float(value));
    return true;
}

bool GV_VSpeed(CInstance* self, int32_t, RValue* out) { return GetField<&CInstance::vspeed>(self, out); }
bool SV_VSpeed(CInstance* self, int32_t, RValue* value)
{
    SOLVANE_SELF_OR_FAIL(self);
    instance->SetVspeed(Float(value));
    return true;
}

bool GV_Direction(CInstance* self, int32_t, RValue* out) { return GetField<&CInstance::direction>(self, out); }
bool SV_Direction(CInstance* self, int32_t, RValue* value)
{
    SOLVANE_SELF_OR_FAIL(self);
    instance->SetDirection(Float(value));
    return true;
}

bool GV_Speed(CInstance* self, int32_t, RValue* out) { return GetField<&CInstance::speed>(self, out); }
bool SV_Speed(CInstance* self, int32_t, RValue* value)
{
    SOLVANE_SELF_OR_FAIL(self);
    instance->SetSpeed(Float(value));
    return true;
}

// Tells whether the instance carries the collision tree flag. It is state for the engine to
// change, and no setter is defined beside it.
bool GV_InCollisionTree(CInstance* self, int32_t, RValue* out) { return GetFlag(self, INSTANCE_IN_TREE, out); }

bool GV_ObjectIndex(CInstance* self, int32_t, RValue* out)
{
    SOLVANE_SELF_OR_FAIL(self);
    SetRef(out, REF_OBJECT, instance->m_ObjectIndex);
    return true;
}

bool GV_Id(CInstance* self, int32_t, RValue* out)
{
    SOLVANE_SELF_OR_FAIL(self);
    // An instance whose class name is exactly "Object" answers the plain number -1 instead of an
    // instance reference. The null test must come first, since strcmp may not be given a null
    // pointer; an instance without a class name gets the reference.
    if (instance->m_class && std::strcmp(instance->m_class, "Object") == 0)
        SetReal(out, -1.0);
    else
        SetRef(out, REF_INSTANCE, instance->m_ID);
    return true;
}

bool GV_Alarm(CInstance* self, int32_t index, RValue* out)
{
    SOLVANE_SELF_OR_FAIL(self);
    // The index goes through AlarmIndex first, so both -1 and 12 read alarm 0, and 11 is the last
    // index that names its own alarm.
    SetReal(out, double(instance->GetTimer(AlarmIndex(index))));
    return true;
}

bool SV_Alarm(CInstance* self, int32_t index, RValue* value)
{
    SOLVANE_SELF_OR_FAIL(self);
    // The number stays a double until the integer conversion, without the float step and the
    // nearest-integer rounding of Rounded. A count of 16777217 is thus not narrowed to 16777216.
    instance->SetTimer(AlarmIndex(index), TruncSaturated32(Number(value)));
    return true;
}

bool GV_Solid(CInstance* self, int32_t, RValue* out) { return GetFlag(self, INSTANCE_SOLID, out); }
bool SV_Solid(CInstance* self, int32_t, RValue* value)
{
    SOLVANE_SELF_OR_FAIL(self);
    if (Rounded(value) != 0) {
        // Both bits are set before CollisionMarkDirty runs, so the collision code sees an instance
        // that is already solid and whose box must be computed again.
        instance->m_InstanceFlags |= INSTANCE_SOLID | INSTANCE_BBOX_DIRTY;
        CollisionMarkDirty(instance);
        return true;
    }
    // Only the solid bit goes. Whether the instance also leaves the collision tree is decided
    // below, because solidity is just one reason for being in it.
    instance->m_InstanceFlags &= ~INSTANCE_SOLID;
    const CObjectQB* object = instance->m_pObject;
    // The instance stays when the global switch keeps all objects in the tree or when its object
    // has either collision flag. With the switch off, an instance without an object has no reason
    // left and is removed.
    const bool keepInTree = g_fast_collision_add_all_objects ||
                            (object && (object->m_flags & (OBJECT_FLAG_COLLISION_EVENTS | OBJECT_FLAG_IN_COLLISION)));
    if (!keepInTree) CollisionRemove(instance);
    return true;
}

bool GV_Visible(CInstance* self, int32_t, RValue* out) { return GetFlag(self, INSTANCE_VISIBLE, out); }
// Unlike solid, visible and persistent are bare flag changes with no collision work attached.
bool SV_Visible(CInstance* self, int32_t, RValue* value) { return SetFlagRounded(self, INSTANCE_VISIBLE, value); }
bool GV_Persistent(CInstance* self, int32_t, RValue* out) { return GetFlag(self, INSTANCE_PERSISTENT, out); }
bool SV_Persistent(CInstance* self, int32_t, RValue* value) { return SetFlagRounded(self, INSTANCE_PERSISTENT, value); }
bool GV_Managed(CInstance* self, int32_t, RValue* out) { return GetFlag(self, INSTANCE_MANAGED, out); }
bool GV_InSequence(CInstance* self, int32_t, RValue* out) { return GetFlag(self, INSTANCE_IN_SEQUENCE, out); }

bool GV_CollisionSpace(CInstance* self, int32_t, RValue* out)
{
    SOLVANE_SELF_OR_FAIL(self);
    SetReal(out, double(instance->CollisionSpace()));
    return true;
}

bool GV_Depth(CInstance* self, int32_t, RValue* out) { return GetField<&CInstance::m_depth>(self, out); }
bool SV_Depth(CInstance* self, int32_t, RValue* value)
{
    SOLVANE_SELF_OR_FAIL(self);
    if (instance->m_InstanceFlags & INSTANCE_DOMAIN_1) QXError("Can't set depth on instance on ui layers");
    const float depth = Float(value);
    // An unchanged depth returns early, so the instance is not queued for nothing. The comparison
    // is made after narrowing to float: writing 0.1 twice counts as no change the second time,
    // which a comparison against the double would miss.
    if (depth == instance->m_depth) return true;
    instance->m_depth = depth;
    // The new depth is readable at once, but m_LayerID is not touched here; the instance is only
    // put on the list of depth changes. Several writes in a row need one entry, as m_depth already
    // holds the last value.
    g_InstanceChangeDepth.AppendOnce(instance);
    return true;
}

bool GV_Layer(CInstance* self, int32_t, RValue* out)
{
    SOLVANE_SELF_OR_FAIL(self);
    // Stays -1 in three cases: the instance is on no layer, the running room lacks the layer, or
    // the layer was made automatically for a depth. Scripts thus never see the id of an automatic
    // layer here.
    int32_t id = -1;
    if (instance->m_InstanceFlags & INSTANCE_ON_LAYER) {
        bool dynamic = false;
        // Both tests are needed, because RunningLayerType reports a missing layer as not dynamic.
        if (RunningLayerType(instance->m_LayerID, &dynamic) != -1 && !dynamic) id = instance->m_LayerID;
    }
    SetRef(out, REF_LAYER, id);
    return true;
}

bool SV_Layer(CInstance* self, int32_t, RValue* value)
{
    SOLVANE_SELF_OR_FAIL(self);
    const int32_t id = QXGetRef(value, 0, REF_LAYER, RefValidator(nullptr), true, true);
    // There is no shortcut for the layer the instance is already on: writing the same id again
    // makes it leave and rejoin.
    MoveToLayer(instance, id);
    return true;
}

bool GV_OnUILayer(CInstance* self, int32_t, RValue* out)
{
    SOLVANE_SELF_OR_FAIL(self);
    bool onUi = false;
    if (instance->m_InstanceFlags & INSTANCE_ON_LAYER) {
        // Null is passed because it does not matter here whether the layer was made automatically.
        const int32_t type = RunningLayerType(instance->m_LayerID, nullptr);
        onUi = type == kLayerTypeUIView || type == kLayerTypeUIGui;
    }
    SetReal(out, onUi ? 1.0 : 0.0);
    return true;
}

bool GV_SequenceInstance(CInstance* self, int32_t, RValue* out)
{
    SOLVANE_SELF_OR_FAIL(self);
    // Without a sequence the script reads undefined, not -1 or a null object. The object case
    // fills the value by hand, and kind has to be set along with pObj because readers go by it.
    if (instance->m_pSequenceInstance) {
        out->pObj = instance->m_pSequenceInstance;
        out->flags = 0;
        out->kind = VALUE_OBJECT;
    } else {
        SetUndefined(out);
    }
    return true;
}

bool GV_DrawnBySequence(CInstance* self, int32_t, RValue* out) { return GetFlag(self, INSTANCE_DRAWN_BY_SEQUENCE, out); }
bool SV_DrawnBySequence(CInstance* self, int32_t, RValue* value)
{
    SOLVANE_SELF_OR_FAIL(self);
    // Uses the script's truth conversion, not the rounding that visible and persistent go through.
    SetFlag(instance, INSTANCE_DRAWN_BY_SEQUENCE, BOOL_RValue(value));
    return true;
}
