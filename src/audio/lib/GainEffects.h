// Effects that scale or coarsen each sample with no memory of the signal:
// the gain (also every bus's final stage) and the bitcrusher.
#pragma once

#include <atomic>

#include "audio/lib/DeviceListener.h"
#include "audio/lib/RampedParams.h"
#include "audio/lib/EffectParams.h"

namespace qxal {

class GainEffect : public AudioEffect {
public:
    GainEffect(); // a bus's gain stage: 1, not bypassed
    explicit GainEffect(const double* params);
    void DeviceUpdated(const QXAL_DeviceProps&) override {}
    void Process(float* samples, int32_t channels, int32_t frames) override;
    void UpdateParam(int32_t index, double value) override;

    // Jumps, with no glide, from the next block.
    void SetGain(double gain);
    double GetGain() const { return m_shownGain.load(std::memory_order_relaxed); }

private:
    OnePoleParam m_gain;
    PostedValue<double> m_postedGain;
    std::atomic<double> m_shownGain;
};

class BitcrusherEffect : public AudioEffect {
public:
    explicit BitcrusherEffect(const double* params);
    void DeviceUpdated(const QXAL_DeviceProps&) override {}
    void Process(float* samples, int32_t channels, int32_t frames) override;
    void UpdateParam(int32_t index, double value) override;

    // round(v·(Q−1))/(Q−1) above 0, round(v·Q)/Q otherwise: the steps of a
    // signed integer of `bits` bits.
    static double Quantise(double v, int32_t bits);

private:
    OnePoleParam m_gain;
    std::atomic<int32_t> m_factor;
    std::atomic<int32_t> m_resolution;
    FrameRampedParam m_mix;
    double m_held[kEffectChannels] = {};
    int32_t m_counter = 0;
    PostedValue<double> m_postedGain;
    PostedValue<float> m_postedMix;
};

} // namespace qxal
