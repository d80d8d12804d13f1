// Process-wide record of output-device changes and mix timing, and the
// contract every effect processor follows.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace qxal {

namespace DeviceListener {
bool DeviceWasUpdated();
bool DeviceIsInitial();
void FinishedMix(int64_t timeNs, uint32_t frames, uint32_t sampleRate);
int64_t LastMixEnd();
int32_t GetContextSyncStep(uint32_t frames, uint32_t sampleRate);
} // namespace DeviceListener

struct QXAL_DeviceProps {
    int32_t sampleRate;
    int32_t channels;
};

class DeviceDependent {
public:
    virtual void DeviceUpdated(const QXAL_DeviceProps& props) = 0;

protected:
    ~DeviceDependent() = default;
};

// Effect types, in the order the script side numbers them.
enum QXAL_EffectType : int32_t {
    QXAL_EFFECT_BITCRUSHER = 0,
    QXAL_EFFECT_DELAY,
    QXAL_EFFECT_GAIN,
    QXAL_EFFECT_HPF2,
    QXAL_EFFECT_LPF2,
    QXAL_EFFECT_REVERB1,
    QXAL_EFFECT_TREMOLO,
    QXAL_EFFECT_PEAKEQ,
    QXAL_EFFECT_HISHELF,
    QXAL_EFFECT_LOSHELF,
    QXAL_EFFECT_EQ,
    QXAL_EFFECT_COMPRESSOR,
};

// Process runs on the mix thread; UpdateParam on the game thread, at any
// time, so what it changes reaches Process through atomics.
class AudioEffect : public DeviceDependent {
public:
    AudioEffect();
    virtual ~AudioEffect() = default;
    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;
    virtual void Process(float* samples, int32_t channels, int32_t frames) = 0;
    virtual void UpdateParam(int32_t index, double value) = 0;

    // Any positive value bypasses; a value that is not a number does not.
    void SetBypassState(double value);
    bool IsBypassed() const { return m_bypass.load(std::memory_order_relaxed); }
    int32_t GetHandle() const { return m_handle; }

    // The effect of the given type made from its parameter array (index 0
    // bypass, then the type's own); empty for an unknown type.
    static std::shared_ptr<AudioEffect> Create(int32_t type, const double* params, const QXAL_DeviceProps& props);

private:
    int32_t m_handle;
    std::atomic<bool> m_bypass{false};
};

// Clamps to [lo, hi] taking the minimum with hi first, so NaN ends at lo.
inline double ClampParam(double v, double lo, double hi)
{
    double m = v > hi ? hi : v; // NaN stays NaN here...
    return m > lo ? m : lo;     // ...and fails this test
}

} // namespace qxal
