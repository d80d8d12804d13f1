/*
 * Turns a with-target into a walk over instances. The iterator is a small state machine: the
 * constructor picks the starting state, Settle moves on to the next match or to the end, and Next
 * steps past the current one and settles again. An object target goes through the object's own
 * list, then the change list, the pending set and, on request, the deactivated list. The functions
 * below the iterator filter that walk by instance flags, and the last one registers them with the
 * instance services.
 */
#include "object/WithIterator.h"

#include "core/InstanceIds.h"
#include "core/ObjectBase.h"
#include "object/Instance.h"
#include "object/InstanceDeferred.h"
#include "object/InstanceIdTable.h"
#include "object/Object.h"
#include "object/ObjectModule.h"
#include "object/ObjectTable.h"
#include "object/RoomLink.h"
#include "vm/InstanceServices.h"

namespace {

constexpr int32_t kTargetSelf = -1;
constexpr int32_t kTargetOther = -2;
constexpr int32_t kTargetAll = -3;
constexpr int32_t kTargetGlobal = -5;

// A bare cast that checks nothing: self, other or the global object may not be an instance, which
// is why WithObj_FirstLive looks at m_kind before the flags.
CInstance* AsRecord(QXObjectBase* object) { return reinterpret_cast<CInstance*>(object); }

} // namespace

WithObjIterator::WithObjIterator(int32_t target, QXObjectBase* self, QXObjectBase* other, bool includeDeactivated)
    : m_target(target), m_includeDeactivated(includeDeactivated)
{
    QXObjectBase* single = nullptr;
    switch (target) {
    case kTargetSelf: single = self; break;
    case kTargetOther: single = other; break;
    case kTargetGlobal: single = pGlobal; break;
    case kTargetAll:
        m_state = State::RoomList;
        m_pListInstance = RoomLink_FirstActive();
        Settle();
        return;
    default:
        // Numbers from kFirstInstanceId up are instance ids and lower ones object indices. An id
        // or index that finds nothing leaves single null, so the walk starts out done.
        if (target >= kFirstInstanceId) {
            single = CInstance::ms_ID2Instance.Find(target);
        } else if (CObjectQB* object = Object_Data(target)) {
            m_pObject = object;
            m_state = State::ObjectList;
            m_pNode = object->m_InstancesRecursive.First();
            Settle();
            return;
        }
        break;
    }
    m_pCurrent = AsRecord(single);
    m_state = single ? State::Single : State::Done;
}

// Matches the object itself by index or any descendant through its parent chain; needed for the
// lists that mix instances of different objects.
bool WithObjIterator::OfObject(const CInstance* instance) const
{
    return instance->m_ObjectIndex == m_target || (instance->m_pObject && instance->m_pObject->IsDecendentOf(m_target));
}

// Stays put when the current position already holds a match, so it serves both the constructor and
// Next. A break leaves only the switch, and the loop then tries the state just set; a return means
// m_pCurrent is final, null when done.
void WithObjIterator::Settle()
{
    for (;;) {
        switch (m_state) {
        case State::Done:
        case State::Single:
            if (m_state == State::Done) m_pCurrent = nullptr;
            return;
        case State::RoomList:
            m_pCurrent = m_pListInstance;
            if (!m_pCurrent) m_state = State::Done;
            return;
        case State::ObjectList:
            if (m_pNode) {
                m_pCurrent = m_pNode->m_pInstance;
                return;
            }
            m_state = State::ChangeList;
            m_index = 0;
            break;
        case State::ChangeList:
            // The count is read again on each pass, so entries added during the walk are still
            // reached. An instance may have been met on the object's list already; the iterator
            // does not filter such repeats.
            for (; m_index < g_InstanceChangeArray.Count(); ++m_index) {
                CInstance* instance = g_InstanceChangeArray.At(m_index);
                if (OfObject(instance)) {
                    m_pCurrent = instance;
                    return;
                }
            }
            m_state = State::PendingSet;
            m_index = 0;
            break;
        case State::PendingSet:
            // The set may grow under the walk: read its elements afresh each time.
            if (const InstanceSet* set = g_InstanceActivateDeactive) {
                for (; m_index < set->GetCapacity(); ++m_index) {
                    if (!set->IsUsed(m_index)) continue;
                    CInstance* instance = set->GetElements()[m_index].k;
                    // Only entries flagged as being on the deactivated list count here.
                    if ((instance->m_InstanceFlags & INSTANCE_ON_DEACTIVE_LIST) && OfObject(instance)) {
                        m_pCurrent = instance;
                        return;
                    }
                }
            }
            if (m_includeDeactivated) {
                m_state = State::DeactivatedList;
                m_pListInstance = RoomLink_FirstDeactive();
            } else {
                m_state = State::Done;
            }
            break;
        // Reached only from an object target with m_includeDeactivated set; the walk over all
        // instances ends with the active list.
        case State::DeactivatedList:
            while (m_pListInstance && !OfObject(m_pListInstance)) m_pListInstance = m_pListInstance->m_pNext;
            if (m_pListInstance) {
                m_pCurrent = m_pListInstance;
                return;
            }
            m_state = State::Done;
            break;
        }
    }
}

