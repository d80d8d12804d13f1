// What the mixer needs of the bus mixer that runs effects over the buses:
// its lock, the buses' mix buffers, a scratch buffer and the final pass.
// PlainBusMixer is the one-bus mixer used until buses with effects exist:
// its final mix is the main bus as it is.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/lib/Hooks.h"

namespace qxal {

// A bus's mix buffer: interleaved floats at the device's channel count.
class MixBus {
public:
    float* GetMixBuffer() { return m_buffer.data(); }
    // Grows only: the mixer's thread never allocates in a steady state.
    void ResizeAndClear(size_t samples);

private:
    std::vector<float> m_buffer;
};

class BusMixer {
public:
    virtual ~BusMixer() = default;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    virtual MixBus* GetMainBus() = 0;
    virtual void ResizeAndClearBuffers(int sourceChannels, int deviceChannels, int frames) = 0;
    virtual float* GetTempMixBuffer() = 0;
    virtual float* GetBypassBuffer() = 0;
    // Sized to channels × frames and cleared: the final mix lands here.
    virtual float* GetFinalBuffer(int channels, int frames) = 0;
    virtual void Process(float* output, int channels, int frames) = 0;
};

class PlainBusMixer : public BusMixer {
public:
    void Lock() override { m_lock.lock(); }
    void Unlock() override { m_lock.unlock(); }
    MixBus* GetMainBus() override { return &m_main; }
    void ResizeAndClearBuffers(int sourceChannels, int deviceChannels, int frames) override;
    float* GetTempMixBuffer() override { return m_temp.GetMixBuffer(); }
    float* GetBypassBuffer() override { return m_bypass.GetMixBuffer(); }
    float* GetFinalBuffer(int channels, int frames) override;
    void Process(float* output, int channels, int frames) override;

private:
    mutex m_lock;
    MixBus m_main, m_temp, m_bypass, m_final;
};

// Sees the final mix of every block before it goes out (a debug copy of
// the mix); set by the layer above, called on the mixer's thread under the
// bus mixer's lock.
using FinalMixObserver = void (*)(const float* mix, int channels, int frames);
void SetFinalMixObserver(FinalMixObserver observer);
void ObserveFinalMix(const float* mix, int channels, int frames);

// The bus mixer aluMixData uses; without one the output is silence.
void SetBusMixer(BusMixer* mixer);
BusMixer* GetBusMixer();

} // namespace qxal
