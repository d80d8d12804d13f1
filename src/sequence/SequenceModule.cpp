#include "sequence/SequenceModule.h"

#include <algorithm>

void INITIALIZE_Time_Main() {}
void FINALIZE_Time_Main() {}
void FINALIZE_Sequence_Main() {}
void FINALIZE_Timeline_Main() {}
bool AnimCurve_Load(const uint8_t* data, uint32_t length, const uint8_t* base) { return true; }
bool Sequence_Load(const uint8_t* data, uint32_t length, const uint8_t* base) { return true; }
bool Sequence_Prepare() { return true; }
bool Tags_Load(const uint8_t* data, uint32_t length, const uint8_t* base) { return true; }
void TimeLine_Init() {}
bool TimeLine_Load(const uint8_t* data, uint32_t length, const uint8_t* base) { return true; }
bool TimeLine_Prepare() { return true; }
void TimeLine_Quit() {}
void TimeSources_Tick(int64_t elapsedMicros) {}
void SequenceManager_PerformInstanceEvents(class CRoom* room, int eventType, int eventSubtype) {}
void SequenceManager_UpdateInstancesForRoom(class CRoom* room) {}
void ProcessSpriteMessageEvents() {}
void ResetSpriteMessageEvents() {}

int32_t CTimeLine::FindLarger(float position) const
{
    const int32_t* end = m_steps + m_count;
    const int32_t* found =
        std::lower_bound(m_steps, end, position, [](int32_t step, float p) { return float(step) < p; });
    return int32_t(found - m_steps);
}

int32_t CTimeLine::FindSmaller(float position) const
{
    const int32_t* end = m_steps + m_count;
    const int32_t* found =
        std::upper_bound(m_steps, end, position, [](float p, int32_t step) { return p < float(step); });
    return int32_t(found - m_steps) - 1;
}

CTimeLine* TimeLine_Data(int32_t) { return nullptr; }
void Perform_Event_TimeLine(CInstance*, CInstance*, int32_t, int32_t) {}
void TimeSources_HandleStep(int64_t) {}
