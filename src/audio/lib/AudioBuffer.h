// Interleaved float samples (channel c of frame f at f × channels + c) whose
// storage comes from the host's allocation hook and only ever grows, so a
// mix thread that reshapes it every block allocates nothing once it has
// seen its largest block.
#pragma once

#include <cstdint>

namespace qxal {

// Zeroed floats through the allocation hook, and their release.
float* AllocateSamples(int64_t count);
void FreeSamples(float* samples);

class AudioBuffer {
public:
    AudioBuffer() = default;
    virtual ~AudioBuffer();
    AudioBuffer(const AudioBuffer&) = delete;
    AudioBuffer& operator=(const AudioBuffer&) = delete;

    // Counts below 1 count as 1; every sample in use is cleared.
    virtual void ExpandToFit(int32_t channels, int32_t frames);

    float* GetData() { return m_samples; }
    const float* GetData() const { return m_samples; }
    int32_t GetNumChannels() const { return m_channels; }
    int32_t GetNumFrames() const { return m_frames; }
    int32_t ChannelCapacity() const { return m_channelCapacity; }
    // 0 outside the shape in use; writes there are dropped.
    float Read(int32_t channel, int32_t frame) const;
    void Write(int32_t channel, int32_t frame, float value);

private:
    float* m_samples = nullptr;
    int32_t m_channelCapacity = 0;
    int32_t m_frameCapacity = 0;
    int32_t m_channels = 0;
    int32_t m_frames = 0;
};

} // namespace qxal
