/*
 * Hands the latest mix to a debug reader through two buffers and a pair of indices. Store fills
 * the buffer at the write index and then swaps the roles; Acquire pins the other one until
 * Release. The mutex guards only the indices, so copying samples never blocks the reader.
 */
#include "audio/voice/DebugSignal.h"

#include <algorithm>
#include <cstring>

namespace qxal {

SignalBuffer::~SignalBuffer() { Allocator().free(m_samples); }

void SignalBuffer::ExpandToFit(int32_t channels, int32_t frames)
{
    channels = std::max(channels, 1);
    frames = std::max(frames, 1);
    if (m_channelCapacity < channels || m_frameCapacity < frames) {
        // Outgrowing either dimension replaces the block, so pointers from GetData become stale.
        // Nothing is copied over, as the samples are cleared below anyway.
        Allocator().free(m_samples);
        m_samples = static_cast<float*>(Allocator().alloc(sizeof(float) * static_cast<size_t>(channels) * frames));
        m_channelCapacity = channels;
        m_frameCapacity = frames;
    }
    m_channels = channels;
    m_frames = frames;
    std::memset(m_samples, 0, sizeof(float) * static_cast<size_t>(channels) * frames);
}

float SignalBuffer::Read(int32_t channel, int32_t frame) const
{
    if (channel < 0 || frame < 0 || channel >= m_channels || frame >= m_frames) return 0.0f;
    return m_samples[static_cast<size_t>(frame) * m_channels + channel];
}

void SignalBuffer::Write(int32_t channel, int32_t frame, float value)
{
    if (channel < 0 || frame < 0 || channel >= m_channels || frame >= m_frames) return;
    m_samples[static_cast<size_t>(frame) * m_channels + channel] = value;
}

void DebugSignal::Store(const float* mix, int32_t channels, int32_t frames)
{
    int32_t w;
    {
        lock_guard guard(m_mutex);
        w = m_writeIndex;
    }
    // Buffer w is never the one the reader holds, so it is filled unlocked.
    SignalBuffer& target = m_buffers[w];
    target.ExpandToFit(channels, frames);
    if (mix && channels > 0 && frames > 0)
        std::memcpy(target.GetData(), mix, sizeof(float) * static_cast<size_t>(channels) * frames);
    lock_guard guard(m_mutex);
    // While the reader holds buffer 1, the index stays at 0 and later stores overwrite buffer 0;
    // the first store to finish after Release publishes again.
    if (m_acquiredIndex == -1) m_writeIndex = 1 - w;
}

const SignalBuffer& DebugSignal::Acquire()
{
    lock_guard guard(m_mutex);
    m_acquiredIndex = 1 - m_writeIndex;
    return m_buffers[m_acquiredIndex];
}

void DebugSignal::Release()
{
    lock_guard guard(m_mutex);
    m_acquiredIndex = -1;
}

int32_t DebugSignal::WriteIndex()
{
    lock_guard guard(m_mutex);
    return m_writeIndex;
}

}  // namespace qxal