// The link is read from the current node at the time of the step, so that node must still be valid
// and linked when this is called.
void WithObjIterator::Next()
{
    switch (m_state) {
    case State::Done: return;
    case State::Single: m_state = State::Done; break;
    case State::RoomList:
    case State::DeactivatedList: m_pListInstance = m_pListInstance->m_pNext; break;
    case State::ObjectList: m_pNode = m_pNode->m_pNext; break;
    case State::ChangeList:
    case State::PendingSet: ++m_index; break;
    }
    Settle();
}

QXObjectBase* WithObj_FirstLive(int target, QXObjectBase* self, QXObjectBase* other)
{
    for (WithObjIterator it(target, self, other, false); *it; it.Next()) {
        auto* object = reinterpret_cast<QXObjectBase*>(*it);
        // Objects that are not instances are returned at once, since the flags tested next belong
        // to CInstance.
        if (object->m_kind != OBJECT_KIND_INSTANCE) return object;
        if (!((*it)->m_InstanceFlags & (INSTANCE_DEAD | INSTANCE_PROVISIONALLY_DEAD))) return object;
    }
    return nullptr;
}

namespace {

// Only created instances that are neither dead, deactivated nor
// provisionally dead are with-targets.
constexpr uint32_t kWithActiveMask =
    INSTANCE_DEAD | INSTANCE_DEACTIVATED | INSTANCE_CREATED | INSTANCE_PROVISIONALLY_DEAD;

inline bool IsWithTarget(const CInstance* instance)
{
    // One masked compare tests all four flags: created must be set and the other three clear.
    return (instance->m_InstanceFlags & kWithActiveMask) == INSTANCE_CREATED;
}

// An instance's with-block node marks it taken, so one found twice (on its
// object's list and on the change list) is collected once.
InstanceLinkNode g_WithTaken;

} // namespace

// Works in two phases: the walk marks and gathers each target, then the marks are removed. The
// result is a snapshot, so running code on the targets afterwards can't disturb the iteration.
void WithTargets_Collect(int target, QXObjectBase* self, QXObjectBase* other, std::vector<QXObjectBase*>& found)
{
    found.clear();
    for (WithObjIterator it(target, self, other, false); *it; it.Next()) {
        CInstance* instance = *it;
        if (!IsWithTarget(instance)) continue;
        InstanceLinkNode& node = instance->m_IterLink;
        // The address of g_WithTaken serves as the mark, which finds repeats without searching
        // found.
        if (node.m_pList == &g_WithTaken) continue;
        node.m_pList = &g_WithTaken;
        found.push_back(instance);
    }
    // Without this reset the next collection would take these instances for repeats and skip them.
    for (QXObjectBase* object : found) static_cast<CInstance*>(object)->m_IterLink.m_pList = nullptr;
}

// Gives null both for an unknown id and for an instance that fails the same flag test as the
// collected targets.
QXObjectBase* WithTargets_Instance(int id)
{
    CInstance* instance = CInstance::ms_ID2Instance.Find(id);
    return instance && IsWithTarget(instance) ? instance : nullptr;
}

void Object_ConnectInstanceServices()
{
    // The entries are matched by position, so their order must follow that of the services they
    // fill.
    InstanceServices_Connect(
        {WithObj_FirstLive, Object_Exists, Object_Name, WithTargets_Collect, WithTargets_Instance});
}
