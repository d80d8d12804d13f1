// Sequences, curves, timelines, time sources and tags as the runner sees
// them: the timeline record and the stand-ins (sequence/StandIns.h).
#pragma once

#include <cstdint>

#include "sequence/StandIns.h"

class CInstance;

// A timeline as the timeline stage reads it: the steps of its moments, in
// increasing order.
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
