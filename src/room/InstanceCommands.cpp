/*
 * Creates, destroys and changes instances for scripts by running their events in a fixed order
 * around changes to the instance's state. The creating calls first turn away a bad object or
 * layer, then let the running room make the instance, attach its sequence and run its creation
 * events. Destroying runs the last events, marks the instance and raises the dirty flag of the
 * list it is in. Changing runs the old object's last events before the switch and the new object's
 * first events after it.
 */
#include "room/InstanceCommands.h"

#include "core/Array.h"
#include "core/CollectorHooks.h"
#include "core/Error.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "core/ScriptRef.h"
#include "object/EventDispatch.h"
#include "object/Instance.h"
#include "object/Object.h"
#include "object/InstanceDeferred.h"
#include "object/ObjectTable.h"
#include "room/Layer.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "core/RunGlobals.h"
#include "vm/BuiltinVariables.h"
#include "vm/StringResult.h"
#include "vm/VmNeighbourState.h"

namespace {

constexpr int kCreateEvent = 0;
constexpr int kDestroyEvent = 1;
constexpr int kCleanUpEvent = 12;
constexpr int kPreCreateEvent = 14;
constexpr uint32_t kSequenceFlags = 0x830000;

// While the rollback code holds managed objects read-only, none is made.
bool ManagedCreationRefused(int objectIndex)
{
    // The guard is a counter: below 1 nothing is held back. Above that, only objects that report
    // themselves as managed are refused; a true result means the error was already raised.
    if (nManagedObjectGuard < 1) return false;
    const CObjectQB* object = Object_Data(objectIndex);
    if (!object || !object->IsManaged()) return false;
    QXError("Unable to create managed object during draw or destroy event and before the rollback start event. %s",
            managedObjectGuardError);
    return true;
}

bool ObjectMissing(int objectIndex)
{
    if (Object_Exists(objectIndex)) return false;
    QXError("Creating instance for non-existing object: %d", objectIndex);
    return true;
}

void AttachSequence(CInstance* instance, QXObjectBase* sequenceInstance)
{
    // Without a sequence the flags stay clear. With one, the new reference from the instance is
    // reported to the collector through DeterminePotentialRoot.
    if (!sequenceInstance) return;
    instance->m_InstanceFlags |= kSequenceFlags;
    instance->m_pSequenceInstance = sequenceInstance;
    DeterminePotentialRoot(instance, sequenceInstance);
}

// The creation events of a new instance; the create event only when the
// pre-create event was dispatched (or always, for the depth form).
CInstance* RunCreation(CInstance* instance, QXObjectBase* variables, bool needPreCreate)
{
    // The order decides which value wins: the variables are copied after the pre-create event, so
    // they replace what it set, and before the create event, which can already read them. With
    // needPreCreate set and nothing dispatched, the instance is returned without variables,
    // created flag or create event.
    const bool dispatched = Perform_Event(instance, instance, kPreCreateEvent, 0);
    if (needPreCreate && !dispatched) return instance;
    ShallowCopyVars(instance, variables);
    instance->m_InstanceFlags |= INSTANCE_CREATED;
    Perform_Event(instance, instance, kCreateEvent, 0);
    return instance;
}

CInstance* CreateOnLayer(int objectIndex, float x, float y, CLayer* layer, QXObjectBase* sequenceInstance,
                         QXObjectBase* variables)
{
    // The layer forms end here once their layer is found. The true passed to RunCreation makes the
    // create event depend on the pre-create event.
    CInstance* instance = g_RunningRoom->AddInstance(x, y, layer, objectIndex);
    if (!instance) return nullptr;
    AttachSequence(instance, sequenceInstance);
    return RunCreation(instance, variables, true);
}

} // namespace

CInstance* Command_Create_Depth(int objectIndex, float x, float y, int depth, QXObjectBase* sequenceInstance,
                                QXObjectBase* variables)
{
    // A missing room gives null without an error here, while the layer forms report a missing
    // layer in that case.
    if (!g_RunningRoom) return nullptr;
    if (ObjectMissing(objectIndex) || ManagedCreationRefused(objectIndex)) return nullptr;
    // The depth travels as a float, which is exact up to 16777216; a depth of 16777217 arrives as
    // 16777216.
    CInstance* instance = g_RunningRoom->AddInstance(x, y, objectIndex, float(depth));
    AttachSequence(instance, sequenceInstance);
    return RunCreation(instance, variables, false);
}

CInstance* Command_Create_Layer(int objectIndex, float x, float y, int layerId, QXObjectBase* sequenceInstance,
                                QXObjectBase* variables)
{
    if (ObjectMissing(objectIndex) || ManagedCreationRefused(objectIndex)) return nullptr;
    // Without a running room there is no layer to look up, so both cases end in the same error.
    CLayer* layer = g_RunningRoom ? CLayerManager::GetLayerFromID(g_RunningRoom, layerId) : nullptr;
    if (!layer) {
        QXError("instance_create_layer :: specified layer (%d) does not exist", layerId);
        return nullptr;
    }
    return CreateOnLayer(objectIndex, x, y, layer, sequenceInstance, variables);
}

