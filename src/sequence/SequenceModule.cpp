/*
 * Binary searches over a timeline's steps, which must be in ascending order; both take a step
 * equal to the position as a match.
 */
#include "sequence/SequenceModule.h"

#include <algorithm>

// With steps 0, 10, 20, position 10 gives 1, 11 gives 2, and 21 gives 3, the count, as no step is
// left.
int32_t CTimeLine::FindLarger(float position) const
{
    const int32_t* end = m_steps + m_count;
    const int32_t* found =
        std::lower_bound(m_steps, end, position, [](int32_t step, float p) { return float(step) < p; });
    return int32_t(found - m_steps);
}

// With steps 0, 10, 20, position 10 gives 1, 9 gives 0, and -1 gives -1, as no step comes before
// it.
int32_t CTimeLine::FindSmaller(float position) const
{
    const int32_t* end = m_steps + m_count;
    const int32_t* found =
        std::upper_bound(m_steps, end, position, [](float p, int32_t step) { return p < float(step); });
    return int32_t(found - m_steps) - 1;
}
