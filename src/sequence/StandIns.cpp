#include "sequence/StandIns.h"

#include <iterator>

bool Tags_Load(const uint8_t*, uint32_t, const uint8_t*) { return true; }
void SequenceManager_PerformInstanceEvents(CRoom*, int, int) {}
void ProcessSpriteMessageEvents() {}
void ResetSpriteMessageEvents() {}

StandInTable SequenceStandIns()
{
    static constexpr StandIn kEntries[] = {
        SOLVANE_STAND_IN(Tags_Load, "true, the chunk unread"),
        SOLVANE_STAND_IN(SequenceManager_PerformInstanceEvents, "nothing: no sequence instances"),
        SOLVANE_STAND_IN(ProcessSpriteMessageEvents, "nothing: no sprite messages"),
        SOLVANE_STAND_IN(ResetSpriteMessageEvents, "nothing"),
    };
    return {"sequence", kEntries, std::size(kEntries)};
}

// Scaffolds for the handlers and events being built alongside the per-step
// evaluation: each goes when its real definition lands.
#include "sequence/SequenceEvents.h"
#include "sequence/SequenceManager.h"

void CSequenceManager::PerformInstanceEvents(CRoom*, int32_t, int32_t) {}
void CSequenceManager::HandleInstanceEvent(CSequenceInstance*, int32_t, int32_t) {}
void HandleMessageEvents(CSequenceInstance*, CSequence*, int32_t, double) {}
void HandleMomentEvents(CSequenceInstance*, CSequence*, double) {}
void HandleSpriteMessageEvents(const CSpriteSequence*, int32_t, double, float, float, float, float) {}
void HandleSpriteSequenceMessageEvents(TrackEvalNode*, CSequenceBaseTrack*, CSequenceInstance*, float, float, float,
                                       float, const CSpriteSequence*, int32_t, KeyframeBase*, IKeyframeStore*)
{
}
void ResetMessageAndMomentEvents() {}
void ProcessMessageEvents() {}
void ProcessMomentEvents() {}
