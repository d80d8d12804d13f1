#include "sequence/StandIns.h"

#include <iterator>

void INITIALIZE_Time_Main() {}
void FINALIZE_Time_Main() {}
bool Tags_Load(const uint8_t*, uint32_t, const uint8_t*) { return true; }
void TimeSources_Tick(int64_t) {}
void SequenceManager_PerformInstanceEvents(CRoom*, int, int) {}
void SequenceManager_UpdateInstancesForRoom(CRoom*) {}
void ProcessSpriteMessageEvents() {}
void ResetSpriteMessageEvents() {}
void TimeSources_HandleStep(int64_t) {}
void InitTimeFunctions() {}

StandInTable SequenceStandIns()
{
    static constexpr StandIn kEntries[] = {
        SOLVANE_STAND_IN(INITIALIZE_Time_Main, "nothing"),
        SOLVANE_STAND_IN(FINALIZE_Time_Main, "nothing"),
        SOLVANE_STAND_IN(Tags_Load, "true, the chunk unread"),
        SOLVANE_STAND_IN(TimeSources_Tick, "nothing: no time sources"),
        SOLVANE_STAND_IN(SequenceManager_PerformInstanceEvents, "nothing: no sequence instances"),
        SOLVANE_STAND_IN(SequenceManager_UpdateInstancesForRoom, "nothing"),
        SOLVANE_STAND_IN(ProcessSpriteMessageEvents, "nothing: no sprite messages"),
        SOLVANE_STAND_IN(ResetSpriteMessageEvents, "nothing"),
        SOLVANE_STAND_IN(TimeSources_HandleStep, "nothing: no time sources fire"),
        SOLVANE_STAND_IN(InitTimeFunctions, "nothing: no time-source functions are registered"),
    };
    return {"sequence", kEntries, std::size(kEntries)};
}
