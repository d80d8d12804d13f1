/*
 * Moves values towards their targets in three ways. A timed ramp joins a shared list when set;
 * each tick recomputes it from the clock and drops it once its end time has passed, so uneven
 * ticks don't stretch it. The other two hold their own state and advance once per call.
 */
#include "audio/lib/RampedParams.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <forward_list>

namespace qxal {
namespace {
// Newest first; game thread only.
std::forward_list<TimeRampedParamLinear*> g_runningRamps;
} // namespace

int64_t NowNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

TimeRampedParamLinear::TimeRampedParamLinear(float value)
    : m_current(value), m_start(value), m_target(value), m_difference(0.0f)
{
}

// An owner's ramp must not outlive its entry in the running list.
TimeRampedParamLinear::~TimeRampedParamLinear() { g_runningRamps.remove(this); }

void TimeRampedParamLinear::Set(float target, int milliseconds)
{
    // Leaving the list first keeps a ramp that is set again while running from being entered
    // twice.
    g_runningRamps.remove(this);
    int64_t now = NowNanoseconds();
    if (milliseconds <= 0) {
        m_current = target;
        m_target = target;
        m_endTime = now;
        return;
    }
    m_start = m_current;
    m_target = target;
    m_difference = target - m_start;
    m_startTime = now;
    m_endTime = now + static_cast<int64_t>(milliseconds) * 1000000;
    m_inverseDuration = 1.0f / static_cast<float>(static_cast<int64_t>(milliseconds) * 1000000);
    g_runningRamps.push_front(this);
}

bool TimeRampedParamLinear::Update()
{
    int64_t now = NowNanoseconds();
    if (now < m_endTime) {
        // From 1 to 0 over 500 ms, 125 ms in: t is 0.25 and the value 0.75.
        float t = std::clamp(m_inverseDuration * static_cast<float>(now - m_startTime), 0.0f, 1.0f);
        m_current = std::fma(m_difference, t, m_start);
        return true;
    }
    m_current = m_target;
    return false;
}

void TimeRampedParamLinear::TickAll()
{
    g_runningRamps.remove_if([](TimeRampedParamLinear* ramp) { return !ramp->Update(); });
}

int TimeRampedParamLinear::RunningCount()
{
    return static_cast<int>(std::distance(g_runningRamps.begin(), g_runningRamps.end()));
}

// The default a and b sum to 1, so a step from 0 towards 1 gives 0.0258, the next 0.0510.
void OnePoleParam::Step() { current = std::fma(target, b, current * a); }

void FrameRampedParam::Set(float v)
{
    target = v;
    step = static_cast<float>(static_cast<double>(v - current) / static_cast<double>(rampLength));
    framesLeft = rampLength;
}

void FrameRampedParam::Step()
{
    // The call after the last step lands exactly on the target, dropping the rounding error of the
    // additions.
    if (framesLeft <= 0) {
        current = target;
        step = 0.0f;
        framesLeft = 0;
        return;
    }
    current += step;
    --framesLeft;
}

} // namespace qxal
