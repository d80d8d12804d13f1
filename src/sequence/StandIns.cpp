#include "sequence/StandIns.h"

#include <iterator>

bool Tags_Load(const uint8_t*, uint32_t, const uint8_t*) { return true; }
void SequenceManager_PerformInstanceEvents(CRoom*, int, int) {}
void SequenceManager_UpdateInstancesForRoom(CRoom*) {}
void ProcessSpriteMessageEvents() {}
void ResetSpriteMessageEvents() {}

StandInTable SequenceStandIns()
{
    static constexpr StandIn kEntries[] = {
        SOLVANE_STAND_IN(Tags_Load, "true, the chunk unread"),
        SOLVANE_STAND_IN(SequenceManager_PerformInstanceEvents, "nothing: no sequence instances"),
        SOLVANE_STAND_IN(SequenceManager_UpdateInstancesForRoom, "nothing"),
        SOLVANE_STAND_IN(ProcessSpriteMessageEvents, "nothing: no sprite messages"),
        SOLVANE_STAND_IN(ResetSpriteMessageEvents, "nothing"),
    };
    return {"sequence", kEntries, std::size(kEntries)};
}