CInstance* Command_Create_Layer(int objectIndex, float x, float y, const char* layerName,
                                QXObjectBase* sequenceInstance, QXObjectBase* variables)
{
    if (ObjectMissing(objectIndex) || ManagedCreationRefused(objectIndex)) return nullptr;
    CLayer* layer = g_RunningRoom && layerName ? CLayerManager::GetLayerFromName(g_RunningRoom, layerName) : nullptr;
    if (!layer) {
        // A null name counts as a layer that was not found and is printed as an empty text, since
        // %s must not be given a null pointer.
        QXError("instance_create_layer :: specified layer \"%s\" does not exist", layerName ? layerName : "");
        return nullptr;
    }
    return CreateOnLayer(objectIndex, x, y, layer, sequenceInstance, variables);
}

void ShallowCopyVars(QXObjectBase* destination, QXObjectBase* source)
{
    if (!destination || !source || !source->m_pVars) return;
    for (auto& element : *source->m_pVars) {
        RValue* value = element.v;
        // An unset entry is passed over, so it does not overwrite a value the destination already
        // has.
        if (!value || value->Kind() == VALUE_UNSET) continue;
        if (!Variable_SetValue_Direct(destination, element.k, ARRAY_INDEX_NO_INDEX, value)) continue;
        // A method bound to the source struct belongs to the new instance:
        // the instance gets its own copy bound to itself. The source's
        // method stays bound to the source, so the struct can be used again.
        RValue* held = destination->InternalReadQXVar(element.k);
        if (!held || held->Kind() != VALUE_OBJECT || !held->pObj || held->pObj->m_kind != OBJECT_KIND_SCRIPTREF) continue;
        auto* method = static_cast<CScriptRef*>(held->pObj);
        // A method bound to anything but the source keeps its binding and needs no copy of its
        // own.
        if (method->m_boundSelf.Kind() != VALUE_OBJECT || method->m_boundSelf.pObj != source) continue;
        RValue copy;
        CScriptRef* rebound = QXSetScriptRef(&copy);
        rebound->m_pScript = method->m_pScript;
        rebound->m_builtIn = method->m_builtIn;
        rebound->m_native = method->m_native;
        rebound->m_extensionIndex = method->m_extensionIndex;
        rebound->m_construct = method->m_construct;
        rebound->m_hasInstance = method->m_hasInstance;
        rebound->m_name = method->m_name;
        rebound->m_class = method->m_class;
        rebound->m_getOwnProperty = method->m_getOwnProperty;
        rebound->m_deleteProperty = method->m_deleteProperty;
        rebound->m_defineOwnProperty = method->m_defineOwnProperty;
        rebound->m_flags = method->m_flags;
        rebound->m_pOwner = method->m_pOwner;
        rebound->m_staticValue = method->m_staticValue;
        // The binding is the one field not taken over from the original: it is set to the
        // destination, so the method's self is the new instance.
        rebound->m_boundSelf.pObj = destination;
        rebound->m_boundSelf.flags = 0;
        rebound->m_boundSelf.kind = VALUE_OBJECT;
        if (rebound->m_pOwner) DeterminePotentialRoot(rebound, rebound->m_pOwner);
        if (rebound->m_staticValue.Kind() == VALUE_OBJECT && rebound->m_staticValue.pObj)
            DeterminePotentialRoot(rebound, rebound->m_staticValue.pObj);
        // Each object the copy now refers to is reported to the collector: the owner, the static
        // value and the destination. The last call reports the destination's own reference to the
        // copy.
        DeterminePotentialRoot(rebound, destination);
        held->pObj = rebound;
        DeterminePotentialRoot(destination, rebound);
    }
}

void Command_Destroy(QXObjectBase* object)
{
    CInstance* instance = InstanceOf(object);
    if (!instance) {
        QXError("not an instance");
        return;
    }
    // The flag is set before the events run, so an instance that destroys itself again inside its
    // destroy event returns here instead of running the events without end.
    if (instance->m_InstanceFlags & INSTANCE_DESTROY_RAN) return;
    instance->m_InstanceFlags |= INSTANCE_DESTROY_RAN;
    Perform_Event(instance, instance, kDestroyEvent, 0);
    Perform_Event(instance, instance, kCleanUpEvent, 0);
    // Marked dead only after both events, which therefore still see an instance that is not dead.
    instance->m_InstanceFlags |= INSTANCE_DEAD;
    ++CInstance::ms_markedCount;
    // Tested after the events, so an instance that one of them deactivated raises the flag of the
    // list it is in now.
    if (instance->m_InstanceFlags & INSTANCE_DEACTIVATED)
        g_DeactiveListDirty = true;
    else
        g_ActiveListDirty = true;
}

void Command_Change(QXObjectBase* object, int objectIndex, bool runEvents)
{
    if (!Object_Exists(objectIndex)) {
        QXError("Asking to change into non-existing object: %d", objectIndex);
        return;
    }
    CInstance* instance = InstanceOf(object);
    // Changing into the object the instance already has does nothing, not even with runEvents set.
    if (instance && instance->m_ObjectIndex == objectIndex) return;
    if (!instance) {
        QXError("not an instance");
        return;
    }
    if (!runEvents) {
        instance->ChangeObjectIndex(objectIndex);
        return;
    }
    // A change made from inside the destroy event does not run the destroy and clean-up events a
    // second time.
    if (!(instance->m_InstanceFlags & INSTANCE_DESTROY_RAN)) {
        Perform_Event(instance, instance, kDestroyEvent, 0);
        Perform_Event(instance, instance, kCleanUpEvent, 0);
    }
    // The switch lies between the two pairs of events, so the first pair runs for the old object
    // and the second for the new one.
    instance->ChangeObjectIndex(objectIndex);
    Perform_Event(instance, instance, kPreCreateEvent, 0);
    Perform_Event(instance, instance, kCreateEvent, 0);
}
