// A Schroeder–Moorer reverberator with the public-domain Freeverb tunings:
// per channel, eight damped feedback combs in parallel and four all-passes
// in series; odd channels use lines 23 frames longer, which decorrelates a
// stereo pair. Each channel reverberates only its own input.
#pragma once

#include "audio/lib/DeviceListener.h"
#include "audio/lib/RampedParams.h"
#include "audio/lib/EffectParams.h"

namespace qxal {

struct ReverbComb {
    float* line = nullptr;
    int32_t size = 0;
    int32_t index = 0;
    float damp1 = 0.0f;
    float damp2 = 0.0f;
    float feedback = 0.0f;
    float filterStore = 0.0f;
};

struct ReverbAllPass {
    float* line = nullptr;
    int32_t size = 0;
    int32_t index = 0;
    float feedback = 0.0f;
};

class Reverb1Effect : public AudioEffect {
public:
    static constexpr int kCombs = 8;
    static constexpr int kAllPasses = 4;

    Reverb1Effect(const double* params, const QXAL_DeviceProps& props);
    ~Reverb1Effect() override;
    // A new rate empties every line; a new channel count alone keeps the
    // tails of the channels that remain.
    void DeviceUpdated(const QXAL_DeviceProps& props) override;
    void Process(float* samples, int32_t channels, int32_t frames) override;
    void UpdateParam(int32_t index, double value) override;

    // A line's length in frames at a sample rate (tuning at 44,100 Hz).
    static int32_t LineLength(int32_t tuning, int32_t sampleRate);
    const ReverbComb& Comb(int channel, int i) const { return m_combs[channel * kCombs + i]; }
    const ReverbAllPass& AllPass(int channel, int i) const { return m_allPasses[channel * kAllPasses + i]; }
    int32_t Channels() const { return m_channels; }

private:
    void BuildChannel(int channel, int32_t sampleRate);
    void FreeChannel(int channel);
    void ApplyCombSettings(int channel);
    void TakePosted();

    ReverbComb m_combs[kCombs * kEffectChannels];
    ReverbAllPass m_allPasses[kAllPasses * kEffectChannels];
    FrameRampedParam m_mix;
    float m_roomSize = 0.0f;
    float m_damp = 0.0f;
    int32_t m_sampleRate = 0;
    int32_t m_channels = 0;
    PostedValue<float> m_postedRoomSize, m_postedDamp, m_postedMix;
};

} // namespace qxal
