#include "sequence/StandIns.h"

#include <iterator>

void FINALIZE_Sequence_Main() {}
bool AnimCurve_Load(const uint8_t*, uint32_t, const uint8_t*) { return true; }
bool Sequence_Load(const uint8_t*, uint32_t, const uint8_t*) { return true; }
bool Sequence_Prepare() { return true; }
bool Tags_Load(const uint8_t*, uint32_t, const uint8_t*) { return true; }
void SequenceManager_PerformInstanceEvents(CRoom*, int, int) {}
void SequenceManager_UpdateInstancesForRoom(CRoom*) {}
void ProcessSpriteMessageEvents() {}
void ResetSpriteMessageEvents() {}

StandInTable SequenceStandIns()
{
    static constexpr StandIn kEntries[] = {
        SOLVANE_STAND_IN(FINALIZE_Sequence_Main, "nothing"),
        SOLVANE_STAND_IN(AnimCurve_Load, "true, the chunk unread"),
        SOLVANE_STAND_IN(Sequence_Load, "true, the chunk unread: no sequences"),
        SOLVANE_STAND_IN(Sequence_Prepare, "true"),
        SOLVANE_STAND_IN(Tags_Load, "true, the chunk unread"),
        SOLVANE_STAND_IN(SequenceManager_PerformInstanceEvents, "nothing: no sequence instances"),
        SOLVANE_STAND_IN(SequenceManager_UpdateInstancesForRoom, "nothing"),
        SOLVANE_STAND_IN(ProcessSpriteMessageEvents, "nothing: no sprite messages"),
        SOLVANE_STAND_IN(ResetSpriteMessageEvents, "nothing"),
    };
    return {"sequence", kEntries, std::size(kEntries)};
}
