// A feedback echo of up to five seconds per channel with a fractional,
// linearly interpolated delay; all three parameters ramp over 720 frames,
// so a change of time slides the read position.
#pragma once

#include "audio/lib/AudioBuffer.h"
#include "audio/lib/DeviceListener.h"
#include "audio/lib/RampedParams.h"
#include "audio/lib/EffectParams.h"

namespace qxal {

// An audio buffer with one write position per channel.
class DelayLine : public AudioBuffer {
public:
    DelayLine() = default;
    ~DelayLine() override;
    // Clears every sample; the positions restart at 0 when the channel
    // capacity grows, and stay otherwise.
    void ExpandToFit(int32_t channels, int32_t frames) override;
    int32_t* WritePositions() { return m_positions; }

private:
    int32_t* m_positions = nullptr;
};

class DelayEffect : public AudioEffect {
public:
    DelayEffect(const double* params, const QXAL_DeviceProps& props);
    // Resizes (and so clears) the line: echoes in flight are lost.
    void DeviceUpdated(const QXAL_DeviceProps& props) override;
    void Process(float* samples, int32_t channels, int32_t frames) override;
    void UpdateParam(int32_t index, double value) override;

    const DelayLine& Line() const { return m_line; }

private:
    FrameRampedParam m_time, m_feedback, m_mix;
    DelayLine m_line;
    int32_t m_sampleRate = 0;
    PostedValue<float> m_postedTime, m_postedFeedback, m_postedMix;
};

} // namespace qxal
