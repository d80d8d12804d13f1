// Dispatching sequence events: the pending message and moment keyframes,
// broadcast with their event data map to the room's running sequence
// instances and to every instance with the broadcast event, and the
// sequences' own event methods called on their instances.
#include <string>

#include "core/RValue.h"
#include "core/RunGlobals.h"
#include "core/ScriptRef.h"
#include "data/DsAsyncMap.h"
#include "data/EventDataMap.h"
#include "object/EventDispatch.h"
#include "object/Instance.h"
#include "object/Object.h"
#include "object/ObjectInstanceList.h"
#include "object/ObjectLists.h"
#include "object/ObjectTable.h"
#include "room/LayerElements.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "sequence/SequenceEvents.h"
#include "sequence/SequenceInstance.h"
#include "sequence/SequenceObject.h"
#include "vm/MethodCalls.h"

namespace {

constexpr int32_t kBroadcastSubtype = 76;

// The method held by owner's variable `name`, called with no arguments on
// the instance; anything that is not a method (-1 when none was bound) is
// passed over.
void CallSequenceEventMethod(QXObjectBase* owner, const char* name, CSequenceInstance* instance)
{
    RValue* variable = owner->FindValue(name);
    if (!variable) return;
    CScriptRef* method = MethodOf(variable);
    if (!method) return;
    // The call's self is the instance, whatever the method was bound to.
    SetUndefined(&method->m_boundSelf);
    // The variable may be overwritten by the call; the method is what runs.
    RValue callee = *variable;
    RValue result;
    SetUndefined(&result);
    Call_RValue(instance, &result, &callee, 0, nullptr);
    RELEASE_RValue(&result);
}

// The method name of event (type, subtype), or null.
const char* SequenceEventMethodName(int32_t type, int32_t subtype)
{
    switch (type) {
    case EVENT_CREATE:
        return "event_create";
    case EVENT_DESTROY:
        return "event_destroy";
    case EVENT_STEP:
        return subtype == 0 ? "event_step" : subtype == 1 ? "event_step_begin" : subtype == 2 ? "event_step_end" : nullptr;
    case EVENT_OTHER:
        return subtype == 75 ? "event_async_system" : subtype == kBroadcastSubtype ? "event_broadcast_message" : nullptr;
    case EVENT_CLEANUP:
        return "event_clean_up";
    default:
        return nullptr;
    }
}

// The running sequence instance an element id of the room's list names,
// with its sequence; null for a missing element or instance, a paused or
// finished instance, or one whose sequence is gone.
CSequenceInstance* RunningSequenceInstance(CRoom* room, int32_t elementId, CSequence*& sequence)
{
    auto* element = ElementAs<CLayerSequenceElement>(CLayerManager::GetElementFromID(room, elementId));
    if (!element) return nullptr;
    CSequenceInstance* instance = g_SequenceManager.GetInstanceFromID(element->m_instanceIndex);
    if (!instance || instance->m_paused || instance->m_finished) return nullptr;
    sequence = g_SequenceManager.GetSequenceFromID(instance->m_sequence);
    return sequence ? instance : nullptr;
}

// Calls the method on every running sequence instance of the room, in the
// order the room built its elements (the list re-read after each call).
void CallOnRunningSequences(CRoom* room, const char* name)
{
    if (!room) return;
    for (int32_t i = 0; i < room->m_sequenceInstances.m_count; ++i) {
        CSequence* sequence = nullptr;
        if (CSequenceInstance* instance = RunningSequenceInstance(room, room->m_sequenceInstances.m_data[i], sequence))
            CallSequenceEventMethod(sequence, name, instance);
    }
}

// Every instance with the broadcast event that existed before the dispatch
// began, each running the event on itself.
void PerformBroadcastEvent()
{
    const int64_t stamp = CInstance::ms_CurrentCreateCounter++;
    for (int32_t i = 0; i < obj_numb_event[EVENT_OTHER][kBroadcastSubtype]; ++i) {
        CObjectQB* object = Object_Data(obj_has_event[EVENT_OTHER][kBroadcastSubtype][i]);
        if (!object) continue;
        for (ObjectInstanceNode* node = object->m_Instances.First(); node;) {
            ObjectInstanceNode* next = node->m_pNext;
            CInstance* instance = node->m_pInstance;
            if (instance && (instance->m_InstanceFlags & INSTANCE_SKIP_MASK) == 0 && instance->m_CreateCounter <= stamp)
                Perform_Event(instance, instance, EVENT_OTHER, kBroadcastSubtype);
            node = next;
        }
    }
}

// One broadcast per message text of each pending entry, in order; entries
// appended by receivers are reached in the same pass.
void DispatchMessageList(SeqMessageEvent*& list, int32_t& count, const char* eventType)
{
    for (int32_t i = 0; i < count; ++i) {
        const SeqMessageEvent entry = list[i];
        auto* keyframe = dynamic_cast<Keyframe<CMessageEventKey>*>(entry.keyframe);
        if (!keyframe) continue;
        for (size_t m = 0;; ++m) {
            auto first = keyframe->m_channels->begin();
            if (first == keyframe->m_channels->end() || !first->v) break;
            const CMessageEventKey* key = first->v;
            if (m >= key->m_events.size()) break;
            const std::string text = key->m_events[m];
            const char* const noText = nullptr;
            g_EventDataMap = CreateDsMap(3, "event_type", 0.0, eventType, "element_id", double(entry.id), noText,
                                         "message", 0.0, text.c_str());
            CallOnRunningSequences(g_RunningRoom, "event_broadcast_message");
            PerformBroadcastEvent();
            if (g_EventDataMap >= 0) DestroyDsMap(g_EventDataMap, true);
            g_EventDataMap = -1;
        }
    }
}

} // namespace

void ProcessMessageEvents() { DispatchMessageList(pMessageEvents, numMessageEvents, "sequence event"); }

void ProcessSpriteMessageEvents()
{
    DispatchMessageList(pSpriteMessageEvents, numSpriteMessageEvents, "sprite event");
}

void ProcessMomentEvents()
{
    for (int32_t i = 0; i < numMomentEvents; ++i) {
        const SeqMomentEvent entry = pMomentEvents[i];
        auto* keyframe = dynamic_cast<Keyframe<CMomentEventKey>*>(entry.keyframe);
        if (!keyframe || !entry.instance) continue;
        auto first = keyframe->m_channels->begin();
        if (first == keyframe->m_channels->end() || !first->v) continue;
        CallSequenceEventMethod(first->v, "event", entry.instance);
    }
}

void CSequenceManager::PerformInstanceEvents(CRoom* room, int32_t type, int32_t subtype)
{
    const char* name = SequenceEventMethodName(type, subtype);
    if (name) CallOnRunningSequences(room, name);
}

void CSequenceManager::HandleInstanceEvent(CSequenceInstance* instance, int32_t type, int32_t subtype)
{
    const char* name = SequenceEventMethodName(type, subtype);
    if (!name || !instance) return;
    if (CSequence* sequence = GetSequenceFromID(instance->m_sequence)) CallSequenceEventMethod(sequence, name, instance);
}
