// A room's sequence element plays through a sequence instance made when
// the element's run-time data is built and freed when it is cleaned.
#include "core/CollectorHooks.h"
#include "core/Console.h"
#include "room/LayerElements.h"
#include "room/Room.h"
#include "room/RoomSequenceHook.h"
#include "sequence/SequenceInstance.h"
#include "sequence/SequenceManager.h"
#include "sequence/SequenceObject.h"

namespace {

// Ties the life of a sequence instance to a room's layer element: building creates and registers
// one, cleaning runs its last event and frees it. The element keeps the instance's id, with -1 for
// none.
bool BuildSequenceElementRuntimeData(CRoom* room, CLayer*, CLayerSequenceElement* element)
{
    CSequenceInstance* instance = g_SequenceManager.GetNewInstance();
    if (!instance) {
        dbg_csol.Output("Couldn't create new sequence instance for layer element\n");
        return false;
    }
    instance->m_sequence = element->m_sequenceIndex;
    instance->m_headPosition = element->m_headPosition;
    // If the sequence is missing, the instance is still registered, but its speed scale is not set
    // from the element.
    if (CSequence* sequence = g_SequenceManager.GetSequenceFromID(element->m_sequenceIndex)) {
        DeterminePotentialRoot(instance, sequence);
        instance->m_speedScale = element->m_playbackSpeed;
    }
    room->AddSeqInstance(element->m_id);
    // The id is stored before the create event, so script run there can reach the instance through
    // the element.
    element->m_instanceIndex = instance->m_id;
    g_SequenceManager.HandleInstanceEvent(instance, 0, 0);
    return true;
}

void CleanSequenceElementRuntimeData(CRoom*, CLayerSequenceElement* element)
{
    CSequenceInstance* instance = g_SequenceManager.GetInstanceFromID(element->m_instanceIndex);
    element->m_instanceIndex = -1;
    if (!instance) return;
    // This event needs a live instance, so it must come before the free.
    g_SequenceManager.HandleInstanceEvent(instance, 12, 0);
    g_SequenceManager.FreeInstance(instance);
}

} // namespace

void Sequence_InstallElementHooks()
{
    Room_SetSequenceElementHooks(BuildSequenceElementRuntimeData, CleanSequenceElementRuntimeData);
}
