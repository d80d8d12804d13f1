/*
 * Scales interleaved float blocks in place by a gain, or turns them into held, coarsely rounded
 * values blended with the input. Settings are clamped when they arrive, then left in atomics or
 * posted slots; Process collects them once at the start of a block and steps its smoothed values
 * frame by frame. The index UpdateParam takes is the position in the constructor's array, with 0
 * the bypass switch.
 */
#include "audio/lib/GainEffects.h"

#include <algorithm>
#include <cmath>

namespace qxal {

GainEffect::GainEffect() : m_gain(1.0), m_shownGain(1.0) {}

GainEffect::GainEffect(const double* params) : GainEffect()
{
    SetBypassState(ParamAt(params, 0));
    double gain = ClampParam(ParamAt(params, 1), 0.0, kLargestDouble);
    m_gain = OnePoleParam(gain);
    m_shownGain.store(gain, std::memory_order_relaxed);
}

void GainEffect::SetGain(double gain)
{
    gain = ClampParam(gain, 0.0, kLargestDouble);
    // GetGain answers the new value at once, even before a block has used it.
    m_shownGain.store(gain, std::memory_order_relaxed);
    m_postedGain.Post(gain);
}

void GainEffect::UpdateParam(int32_t index, double value)
{
    if (index == 0) SetBypassState(value);
    else if (index == 1) SetGain(value);
}

void GainEffect::Process(float* samples, int32_t channels, int32_t frames)
{
    double jump;
    // Moving current along with target leaves no distance to glide, unlike the bitcrusher, which
    // sets only the target.
    if (m_postedGain.Take(&jump)) m_gain.target = m_gain.current = jump;
    const bool apply = !IsBypassed() && channels > 0;
    for (int32_t f = 0; f < frames; ++f) {
        m_gain.Step();
        if (!apply) continue;
        const double g = m_gain.current;
        float* frame = samples + static_cast<size_t>(f) * channels;
        for (int32_t c = 0; c < channels; ++c) frame[c] = static_cast<float>(frame[c] * g);
    }
}

BitcrusherEffect::BitcrusherEffect(const double* params)
{
    double gain = ClampParam(ParamAt(params, 1), 0.0, kLargestDouble);
    m_gain = OnePoleParam(gain);
    m_factor.store(static_cast<int32_t>(ClampParam(ParamAt(params, 2), 1.0, 100.0)));
    m_resolution.store(static_cast<int32_t>(ClampParam(ParamAt(params, 3), 2.0, 16.0)));
    m_mix = FrameRampedParam(static_cast<float>(ClampParam(ParamAt(params, 4), 0.0, 1.0)));
    SetBypassState(ParamAt(params, 0));
}

void BitcrusherEffect::UpdateParam(int32_t index, double value)
{
    switch (index) {
    case 0: SetBypassState(value); break;
    case 1: m_postedGain.Post(ClampParam(value, 0.0, kLargestDouble)); break;
    case 2: m_factor.store(static_cast<int32_t>(ClampParam(value, 1.0, 100.0)), std::memory_order_relaxed); break;
    case 3: m_resolution.store(static_cast<int32_t>(ClampParam(value, 2.0, 16.0)), std::memory_order_relaxed); break;
    case 4: m_postedMix.Post(static_cast<float>(ClampParam(value, 0.0, 1.0))); break;
    default: break;
    }
}

double BitcrusherEffect::Quantise(double v, int32_t bits)
{
    // With 3 bits q is 4: 0.5 becomes round(1.5)/3 = 0.667, while -0.5 becomes round(-2)/4 = -0.5.
    // Both ends, 1 and -1, stay exact.
    const double q = std::ldexp(1.0, bits - 1);
    return v > 0 ? std::round(v * (q - 1)) / (q - 1) : std::round(v * q) / q;
}

void BitcrusherEffect::Process(float* samples, int32_t channels, int32_t frames)
{
    if (frames <= 0) return;
    double target;
    if (m_postedGain.Take(&target)) m_gain.target = target;
    float mix;
    if (m_postedMix.Take(&mix)) m_mix.Set(mix);
    const int32_t factor = m_factor.load(std::memory_order_relaxed);
    const int32_t bits = m_resolution.load(std::memory_order_relaxed);
    const int32_t n = std::min(channels, kEffectChannels);
    const bool bypassed = IsBypassed();
    for (int32_t f = 0; f < frames; ++f) {
        m_mix.Step();
        m_gain.Step();
        const double g = m_gain.current;
        float* frame = samples + static_cast<size_t>(f) * n;
        if (channels > 0 && bypassed) {
            // Bypass still refreshes the held samples, so switching back in the middle of a hold
            // resumes from recent input.
            if (m_counter == 0)
                for (int32_t c = 0; c < n; ++c) m_held[c] = std::clamp(g * FiniteOrZero(frame[c]), -1.0, 1.0);
        } else if (channels > 0) {
            const double m = m_mix.current;
            for (int32_t c = 0; c < n; ++c) {
                const float x = frame[c];
                // A new sample is taken only when the counter is 0; with factor 3, frames 1 and 2
                // repeat frame 0's value. Rounding the held value again lets a changed bit count
                // act at once.
                const double h = Quantise(m_counter == 0 ? std::clamp(g * FiniteOrZero(x), -1.0, 1.0) : m_held[c], bits);
                m_held[c] = h;
                // The dry share is the input without the gain.
                frame[c] = static_cast<float>(h * m + static_cast<float>((1.0 - m) * x));
            }
        }
        // The clamp to at least 1 keeps this from dividing by zero.
        m_counter = (m_counter + 1) % factor;
    }
}

} // namespace qxal
