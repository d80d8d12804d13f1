#include "object/EventDispatch.h"

#include "core/Error.h"
#include "core/FrameState.h"
#include "object/Event.h"
#include "object/Instance.h"
#include "object/Object.h"
#include "object/ObjectTable.h"
#include "object/RoomLink.h"

int32_t Current_Event_Type = 0;
int32_t Current_Event_Number = 0;
int32_t Current_Object = 0;
int32_t Current_Action_Index = 0;
int32_t g_EventDepth = 0;

namespace {

// Types that persistent instances (or instances of a persistent room) still
// receive while a room change is pending: create, destroy, alarm, other and
// pre-create.
constexpr uint32_t kPendingRoomChangeTypes = 0x4087;

bool AllowedDuringRoomChange(int type)
{
    return type >= 0 && type <= EVENT_PRE_CREATE && ((kPendingRoomChangeTypes >> type) & 1) != 0;
}

bool RoomChangePending() { return g_PendingRoom != ROOM_NONE; }

// The nesting depth and the current event as they were before the event,
// restored however the event ends: a script error that leaves the code
// must not leave a nesting level or another event's identity behind.
class EventRunScope {
public:
    EventRunScope()
        : m_depth(g_EventDepth), m_object(Current_Object), m_type(Current_Event_Type), m_number(Current_Event_Number)
    {
        ++g_EventDepth;
    }
    ~EventRunScope()
    {
        g_EventDepth = m_depth;
        Current_Object = m_object;
        Current_Event_Type = m_type;
        Current_Event_Number = m_number;
    }
    EventRunScope(const EventRunScope&) = delete;
    EventRunScope& operator=(const EventRunScope&) = delete;

    int32_t DepthTaken() const { return m_depth; }

private:
    int32_t m_depth;
    int32_t m_object;
    int32_t m_type;
    int32_t m_number;
};

// The dispatch filter: whether self may receive the event now.
bool MayReceive(const CInstance* self, int type, bool ignoreRoomChange)
{
    if (!RoomLink_HasRoom()) return false;
    const uint32_t flags = self->m_InstanceFlags;
    if (type == EVENT_CLEANUP) return !g_CodeErrorOccurred && (flags & INSTANCE_CREATED);
    if (flags & INSTANCE_DOMAIN_1) return true;
    if (!RoomChangePending() || ignoreRoomChange) return true;
    return ((flags & INSTANCE_PERSISTENT) || RoomLink_IsPersistent()) && AllowedDuringRoomChange(type);
}

// Only instances receive events; anything else is reported and, when the
// report returns (errors suppressed), nothing is dispatched to it.
bool IsInstance(CInstance* self)
{
    if (reinterpret_cast<QXObjectBase*>(self)->m_kind == OBJECT_KIND_INSTANCE) return true;
    QXError("Attempt to dispatch event on non-instance object");
    return false;
}

} // namespace

namespace {

// Runs an event already found: the nesting limit, the current event and the
// event's code.
void RunEvent(CInstance* self, CInstance* other, const CEvent* event, int type, int subtype)
{
    EventRunScope scope;
    if (scope.DepthTaken() >= kMaxEventDepth) {
        QXError("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting");
        return;
    }
    Current_Object = event->m_OwnerObjectID;
    Current_Event_Type = type;
    Current_Event_Number = subtype;
    if (event->m_pCode) event->Execute(self, other);
}

} // namespace

void Perform_Event_Object_ASync(CInstance* self, CInstance* other, int objectIndex, int type, int subtype)
{
    const CObjectQB* object = Object_Data(objectIndex);
    if (!object) return;
    if (const CEvent* event = object->GetEventRecursive(type, subtype)) RunEvent(self, other, event, type, subtype);
}

bool Perform_Event_Object(CInstance* self, CInstance* other, int objectIndex, int type, int subtype,
                          bool ignoreRoomChange)
{
    if (!self || !IsInstance(self) || !MayReceive(self, type, ignoreRoomChange)) return false;
    Perform_Event_Object_ASync(self, other, objectIndex, type, subtype);
    return true;
}

bool Perform_Event(CInstance* self, CInstance* other, int type, int subtype)
{
    if (!self || !IsInstance(self) || !MayReceive(self, type, false)) return false;
    try {
        Perform_Event_Object_ASync(self, other, self->m_ObjectIndex, type, subtype);
    } catch (const QXQBLException& e) {
        // An event that ended in an exception did not run to its end.
        QXCatchQBLException(e);
        return false;
    }
    return true;
}

FoundEvent Event_Find(const CObjectQB* object, int type, int subtype)
{
    return {object->m_index, type, subtype, object->GetEventRecursive(type, subtype)};
}

bool Perform_Event_Found(CInstance* self, const FoundEvent& found)
{
    if (self->m_ObjectIndex != found.objectIndex) return Perform_Event(self, self, found.type, found.subtype);
    if (!IsInstance(self) || !MayReceive(self, found.type, false)) return false;
    if (!found.event) return true;
    try {
        RunEvent(self, self, found.event, found.type, found.subtype);
    } catch (const QXQBLException& e) {
        QXCatchQBLException(e);
        return false;
    }
    return true;
}

void Perform_Event_All(int type, int subtype)
{
    if (RoomChangePending() || !RoomLink_HasRoom()) return;
    for (CInstance* instance = RoomLink_FirstActive(); instance;) {
        const uint32_t flags = instance->m_InstanceFlags;
        bool run;
        if (flags & INSTANCE_SKIP_MASK)
            run = false;
        else if (type == EVENT_CLEANUP)
            run = !g_CodeErrorOccurred && (flags & INSTANCE_CREATED);
        else if (AllowedDuringRoomChange(type))
            run = (flags & (INSTANCE_PERSISTENT | INSTANCE_DOMAIN_1)) || !RoomChangePending() || RoomLink_IsPersistent();
        else
            run = (flags & INSTANCE_DOMAIN_1) || !RoomChangePending();
        if (run) Perform_Event_Object_ASync(instance, instance, instance->m_ObjectIndex, type, subtype);
        instance = instance->m_pNext;
    }
}
