// The selection that every event pass of a step makes. A pass takes a
// threshold from the creation counter; instances stamped later were created
// during the pass and are left for later passes. Walks read the successor
// before visiting, so an event may destroy its own instance.
#pragma once

#include <cstdint>

#include "object/EventDispatch.h"
#include "object/Instance.h"
#include "object/Object.h"
#include "object/ObjectLists.h"
#include "object/ObjectTable.h"
#include "room/Room.h"

// Dead, deactivated and provisionally dead instances.
constexpr uint32_t kPassSkipMask = INSTANCE_SKIP_MASK;
// The boundary and view passes also leave out view-space instances.
constexpr uint32_t kViewPassSkipMask = INSTANCE_SKIP_MASK | INSTANCE_DOMAIN_1;

inline int64_t TakePassThreshold() { return CInstance::ms_CurrentCreateCounter++; }

inline bool PassSelects(const CInstance* instance, int64_t threshold, uint32_t mask)
{
    return (instance->m_InstanceFlags & mask) == 0 && instance->m_CreateCounter <= threshold;
}

// Every object listed for the event, in list order.
template <typename Visit>
void ForEachObjectOfEvent(int type, int subtype, Visit&& visit)
{
    // Count and list are read afresh: event code cannot rebuild them, but a
    // stale pointer here would be silent.
    for (int32_t i = 0; i < obj_numb_event[type][subtype]; ++i)
        if (CObjectQB* object = Object_Data(obj_has_event[type][subtype][i])) visit(object);
}

// The object's own instances (a descendant's come through its own entry).
template <typename Visit>
void ForEachInstanceOfObject(CObjectQB* object, Visit&& visit)
{
    for (ObjectInstanceNode* node = object->m_Instances.First(); node;) {
        ObjectInstanceNode* next = node->m_pNext;
        visit(node->m_pInstance);
        node = next;
    }
}

// Every instance of every object listed for the event, unselected.
template <typename Visit>
void ForEachInstanceOfEvent(int type, int subtype, Visit&& visit)
{
    ForEachObjectOfEvent(type, subtype, [&](CObjectQB* object) { ForEachInstanceOfObject(object, visit); });
}

// The instances a pass with this threshold and mask visits for the event.
template <typename Visit>
void ForEachListedInstance(int type, int subtype, int64_t threshold, uint32_t mask, Visit&& visit)
{
    ForEachInstanceOfEvent(type, subtype, [&](CInstance* instance) {
        if (PassSelects(instance, threshold, mask)) visit(instance);
    });
}

// Runs the event on every instance that a pass with this threshold and mask
// visits, each through the dispatch filter with self as other. The event is
// looked up once per listed object, not once per instance.
inline void PerformListedEvent(int type, int subtype, int64_t threshold, uint32_t mask)
{
    ForEachObjectOfEvent(type, subtype, [&](CObjectQB* object) {
        const FoundEvent event = Event_Find(object, type, subtype);
        ForEachInstanceOfObject(object, [&](CInstance* instance) {
            if (PassSelects(instance, threshold, mask)) Perform_Event_Found(instance, event);
        });
    });
}

// The running room's active instances in list order, unselected.
template <typename Visit>
void ForEachActiveInstance(CRoom* room, Visit&& visit)
{
    if (!room) return;
    for (CInstance* instance = room->m_active.m_pFirst; instance;) {
        CInstance* next = instance->m_pNext;
        visit(instance);
        instance = next;
    }
}
