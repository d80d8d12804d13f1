// Amplitude modulation by one wavetable oscillator per channel; odd
// channels' oscillators lead by the phase offset.
#pragma once

#include "audio/lib/DeviceListener.h"
#include "audio/lib/RampedParams.h"
#include "audio/lib/EffectParams.h"

namespace qxal {

namespace LFO {
enum Shape : int32_t { kRampDown = 0, kRampUp, kSine, kSquare, kTriangle, kShapeCount };
}

// A low-frequency oscillator reading one of five 512-entry shapes with
// linear interpolation; phase in [0, 1).
class WavetableLFO {
public:
    WavetableLFO();
    void SetFs(int32_t sampleRate);
    void SetFreq(double hz); // clamped to 0..20 Hz
    void SetPhase(double value, bool addOffset);
    double GetPhase() const { return m_phase; }
    void SetPhaseOffset(double offset);
    void SetShape(int32_t shape);
    double Read();

private:
    void UpdateIncrement();

    int32_t m_sampleRate = 48000;
    int32_t m_shape = LFO::kRampDown;
    double m_freq = 1.0;
    double m_phase = 0.0;
    double m_increment = 0.0;
    double m_phaseOffset = 0.0;
};

class TremoloEffect : public AudioEffect {
public:
    TremoloEffect(const double* params, const QXAL_DeviceProps& props);
    void DeviceUpdated(const QXAL_DeviceProps& props) override;
    void Process(float* samples, int32_t channels, int32_t frames) override;
    void UpdateParam(int32_t index, double value) override;

    // Truncated toward zero and limited to the five shapes.
    static int32_t ShapeFromParam(double value);

private:
    void TakePosted();

    OnePoleParam m_intensity;
    WavetableLFO m_oscillators[kEffectChannels];
    PostedValue<double> m_postedIntensity, m_postedRate, m_postedOffset;
    PostedValue<int32_t> m_postedShape;
};

} // namespace qxal
