/*
 * Plays a room's sequence elements for one step. Each element's instance has its head advanced and
 * wrapped, its tracks walked under the element's transform, and its message and moment events
 * collected. The collected events are reset before the first element and processed after the last,
 * so the three stages must keep that order.
 */
#include "sequence/SequenceStep.h"

#include <cmath>

#include "core/Timing.h"
#include "room/Layer.h"
#include "room/LayerElements.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "sequence/SequenceEvents.h"
#include "sequence/SequenceInstance.h"
#include "sequence/SequenceManager.h"
#include "sequence/SequenceObject.h"
#include "sequence/SequenceWrapping.h"
#include "sequence/TrackMatrix.h"

void SequenceElementTransform(const CLayerSequenceElement* element, const CSequence* sequence, qxMatrix& out)
{
    // The early return below relies on this identity already being in out. A missing layer counts
    // as a zero offset.
    qxMatrix::Identity(&out);
    const CLayer* layer = element->m_layer;
    const float layerX = layer ? layer->m_xOffset : 0.0f;
    const float layerY = layer ? layer->m_yOffset : 0.0f;
    if (sequence->m_xorigin == 0.0f && sequence->m_yorigin == 0.0f && element->m_x == 0.0f && element->m_y == 0.0f &&
        element->m_angle == 0.0f && element->m_xscale == 1.0f && element->m_yscale == 1.0f && layerX == 0.0f &&
        layerY == 0.0f)
        return;
    MultiplyTrackMatrix(out, element->m_x + layerX, element->m_y + layerY, element->m_xscale, element->m_yscale,
                        element->m_angle, sequence->m_xorigin, sequence->m_yorigin);
}

void CSequenceManager::UpdateInstancesForRoom(CRoom* room)
{
    if (!room) return;
    ResetMessageAndMomentEvents();
    // The count is read again each time: an element's handlers may add or
    // remove sequence elements.
    for (int32_t i = 0; i < room->m_sequenceInstances.m_count; ++i) {
        CLayerElementBase* found = CLayerManager::GetElementFromID(room, room->m_sequenceInstances.m_data[i]);
        if (auto* element = ElementAs<CLayerSequenceElement>(found)) EvaluateLayerSequenceElement(element, false);
    }
    ProcessMessageEvents();
    ProcessMomentEvents();
}

// With drawOnly the tracks are walked but the head stays put and no events are collected. An
// unchanged element is skipped when drawing, finished, or paused with its instances already set
// up; a paused one not yet set up still gets through.
void CSequenceManager::EvaluateLayerSequenceElement(CLayerSequenceElement* element, bool drawOnly)
{
    if (!element) return;
    CSequenceInstance* instance = GetInstanceFromID(element->m_instanceIndex);
    if (!instance) return;
    // An element that script changed is always evaluated again.
    if (element->m_dirtyFlags == 0 &&
        (drawOnly || (instance->m_paused && instance->m_instancesSetUp) || instance->m_finished))
        return;

    const double fps = g_GameTimer.GetFPS();
    instance->m_wrappedThisStep = false;
    CSequence* sequence = GetSequenceFromID(instance->m_sequence);
    if (!instance->m_instancesSetUp) {
        if (sequence) {
            SeqStackEntry setupEntry(sequence);
            instance->SetupInstances(sequence->m_firstTrack, -1, -1, element->m_layer ? element->m_layer->m_id : -1);
            instance->SetupAudioEmitters(sequence->m_firstTrack);
        }
        instance->m_instancesSetUp = true;
    }
    if (!sequence) return;

    SeqStackEntry sequenceEntry(sequence);
    // Kept because m_finished is overwritten below, while both the advance and the event
    // collection need its state from before this step.
    const bool wasFinished = instance->m_finished;
    instance->m_lastHeadPosition = instance->m_headPosition;
    if (!drawOnly && !instance->m_paused && !wasFinished) {
        float step = sequence->m_playbackSpeed;
        // Type 0 speeds are per second, others per step. At speed 30 and 60 fps the step is 0.5;
        // with direction -1 and scale 2, a head at 10 moves to 9.
        if (sequence->m_playbackSpeedType == 0) step = float(double(step) / fps);
        instance->m_headPosition =
            std::fma(instance->m_headDirection * instance->m_speedScale, step, instance->m_headPosition);
    }

    bool finished = false;
    bool wrapped = false;
    HandleSequenceWrapping(sequence, instance->m_headPosition, instance->m_headDirection, finished, wrapped);
    instance->m_wrappedThisStep = wrapped;

    qxMatrix transform;
    SequenceElementTransform(element, sequence, transform);
    // Force is false, so nodes already evaluated at this head keep their values; a moved element
    // with a still head just gets its new transform.
    HandleUpdateTracks(element, sequence, instance, &instance->m_activeTracks, instance, transform, nullptr,
                       sequence->m_firstTrack, instance->m_headPosition, instance->m_lastHeadPosition,
                       instance->m_headDirection, false);

    // The step on which a sequence finishes still collects its events.
    if (!drawOnly && !instance->m_paused && !wasFinished) {
        HandleMessageEvents(instance, sequence, element->m_id, fps);
        HandleMomentEvents(instance, sequence, fps);
    }
    if (finished) {
        instance->SetInstanceInSequenceStatus(false);
        instance->StopAllSoundsAndKeepEmitters();
    }
    instance->m_finished = finished;
    // The returns for a missing instance or sequence come earlier and leave the flags set, so such
    // an element is tried again.
    element->m_dirtyFlags = 0;
}
