// A feed-forward peak compressor with a hard knee: one detector over all
// channels of the frame, its overshoot in decibels smoothed by an
// attack/release follower, the same reduction applied to every channel.
#pragma once

#include <atomic>

#include "audio/lib/DeviceListener.h"
#include "audio/lib/RampedParams.h"
#include "audio/lib/EffectParams.h"

namespace qxal {

// Follows a rising input with the attack time constant and a falling one
// with the release time constant; keeps the rate it was made with.
class AttRelEnvelope {
public:
    AttRelEnvelope(int32_t sampleRate, double attack, double release);
    void SetAtt(double seconds);
    void SetRel(double seconds);
    double Process(double input, double state) const;
    double AttackCoefficient() const { return m_attackCoefficient; }
    double ReleaseCoefficient() const { return m_releaseCoefficient; }

private:
    double m_attackCoefficient;
    int32_t m_attackRate;
    double m_releaseCoefficient;
    int32_t m_releaseRate;
    double m_attack;
    double m_release;
};

class CompressorEffect : public AudioEffect {
public:
    CompressorEffect(const double* params, const QXAL_DeviceProps& props);
    // The follower keeps the rate the compressor was made with.
    void DeviceUpdated(const QXAL_DeviceProps&) override {}
    void Process(float* samples, int32_t channels, int32_t frames) override;
    void UpdateParam(int32_t index, double value) override;

    double Envelope() const { return m_envelope; }
    const AttRelEnvelope& Follower() const { return m_follower; }

private:
    OnePoleParam m_ingain;
    std::atomic<double> m_threshold, m_ratio, m_attack, m_release;
    OnePoleParam m_outgain;
    double m_envelope = 0.0;
    AttRelEnvelope m_follower;
    PostedValue<double> m_postedIngain, m_postedOutgain;
};

} // namespace qxal
