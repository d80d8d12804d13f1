#include "sequence/StandIns.h"

#include <iterator>

void INITIALIZE_Time_Main() {}
void FINALIZE_Time_Main() {}
void FINALIZE_Sequence_Main() {}
void FINALIZE_Timeline_Main() {}
bool AnimCurve_Load(const uint8_t*, uint32_t, const uint8_t*) { return true; }
bool Sequence_Load(const uint8_t*, uint32_t, const uint8_t*) { return true; }
bool Sequence_Prepare() { return true; }
bool Tags_Load(const uint8_t*, uint32_t, const uint8_t*) { return true; }
void TimeLine_Init() {}
bool TimeLine_Load(const uint8_t*, uint32_t, const uint8_t*) { return true; }
bool TimeLine_Prepare() { return true; }
void TimeLine_Quit() {}
void TimeSources_Tick(int64_t) {}
void SequenceManager_PerformInstanceEvents(CRoom*, int, int) {}
void SequenceManager_UpdateInstancesForRoom(CRoom*) {}
void ProcessSpriteMessageEvents() {}
void ResetSpriteMessageEvents() {}
CTimeLine* TimeLine_Data(int32_t) { return nullptr; }
void Perform_Event_TimeLine(CInstance*, CInstance*, int32_t, int32_t) {}
void TimeSources_HandleStep(int64_t) {}
void InitTimeFunctions() {}
const char* TimeLine_Name(int32_t) { return "<undefined>"; }

StandInTable SequenceStandIns()
{
    static constexpr StandIn kEntries[] = {
        SOLVANE_STAND_IN(INITIALIZE_Time_Main, "nothing"),
        SOLVANE_STAND_IN(FINALIZE_Time_Main, "nothing"),
        SOLVANE_STAND_IN(FINALIZE_Sequence_Main, "nothing"),
        SOLVANE_STAND_IN(FINALIZE_Timeline_Main, "nothing"),
        SOLVANE_STAND_IN(AnimCurve_Load, "true, the chunk unread"),
        SOLVANE_STAND_IN(Sequence_Load, "true, the chunk unread: no sequences"),
        SOLVANE_STAND_IN(Sequence_Prepare, "true"),
        SOLVANE_STAND_IN(Tags_Load, "true, the chunk unread"),
        SOLVANE_STAND_IN(TimeLine_Init, "nothing"),
        SOLVANE_STAND_IN(TimeLine_Load, "true, the chunk unread: no timelines"),
        SOLVANE_STAND_IN(TimeLine_Prepare, "true"),
        SOLVANE_STAND_IN(TimeLine_Quit, "nothing"),
        SOLVANE_STAND_IN(TimeSources_Tick, "nothing: no time sources"),
        SOLVANE_STAND_IN(SequenceManager_PerformInstanceEvents, "nothing: no sequence instances"),
        SOLVANE_STAND_IN(SequenceManager_UpdateInstancesForRoom, "nothing"),
        SOLVANE_STAND_IN(ProcessSpriteMessageEvents, "nothing: no sprite messages"),
        SOLVANE_STAND_IN(ResetSpriteMessageEvents, "nothing"),
        SOLVANE_STAND_IN(TimeLine_Data, "null for every index"),
        SOLVANE_STAND_IN(Perform_Event_TimeLine, "nothing"),
        SOLVANE_STAND_IN(TimeSources_HandleStep, "nothing: no time sources fire"),
        SOLVANE_STAND_IN(InitTimeFunctions, "nothing: no time-source functions are registered"),
        SOLVANE_STAND_IN(TimeLine_Name, "\"<undefined>\" for every index"),
    };
    return {"sequence", kEntries, std::size(kEntries)};
}
