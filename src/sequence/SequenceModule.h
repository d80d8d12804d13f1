// Sequences, curves, timelines, time sources and tags as the runner sees them, still without work.
#pragma once

#include <cstdint>

void INITIALIZE_Time_Main();
void FINALIZE_Time_Main();
void FINALIZE_Sequence_Main();
void FINALIZE_Timeline_Main();
bool AnimCurve_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
bool Sequence_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
bool Sequence_Prepare();
bool Tags_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
void TimeLine_Init();
bool TimeLine_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
bool TimeLine_Prepare();
void TimeLine_Quit();
void TimeSources_Tick(int64_t elapsedMicros);
void SequenceManager_PerformInstanceEvents(class CRoom* room, int eventType, int eventSubtype);
void SequenceManager_UpdateInstancesForRoom(class CRoom* room);
void ProcessSpriteMessageEvents();
void ResetSpriteMessageEvents();

class CInstance;

// A timeline as the timeline stage reads it: the steps of its moments, in
// increasing order. Timelines are not loaded yet, so TimeLine_Data answers
// null for every index and Perform_Event_TimeLine has no moment to run.
class CTimeLine {
public:
    CTimeLine(const int32_t* steps, int32_t count) : m_steps(steps), m_count(count) {}
    int32_t GetCount() const { return m_count; }
    int32_t GetStep(int32_t moment) const { return m_steps[moment]; }
    // The first moment whose step is at least position; the count when none.
    int32_t FindLarger(float position) const;
    // The last moment whose step is at most position; -1 when none.
    int32_t FindSmaller(float position) const;

private:
    const int32_t* m_steps;
    int32_t m_count;
};
CTimeLine* TimeLine_Data(int32_t index);
void Perform_Event_TimeLine(CInstance* self, CInstance* other, int32_t timeline, int32_t moment);

// The step's time-source stage: passes the global source's and the delayed
// calls' accumulated time to their children, ticks the game source by the
// step's delta time, then fires the due children of all three.
void TimeSources_HandleStep(int64_t deltaMicros);
