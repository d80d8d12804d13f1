// Making instances: instance_create_depth, instance_create_layer and
// instance_copy.
#include "core/Error.h"
#include "core/RunGlobals.h"
#include "object/EventDispatch.h"
#include "object/bindings/InstanceFunctions.h"
#include "object/bindings/InstanceFunctionsShared.h"
#include "room/InstanceCommands.h"
#include "room/Room.h"
#include "room/RoomTable.h"
#include "vm/ArgumentReaders.h"

using namespace instance_functions;

namespace {

// Used by F_InstanceCopy, which raises both events itself; the two creating functions leave events
// to their commands.
constexpr int kCreateEvent = 0;
constexpr int kPreCreateEvent = 14;
// Flags that say which lists and trees the source is on: they are not the
// copy's, which starts on none of them.
constexpr uint32_t kListMembershipFlags = INSTANCE_ON_LAYER | INSTANCE_IN_TREE | INSTANCE_OBJECT_CHANGED |
                                          INSTANCE_ON_DEACTIVE_LIST;

// The optional struct of initial variables: a struct or undefined.
QXObjectBase* ReadVariables(int argc, RValue* args)
{
    // args[4] may be read just when a fifth argument was passed. Undefined counts as no struct.
    // Another kind raises an error, and should QXError return, the creation goes on without
    // variables.
    if (argc < 5) return nullptr;
    if (args[4].Kind() == VALUE_OBJECT) return args[4].pObj;
    if (args[4].Kind() != VALUE_UNDEFINED) QXError("argument 5 needs to be a struct");
    return nullptr;
}

} // namespace

void F_InstanceCreateDepth(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A failed creation answers the reference -1 here, noone for the layer form.
    SetInstanceRef(result, -1);
    if (argc < 4) {
        QXError("Insufficient arguments for instance_create_depth");
        return;
    }
    // The struct is checked before anything is created, so a wrong fifth argument is reported
    // first.
    QXObjectBase* variables = ReadVariables(argc, args);
    const int32_t object = QXGetInt32(args, 3);
    const float x = QXGetFloat(args, 0);
    const float y = QXGetFloat(args, 1);
    const int32_t depth = QXGetInt32(args, 2);
    // A null instance leaves the reference set at the top as the answer.
    if (CInstance* instance = Command_Create_Depth(object, x, y, depth, nullptr, variables))
        SetInstanceRef(result, instance->m_ID);
}

void F_InstanceCreateLayer(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Set first, so that the early return and a failed creation both answer noone.
    SetInstanceRef(result, kNoone);
    if (argc < 4) {
        QXError("Insufficient arguments for instance_create_layer");
        return;
    }
    QXObjectBase* variables = ReadVariables(argc, args);
    const int32_t object = QXGetInt32(args, 3);
    const float x = QXGetFloat(args, 0);
    const float y = QXGetFloat(args, 1);
    // A string names the layer, and any other kind is read as a numeric layer id.
    CInstance* instance = args[2].Kind() == VALUE_STRING
                              ? Command_Create_Layer(object, x, y, QXGetString(args, 2), nullptr, variables)
                              : Command_Create_Layer(object, x, y, QXGetInt32(args, 2), nullptr, variables);
    if (instance) SetInstanceRef(result, instance->m_ID);
}

void F_InstanceCopy(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    // This plain -1 is the answer when no room runs or self is not an instance.
    SetReal(&result, -1.0);
    if (!g_RunningRoom) return;
    const bool performEvents = QXGetBool(args, 0);
    CInstance* source = InstanceOf(self);
    if (!source) {
        QXError("instance_copy : source is not an instance");
        return;
    }
    const int32_t id = Room_NextInstanceId();
    auto* copy = new CInstance(source->x, source->y, id, source->m_ObjectIndex, false);
    // Assign brings over the source's state, so the new id is written again after it, and the
    // copied list flags are cleared before AddInstance links the copy into the room.
    copy->Assign(source, true);
    copy->m_ID = id;
    copy->m_InstanceFlags &= ~kListMembershipFlags;
    g_RunningRoom->AddInstance(copy);
    if (performEvents) {
        // Pre-create runs first, and INSTANCE_CREATED is set between the two events, so code in
        // the create event sees it set. Without performEvents neither event runs and this function
        // does not set the flag.
        Perform_Event(copy, copy, kPreCreateEvent, 0);
        copy->m_InstanceFlags |= INSTANCE_CREATED;
        Perform_Event(copy, copy, kCreateEvent, 0);
    }
    SetInstanceRef(result, copy->m_ID);
}
