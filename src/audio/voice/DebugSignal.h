// A copy of the final mix for a debug view: the mixer's thread writes one
// buffer while the reader may hold the other, so a held copy never changes
// under its reader.
#pragma once

#include <cstdint>

#include "audio/lib/Hooks.h"

namespace qxal {

// Float frames × channels, interleaved, in memory from the library's
// allocation hook.
class SignalBuffer {
public:
    SignalBuffer() = default;
    ~SignalBuffer();
    SignalBuffer(const SignalBuffer&) = delete;
    SignalBuffer& operator=(const SignalBuffer&) = delete;

    // Values below 1 count as 1; grows only; the samples are cleared.
    void ExpandToFit(int32_t channels, int32_t frames);
    float Read(int32_t channel, int32_t frame) const;
    void Write(int32_t channel, int32_t frame, float value);
    float* GetData() const { return m_samples; }
    int32_t GetNumChannels() const { return m_channels; }
    int32_t GetNumFrames() const { return m_frames; }

private:
    float* m_samples = nullptr;
    int32_t m_channelCapacity = 0, m_frameCapacity = 0;
    int32_t m_channels = 0, m_frames = 0;
};

class DebugSignal {
public:
    // The writer: copies channels × frames floats of the mix.
    void Store(const float* mix, int32_t channels, int32_t frames);
    // The reader: the last complete copy, held until Release.
    const SignalBuffer& Acquire();
    void Release();

    int32_t WriteIndex();

private:
    SignalBuffer m_buffers[2];
    mutex m_mutex;
    int32_t m_acquiredIndex = -1;
    int32_t m_writeIndex = 0;
};

}  // namespace qxal
