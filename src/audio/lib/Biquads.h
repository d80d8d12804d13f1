// The second-order filters (low-pass, high-pass, peaking band, low and high
// shelf, from the usual cookbook formulas with the bandwidth as Q) and the
// equaliser that runs up to eight of them in series.
#pragma once

#include <atomic>
#include <memory>

#include "audio/lib/AudioBuffer.h"
#include "audio/lib/DeviceListener.h"
#include "audio/lib/EffectParams.h"

namespace qxal {

enum class BiquadKind { kLowPass, kHighPass, kPeak, kLowShelf, kHighShelf };

// Normalised by a0: b0, b1, b2, a1, a2.
struct BiquadCoefficients {
    double b0, b1, b2, a1, a2;
};
// What the filter computes for a frequency, q and gain (a linear amplitude
// factor, the square of the cookbook's A) at a sample rate. A rate of 0
// (no device) passes the signal through.
BiquadCoefficients ComputeBiquad(BiquadKind kind, double freq, double q, double gain, int32_t sampleRate);

class BiquadEffect : public AudioEffect {
public:
    void DeviceUpdated(const QXAL_DeviceProps& props) override;
    void Process(float* samples, int32_t channels, int32_t frames) override;
    void UpdateParam(int32_t index, double value) override;

    // The stored parameters (game thread).
    double Frequency() const { return m_freq; }
    double Q() const { return m_q; }
    double Gain() const { return m_gain; }

protected:
    BiquadEffect(BiquadKind kind, const double* params, const QXAL_DeviceProps& props);

private:
    void SetFrequency(double value);
    void Recompute();

    const BiquadKind m_kind;
    int32_t m_sampleRate;
    double m_freq = 10.0, m_q = 1.0, m_gain = 1.0;
    PublishedCoefficients<5> m_coefficients;
    float m_x1[kEffectChannels] = {}, m_x2[kEffectChannels] = {};
    float m_y1[kEffectChannels] = {}, m_y2[kEffectChannels] = {};
};

class LPF2Effect : public BiquadEffect {
public:
    LPF2Effect(const double* p, const QXAL_DeviceProps& d) : BiquadEffect(BiquadKind::kLowPass, p, d) {}
};
class HPF2Effect : public BiquadEffect {
public:
    HPF2Effect(const double* p, const QXAL_DeviceProps& d) : BiquadEffect(BiquadKind::kHighPass, p, d) {}
};
class PeakEQEffect : public BiquadEffect {
public:
    PeakEQEffect(const double* p, const QXAL_DeviceProps& d) : BiquadEffect(BiquadKind::kPeak, p, d) {}
};
class LoShelfEffect : public BiquadEffect {
public:
    LoShelfEffect(const double* p, const QXAL_DeviceProps& d) : BiquadEffect(BiquadKind::kLowShelf, p, d) {}
};
class HiShelfEffect : public BiquadEffect {
public:
    HiShelfEffect(const double* p, const QXAL_DeviceProps& d) : BiquadEffect(BiquadKind::kHighShelf, p, d) {}
};

// Runs the bands registered in its eight slots in slot order; it holds them
// weakly, so a band freed elsewhere simply stops running. Bypassed, the
// bands still run and the dry block is put back.
class EQEffect : public AudioEffect {
public:
    explicit EQEffect(const double* params);
    void DeviceUpdated(const QXAL_DeviceProps&) override {}
    void Process(float* samples, int32_t channels, int32_t frames) override;
    void UpdateParam(int32_t index, double value) override;
    // Slots outside 0..7 are ignored; an empty pointer empties the slot.
    void RegisterBand(int32_t slot, const std::shared_ptr<AudioEffect>& band);

private:
    // The slots change on the game thread while a block reads them: a flag
    // held only while weak references are copied in or out guards them.
    std::atomic_flag m_bandsBusy = ATOMIC_FLAG_INIT;
    std::weak_ptr<AudioEffect> m_bands[kEffectChannels];
    AudioBuffer m_dry;
};

} // namespace qxal
