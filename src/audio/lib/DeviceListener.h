// Process-wide record of output-device changes and mix timing, and the
// contract every effect processor follows.
#pragma once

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

class AudioEffect : public DeviceDependent {
public:
    AudioEffect();
    virtual ~AudioEffect() = default;
    virtual void Process(float* samples, int32_t channels, int32_t frames) = 0;
    virtual void UpdateParam(int32_t index, double value) = 0;

    // Any positive value bypasses; a value that is not a number does not.
    void SetBypassState(double value);
    bool IsBypassed() const { return m_bypass; }
    int32_t GetHandle() const { return m_handle; }

private:
    int32_t m_handle;
    bool m_bypass = false;
};

// Clamps to [lo, hi] taking the minimum with hi first, so NaN ends at lo.
inline double ClampParam(double v, double lo, double hi)
{
    double m = v < hi ? v : hi;
    return m > lo ? m : lo;
}

} // namespace qxal
