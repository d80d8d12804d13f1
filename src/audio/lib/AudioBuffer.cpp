/*
 * Backs a reshapable block of samples with memory from the allocation hook, zeroing it both when
 * it is allocated and on each reshape.
 */
#include "audio/lib/AudioBuffer.h"

#include <algorithm>
#include <cstring>

#include "audio/lib/Hooks.h"

namespace qxal {

float* AllocateSamples(int64_t count)
{
    // A count of zero or less still asks for one float, so a null result means the allocation
    // failed, not that nothing was requested.
    size_t bytes = static_cast<size_t>(std::max<int64_t>(count, 1)) * sizeof(float);
    auto* samples = static_cast<float*>(Allocator().alloc(bytes));
    if (samples) std::memset(samples, 0, bytes);
    return samples;
}

void FreeSamples(float* samples)
{
    if (samples) Allocator().free(samples);
}

AudioBuffer::~AudioBuffer() { FreeSamples(m_samples); }

void AudioBuffer::ExpandToFit(int32_t channels, int32_t frames)
{
    channels = std::max(channels, 1);
    frames = std::max(frames, 1);
    // Channels and frames are checked separately: 4 × 100 after 2 × 400 reallocates, although 800
    // floats would hold it. Old contents are lost, so pointers from GetData must be fetched again
    // after this call.
    if (m_channelCapacity < channels || m_frameCapacity < frames || !m_samples) {
        FreeSamples(m_samples);
        m_samples = AllocateSamples(static_cast<int64_t>(channels) * frames);
        m_channelCapacity = m_samples ? channels : 0;
        m_frameCapacity = m_samples ? frames : 0;
    }
    // A failed allocation leaves an empty buffer rather than a short one.
    m_channels = m_samples ? channels : 0;
    m_frames = m_samples ? frames : 0;
    if (m_samples) std::memset(m_samples, 0, static_cast<size_t>(m_channels) * m_frames * sizeof(float));
}

float AudioBuffer::Read(int32_t channel, int32_t frame) const
{
    if (channel < 0 || frame < 0 || channel >= m_channels || frame >= m_frames) return 0.0f;
    return m_samples[static_cast<size_t>(frame) * m_channels + channel];
}

void AudioBuffer::Write(int32_t channel, int32_t frame, float value)
{
    if (channel < 0 || frame < 0 || channel >= m_channels || frame >= m_frames) return;
    m_samples[static_cast<size_t>(frame) * m_channels + channel] = value;
}

} // namespace qxal
