/*
 * Produces the echo from a ring of past samples: Process reads behind each channel's write
 * position, blends the result with the input, and writes input plus scaled echo one frame further
 * on. The constructor sizes the ring through DeviceUpdated, so it is set up before the first
 * block. UpdateParam only posts time, feedback and mix; Process takes them at the start of a
 * block, which keeps the ramps in the hands of the mix thread.
 */
#include "audio/lib/Delay.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/lib/Hooks.h"

namespace qxal {

DelayLine::~DelayLine()
{
    if (m_positions) Allocator().free(m_positions);
}

void DelayLine::ExpandToFit(int32_t channels, int32_t frames)
{
    channels = std::max(channels, 1);
    frames = std::max(frames, 1);
    if (!m_positions || ChannelCapacity() < channels) {
        if (m_positions) Allocator().free(m_positions);
        size_t bytes = static_cast<size_t>(channels) * sizeof(int32_t);
        m_positions = static_cast<int32_t*>(Allocator().alloc(bytes));
        // If the allocation fails the pointer stays null, and Process then leaves the samples
        // untouched.
        if (m_positions) std::memset(m_positions, 0, bytes);
    }
    AudioBuffer::ExpandToFit(channels, frames);
}

DelayEffect::DelayEffect(const double* params, const QXAL_DeviceProps& props)
{
    SetBypassState(ParamAt(params, 0));
    m_time = FrameRampedParam(static_cast<float>(ClampParam(ParamAt(params, 1), 0.0, 5.0)));
    m_feedback = FrameRampedParam(static_cast<float>(ClampParam(ParamAt(params, 2), 0.0, 1.0)));
    m_mix = FrameRampedParam(static_cast<float>(ClampParam(ParamAt(params, 3), 0.0, 1.0)));
    DeviceUpdated(props);
}

void DelayEffect::DeviceUpdated(const QXAL_DeviceProps& props)
{
    const float frames = std::max(std::trunc(static_cast<float>(props.sampleRate) * 5.0f), 0.0f);
    // The extra frame keeps the longest delay distinct from no delay. At 48000 Hz the line gets
    // 240001 frames, so 240000 frames back is still a different slot from the write position.
    m_line.ExpandToFit(std::max(props.channels, 1), static_cast<int32_t>(frames) + 1);
    m_sampleRate = props.sampleRate;
}

void DelayEffect::UpdateParam(int32_t index, double value)
{
    switch (index) {
    case 0: SetBypassState(value); break;
    case 1: m_postedTime.Post(static_cast<float>(ClampParam(value, 0.0, 5.0))); break;
    case 2: m_postedFeedback.Post(static_cast<float>(ClampParam(value, 0.0, 1.0))); break;
    case 3: m_postedMix.Post(static_cast<float>(ClampParam(value, 0.0, 1.0))); break;
    default: break;
    }
}

void DelayEffect::Process(float* samples, int32_t channels, int32_t frames)
{
    if (frames <= 0) return;
    float v;
    if (m_postedTime.Take(&v)) m_time.Set(v);
    if (m_postedFeedback.Take(&v)) m_feedback.Set(v);
    if (m_postedMix.Take(&v)) m_mix.Set(v);
    int32_t* positions = m_line.WritePositions();
    float* line = m_line.GetData();
    const int32_t lineFrames = m_line.GetNumFrames();
    const int32_t lineChannels = m_line.GetNumChannels();
    const bool bypassed = IsBypassed();
    // Channels beyond those the line was sized for pass through untouched.
    const int32_t n = std::min(channels, lineChannels);
    for (int32_t f = 0; f < frames; ++f) {
        // The ramps advance even when the frame is skipped below, so they keep time with the
        // audio.
        m_time.Step();
        m_feedback.Step();
        m_mix.Step();
        if (!positions || !line || n <= 0) continue;
        const double m = bypassed ? 0.0 : m_mix.current;
        const double t = static_cast<double>(m_time.current) * m_sampleRate;
        const int32_t u = static_cast<int32_t>(t);
        const double fraction = t - u;
        float* frame = samples + static_cast<size_t>(f) * channels;
        for (int32_t j = 0; j < n; ++j) {
            const int32_t w = positions[j];
            // The delay falls between two stored frames, r2 being the older. With 240001 frames, w
            // = 10 and t = 24000.25, r1 is -23990, wrapped to 216011, and r2 is 216010; the echo
            // is three quarters of the first and one quarter of the second.
            int32_t r1 = w - u, r2 = w - u - 1;
            while (r1 < 0) r1 += lineFrames;
            while (r2 < 0) r2 += lineFrames;
            const float s1 = m_line.Read(j, r1), s2 = m_line.Read(j, r2);
            const float delayed = static_cast<float>(s1 + static_cast<double>(s2 - s1) * fraction);
            const int32_t next = (w + 1) % lineFrames;
            positions[j] = next;
            const float x = frame[j];
            // Written even while bypassed, so the line holds recent sound when bypass ends. Both
            // the input and the sum are checked, since a sum of finite values can still overflow.
            line[static_cast<size_t>(next) * lineChannels + j] =
                FiniteOrZero(static_cast<float>(FiniteOrZero(x) + static_cast<double>(delayed) * m_feedback.current));
            if (!bypassed) frame[j] = static_cast<float>(delayed * m + static_cast<float>(x * (1.0 - m)));
        }
    }
}

} // namespace qxal
