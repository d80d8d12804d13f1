/*
 * Creates, destroys and changes instances in the running room and raises the events that belong to
 * each step. The two layer forms find their layer and meet in CreateOnLayer, while the depth form
 * hands the depth to the room; all of them finish in RunCreation. Destroying runs the events at
 * once but only marks the instance dead and flags its list as dirty. The order of flags and events
 * matters throughout, because handlers can call back into these same commands.
 */
#include "runner/InstanceCommands.h"

#include "core/CollectorHooks.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "object/EventDispatch.h"
#include "object/Instance.h"
#include "object/InstanceDeferred.h"
#include "object/ObjectTable.h"
#include "room/Layer.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "runner/GameOptions.h"
#include "vm/Error.h"

namespace {

constexpr int kCreateEvent = 0;
constexpr int kDestroyEvent = 1;
constexpr int kCleanUpEvent = 12;
constexpr int kPreCreateEvent = 14;
constexpr uint32_t kSequenceFlags = 0x830000;

// Returns true for the failure, after raising the error, so that callers can leave with null
// straight away.
bool ObjectMissing(int objectIndex)
{
    if (Object_Exists(objectIndex)) return false;
    QXError("Creating instance for non-existing object: %d", objectIndex);
    return true;
}

void AttachSequence(CInstance* instance, QXObjectBase* sequenceInstance)
{
    if (!sequenceInstance) return;
    instance->m_InstanceFlags |= kSequenceFlags;
    instance->m_pSequenceInstance = sequenceInstance;
    DeterminePotentialRoot(instance, sequenceInstance);
}

// The creation events of a new instance; the create event only when the
// pre-create event was dispatched (or always, for the depth form).
CInstance* RunCreation(CInstance* instance, QXObjectBase* variables, bool needPreCreate)
{
    const bool dispatched = Perform_Event(instance, instance, kPreCreateEvent, 0);
    if (needPreCreate && !dispatched) return instance;
    // The copy sits between the two events: passed values replace what pre-create set under the
    // same names, and the create event already sees them. When the early return above is taken,
    // neither the copy nor the created flag happens, yet the caller still gets the instance.
    ShallowCopyVars(instance, variables);
    instance->m_InstanceFlags |= INSTANCE_CREATED;
    Perform_Event(instance, instance, kCreateEvent, 0);
    return instance;
}

CInstance* CreateOnLayer(int objectIndex, float x, float y, CLayer* layer, QXObjectBase* sequenceInstance,
                         QXObjectBase* variables)
{
    CInstance* instance = g_RunningRoom->AddInstance(x, y, layer, objectIndex);
    if (!instance) return nullptr;
    AttachSequence(instance, sequenceInstance);
    return RunCreation(instance, variables, true);
}

} // namespace

CInstance* Command_Create_Depth(int objectIndex, float x, float y, int depth, QXObjectBase* sequenceInstance,
                                QXObjectBase* variables)
{
    // No running room gives a quiet null here, whereas the layer forms report it as a missing
    // layer.
    if (!g_RunningRoom) return nullptr;
    if (ObjectMissing(objectIndex)) return nullptr;
    CInstance* instance = g_RunningRoom->AddInstance(x, y, objectIndex, float(depth));
    AttachSequence(instance, sequenceInstance);
    return RunCreation(instance, variables, false);
}

CInstance* Command_Create_Layer(int objectIndex, float x, float y, int layerId, QXObjectBase* sequenceInstance,
                                QXObjectBase* variables)
{
    if (ObjectMissing(objectIndex)) return nullptr;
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
    if (ObjectMissing(objectIndex)) return nullptr;
    // A null name takes the same path as an unknown one and is printed as an empty name.
    CLayer* layer = g_RunningRoom && layerName ? CLayerManager::GetLayerFromName(g_RunningRoom, layerName) : nullptr;
    if (!layer) {
        QXError("instance_create_layer :: specified layer \"%s\" does not exist", layerName ? layerName : "");
        return nullptr;
    }
    return CreateOnLayer(objectIndex, x, y, layer, sequenceInstance, variables);
}

void ShallowCopyVars(QXObjectBase* destination, QXObjectBase* source)
{
    // A creation without extra variables passes null through here, so a null source is a normal
    // case and no error.
    if (!destination || !source || !source->m_pVars) return;
    // Methods bound to the source struct are rebound when methods exist;
    // until then every value is copied as it is.
    destination->AssignVars(source, true);
}

void Command_Destroy(QXObjectBase* object)
{
    CInstance* instance = InstanceOf(object);
    if (!instance) {
        QXError("not an instance");
        return;
    }
    if (instance->m_InstanceFlags & INSTANCE_DESTROY_RAN) return;
    // Set before the events run, so a destroy handler that destroys its own instance returns at
    // the check above instead of recursing. It also keeps a second call from raising the events or
    // counting the instance twice.
    instance->m_InstanceFlags |= INSTANCE_DESTROY_RAN;
    Perform_Event(instance, instance, kDestroyEvent, 0);
    Perform_Event(instance, instance, kCleanUpEvent, 0);
    // Set only after both events, so the handlers run on an instance not yet marked dead by this
    // call.
    instance->m_InstanceFlags |= INSTANCE_DEAD;
    ++CInstance::ms_markedCount;
    // Read after the events, so the list is chosen by the state the handlers left behind.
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
    // Changing to the object it already has does nothing, even when events were asked for.
    if (instance && instance->m_ObjectIndex == objectIndex) return;
    if (!instance) {
        QXError("not an instance");
        return;
    }
    if (!runEvents) {
        // Without events only the object index changes: nothing is destroyed or created in the
        // eyes of the scripts.
        instance->ChangeObjectIndex(objectIndex);
        return;
    }
    // An instance whose destroy events already ran does not get them again. The flag is not set
    // here, so a later Command_Destroy still raises the destroy events of the new object.
    if (!(instance->m_InstanceFlags & INSTANCE_DESTROY_RAN)) {
        Perform_Event(instance, instance, kDestroyEvent, 0);
        Perform_Event(instance, instance, kCleanUpEvent, 0);
    }
    // The position between the event pairs decides whose code runs: changing from object 3 to 7
    // raises destroy and clean-up while the index is 3, then pre-create and create while it is 7.
    instance->ChangeObjectIndex(objectIndex);
    Perform_Event(instance, instance, kPreCreateEvent, 0);
    Perform_Event(instance, instance, kCreateEvent, 0);
}
