#include "sequence/StandIns.h"

#include <iterator>

bool Tags_Load(const uint8_t*, uint32_t, const uint8_t*) { return true; }
void SequenceManager_UpdateInstancesForRoom(CRoom*) {}

StandInTable SequenceStandIns()
{
    static constexpr StandIn kEntries[] = {
        SOLVANE_STAND_IN(Tags_Load, "true, the chunk unread"),
        SOLVANE_STAND_IN(SequenceManager_UpdateInstancesForRoom, "nothing"),
    };
    return {"sequence", kEntries, std::size(kEntries)};
}

// Scaffolds for the handlers and events being built alongside the per-step
// evaluation: each goes when its real definition lands.
#include "sequence/SequenceEvents.h"
#include "sequence/SequenceManager.h"

void CSequenceManager::HandleSpriteTrackUpdate(TrackEvalNode*, TrackEval*, CSequenceInstance*, CSequenceGraphicTrack*,
                                               float, float, float, float, float)
{
}
void CSequenceManager::HandleTextTrackUpdate(TrackEval*, CSequenceTextTrack*, float, float) {}
void CSequenceManager::HandleAudioTrackUpdate(CSequence*, CSequenceInstance*, TrackEval*, const qxMatrix&,
                                              CSequenceAudioTrack*, float, float, float)
{
}
void CSequenceManager::HandleInstanceTrackUpdate(CLayerSequenceElement*, CSequence*, CSequenceInstance*, TrackEval*,
                                                 const qxMatrix&, CSequenceInstanceTrack*, float)
{
}
void CSequenceManager::HandleParticleTrackUpdate(CSequence*, CSequenceInstance*, TrackEval*, const qxMatrix&,
                                                 CSequenceParticleTrack*, float)
{
}
void CSequenceManager::UpdateInstancesForRoom(CRoom*) {}
void CSequenceManager::EvaluateLayerSequenceElement(CLayerSequenceElement*, bool) {}
void CSequenceManager::HandleUpdateTracks(CLayerSequenceElement*, CSequence*, CSequenceInstance*, TrackEvalNode**,
                                          QXObjectBase*, qxMatrix&, CSequenceBaseTrack*, CSequenceBaseTrack*, float,
                                          float, float, bool)
{
}
void CSequenceManager::HandleSequenceTrackUpdate(CLayerSequenceElement*, CSequence*, CSequenceInstance*, TrackEval*,
                                                 TrackEvalNode**, TrackEvalNode*, qxMatrix&, CSequenceBaseTrack*,
                                                 float, float, float, bool, bool)
{
}
