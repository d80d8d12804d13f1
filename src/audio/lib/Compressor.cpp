/*
 * Turns a signal down according to how far its peak exceeds a threshold. Each frame goes through
 * input gain, peak detection and the follower, then one reduction factor and the output gain.
 * UpdateParam posts the two gains, which are picked up at the start of a block, while threshold,
 * ratio and times are atomics reread during the frames. The envelope carries over from block to
 * block.
 */
#include "audio/lib/Compressor.h"

#include <algorithm>
#include <cmath>

namespace qxal {

// A coefficient is the share of the gap left after one sample: at 48000 Hz and 0.05 s it is
// exp(-1/2400), about 0.99958, which leaves about 37% of a step after 2400 samples.
AttRelEnvelope::AttRelEnvelope(int32_t sampleRate, double attack, double release)
    : m_attackCoefficient(std::exp(-1.0 / (sampleRate * attack))), m_attackRate(sampleRate),
      m_releaseCoefficient(std::exp(-1.0 / (sampleRate * release))), m_releaseRate(sampleRate), m_attack(attack),
      m_release(release)
{
}

void AttRelEnvelope::SetAtt(double seconds)
{
    // CompressorEffect::Process calls this for each frame, so an unchanged time skips the
    // exponential.
    if (seconds == m_attack) return;
    m_attackCoefficient = std::exp(-1.0 / (m_attackRate * seconds));
    m_attack = seconds;
}

void AttRelEnvelope::SetRel(double seconds)
{
    if (seconds == m_release) return;
    m_releaseCoefficient = std::exp(-1.0 / (m_releaseRate * seconds));
    m_release = seconds;
}

double AttRelEnvelope::Process(double input, double state) const
{
    const double c = input > state ? m_attackCoefficient : m_releaseCoefficient;
    return std::fma(c, state - input, input);
}

// The follower's 0.05 and 0.25 s last only until the first processed frame, which installs the
// clamped attack and release.
CompressorEffect::CompressorEffect(const double* params, const QXAL_DeviceProps& props)
    : m_follower(props.sampleRate, 0.05, 0.25)
{
    SetBypassState(ParamAt(params, 0));
    m_threshold.store(ClampParam(ParamAt(params, 2), 0.001, 1.0));
    m_ratio.store(ClampParam(ParamAt(params, 3), 1.0, kLargestDouble));
    m_attack.store(ClampParam(ParamAt(params, 4), 0.001, 0.1));
    m_release.store(ClampParam(ParamAt(params, 5), 0.01, 1.0));
    m_ingain = OnePoleParam(ClampParam(ParamAt(params, 1), 0.0, kLargestDouble));
    m_outgain = OnePoleParam(ClampParam(ParamAt(params, 6), 0.0, kLargestDouble));
}

void CompressorEffect::UpdateParam(int32_t index, double value)
{
    constexpr auto kStore = std::memory_order_release;
    switch (index) {
    case 0: SetBypassState(value); break;
    case 1: m_postedIngain.Post(ClampParam(value, 0.0, kLargestDouble)); break;
    case 2: m_threshold.store(ClampParam(value, 0.001, 1.0), kStore); break;
    case 3: m_ratio.store(ClampParam(value, 1.0, kLargestDouble), kStore); break;
    case 4: m_attack.store(ClampParam(value, 0.001, 0.1), kStore); break;
    case 5: m_release.store(ClampParam(value, 0.01, 1.0), kStore); break;
    case 6: m_postedOutgain.Post(ClampParam(value, 0.0, kLargestDouble)); break;
    default: break;
    }
}

void CompressorEffect::Process(float* samples, int32_t channels, int32_t frames)
{
    if (frames <= 0) return;
    double v;
    if (m_postedIngain.Take(&v)) m_ingain.target = v;
    if (m_postedOutgain.Take(&v)) m_outgain.target = v;
    constexpr auto kLoad = std::memory_order_acquire;
    const int32_t n = std::clamp(channels, 0, kEffectChannels);
    const bool bypassed = IsBypassed();
    for (int32_t f = 0; f < frames; ++f) {
        m_ingain.Step();
        const double g = m_ingain.current;
        float* frame = samples + static_cast<size_t>(f) * n;
        double scaled[kEffectChannels];
        double peak = 0.0;
        for (int32_t c = 0; c < n; ++c) {
            scaled[c] = g * frame[c];
            // A sample that is not a finite number is not a level to follow.
            peak = std::max(peak, FiniteOrZero(std::fabs(scaled[c])));
        }
        const double threshold = m_threshold.load(kLoad);
        // A peak of 1 against a threshold of 0.5 is about 6.02 dB over; silence gives 0 without
        // taking the logarithm of zero.
        const double over = peak > 0 ? std::max(20.0 * std::log10(peak) - 20.0 * std::log10(threshold), 0.0) : 0.0;
        m_follower.SetAtt(m_attack.load(kLoad));
        m_follower.SetRel(m_release.load(kLoad));
        m_envelope = m_follower.Process(over, m_envelope);
        // Bypass leaves the samples alone but comes after detection, so the envelope is current
        // when bypass ends.
        if (bypassed) continue;
        const double ratio = m_ratio.load(kLoad);
        // With the envelope at 6.02 dB and ratio 4, the change is 1.505 − 6.02 = −4.515 dB, a
        // factor of about 0.595; ratio 1 gives a factor of 1.
        const double reduction = std::pow(10.0, (m_envelope / ratio - m_envelope) / 20.0);
        m_outgain.Step();
        const double o = m_outgain.current;
        for (int32_t c = 0; c < n; ++c) frame[c] = static_cast<float>(o * (reduction * scaled[c]));
    }
}

} // namespace qxal
