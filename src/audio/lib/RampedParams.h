// Parameters that move towards a target: over wall-clock time (fades of
// voices and groups), by a one-pole glide per frame, or linearly over a
// fixed number of frames (effects).
#pragma once

#include <cstdint>

namespace qxal {

// Monotonic clock in nanoseconds.
int64_t NowNanoseconds();

class TimeRampedParamLinear {
public:
    explicit TimeRampedParamLinear(float value = 0.0f);
    ~TimeRampedParamLinear();
    float Get() const { return m_current; }
    void Set(float target, int milliseconds);
    bool Update();

    // Once per game frame: updates every running ramp and drops finished ones.
    static void TickAll();
    static int RunningCount();

private:
    float m_current, m_start, m_target, m_difference;
    int64_t m_startTime = 0, m_endTime = 0;
    float m_inverseDuration = 0.0f;
};

struct OnePoleParam {
    double target;
    double b = 0.02584021599565367;
    double a = 0.9741597840043463;
    double current;
    explicit OnePoleParam(double v = 0.0) : target(v), current(v) {}
    void Step();
};

struct FrameRampedParam {
    float target;
    float current;
    float step = 0.0f;
    int32_t framesLeft = 0;
    int32_t rampLength = 720;
    explicit FrameRampedParam(float v = 0.0f) : target(v), current(v) {}
    void Set(float v);
    void Step();
};

} // namespace qxal
