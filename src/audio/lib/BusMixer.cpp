#include "audio/lib/BusMixer.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace qxal {
namespace {
std::atomic<BusMixer*> g_busMixer{nullptr};
std::atomic<FinalMixObserver> g_finalMixObserver{nullptr};
} // namespace

void SetFinalMixObserver(FinalMixObserver observer) { g_finalMixObserver.store(observer); }

void ObserveFinalMix(const float* mix, int channels, int frames)
{
    if (FinalMixObserver observer = g_finalMixObserver.load()) observer(mix, channels, frames);
}

void MixBus::ResizeAndClear(size_t samples)
{
    if (m_buffer.size() < samples) m_buffer.resize(samples);
    std::fill(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(samples), 0.0f);
}

void PlainBusMixer::ResizeAndClearBuffers(int sourceChannels, int deviceChannels, int frames)
{
    // The resampler may write one frame of every source channel per frame.
    m_temp.ResizeAndClear(static_cast<size_t>(std::max(sourceChannels, 2)) * frames);
    m_bypass.ResizeAndClear(static_cast<size_t>(deviceChannels) * frames);
    m_main.ResizeAndClear(static_cast<size_t>(deviceChannels) * frames);
}

float* PlainBusMixer::GetFinalBuffer(int channels, int frames)
{
    m_final.ResizeAndClear(static_cast<size_t>(channels) * frames);
    return m_final.GetMixBuffer();
}

void PlainBusMixer::Process(float* output, int channels, int frames)
{
    const float* main = m_main.GetMixBuffer();
    for (size_t i = 0; i < static_cast<size_t>(channels) * frames; ++i) output[i] += main[i];
}

void SetBusMixer(BusMixer* mixer) { g_busMixer.store(mixer); }
BusMixer* GetBusMixer() { return g_busMixer.load(); }

} // namespace qxal
