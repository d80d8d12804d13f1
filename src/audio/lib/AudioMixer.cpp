/*
 * Sums the buses into the main bus and adds that to the device output. A block starts with
 * ResizeAndClearBuffers, the voices' sound is then gathered in the bus buffers, and Process runs
 * each bus's chain before the main one. Process takes no lock itself, so its caller must hold the
 * mixer's lock, which CreateBus, DestroyBus and SetEffect also take. Effects are shared between
 * the handle map and the slots, so one erased from the map lives on while a slot holds it.
 */
#include "audio/lib/AudioMixer.h"

#include <algorithm>
#include <utility>

#include "audio/lib/Records.h"

namespace qxal {

std::shared_ptr<AudioEffect> AudioBus::GetEffect(int32_t slot) const
{
    if (slot < 0 || slot >= kSlots) return nullptr;
    return m_slots[slot];
}

void AudioBus::SetEffect(int32_t slot, std::shared_ptr<AudioEffect> effect)
{
    if (slot < 0 || slot >= kSlots) return;
    // Declared outside the locked scope, so an effect that loses its last owner here is destroyed
    // after Unlock and its destructor does not hold up a block.
    std::shared_ptr<AudioEffect> old;
    {
        m_mixer->Lock();
        old = std::exchange(m_slots[slot], std::move(effect));
        m_mixer->Unlock();
    }
    // The effect that leaves is freed here, on the game thread.
}

void AudioBus::LinkEmitter(const void* emitter)
{
    if (std::find(m_emitters.begin(), m_emitters.end(), emitter) == m_emitters.end()) m_emitters.push_back(emitter);
}

void AudioBus::UnlinkEmitter(const void* emitter)
{
    m_emitters.erase(std::remove(m_emitters.begin(), m_emitters.end(), emitter), m_emitters.end());
}

void AudioBus::Process(int32_t channels, int32_t frames)
{
    if (GetBypassState()) return;
    // A bus without emitters skips its chain; the main bus runs even with none, since the other
    // buses are summed into it.
    if (this != m_mixer->GetMainBus() && m_emitters.empty()) return;
    float* samples = GetMixBuffer();
    if (!samples) return;
    for (const std::shared_ptr<AudioEffect>& effect : m_slots)
        if (effect) effect->Process(samples, channels, frames);
    m_gain.Process(samples, channels, frames);
}

AudioMixer::AudioMixer() : m_main(this, 0) {}

AudioMixer::~AudioMixer() = default;

void AudioMixer::ResizeAndClearBuffers(int sourceChannels, int deviceChannels, int frames)
{
    // The resampler may write one frame of a stereo source per frame even
    // when only mono sources are heard.
    m_temp.ExpandToFit(std::max(sourceChannels, 2), frames);
    m_bypass.ExpandToFit(deviceChannels, frames);
    m_main.Buffer().ExpandToFit(deviceChannels, frames);
    for (AudioBus& bus : m_buses) bus.Buffer().ExpandToFit(deviceChannels, frames);
}

float* AudioMixer::GetFinalBuffer(int channels, int frames)
{
    // Reuses the scratch storage and clears it, so whatever GetTempMixBuffer pointed at must be
    // used up before this call.
    m_temp.ExpandToFit(channels, frames);
    return m_temp.GetData();
}

void AudioMixer::Process(float* output, int channels, int frames)
{
    const size_t count = channels >= 1 && frames >= 1 ? static_cast<size_t>(channels) * frames : 0;
    float* main = m_main.GetMixBuffer();
    for (AudioBus& bus : m_buses) {
        bus.Process(channels, frames);
        const float* mix = bus.GetMixBuffer();
        if (main && mix)
            for (size_t i = 0; i < count; ++i) main[i] += mix[i];
    }
    m_main.Process(channels, frames);
    // Adds to the output instead of overwriting it, so the caller must supply a cleared or already
    // mixed buffer.
    if (main)
        for (size_t i = 0; i < count; ++i) output[i] += main[i];
}

int32_t AudioMixer::CreateBus()
{
    lock_guard guard(m_lock);
    // A std::list keeps each bus at a fixed address while others come and go, which the AudioBus
    // pointers held by sources depend on.
    m_buses.emplace_back(this, m_nextBusHandle++);
    return m_buses.back().GetHandle();
}

void AudioMixer::DestroyBus(AudioBus* bus)
{
    // The main bus is not in this list, so asking to destroy it does nothing.
    auto it = std::find_if(m_buses.begin(), m_buses.end(), [bus](const AudioBus& b) { return &b == bus; });
    if (it == m_buses.end()) return;
    lock_guard guard(m_lock);
    for (const void* emitter : bus->GetLinkedEmitters()) m_main.LinkEmitter(emitter);
    // A source left pointing at the bus would mix into freed memory.
    if (ALCcontext* context = CurrentContext()) {
        // The context lock is taken inside the mixer's lock; code that needs both must keep this
        // order or risk a deadlock.
        lock_guard contextGuard(context->lock);
        for (ALsource* s : context->sources)
            if (s->bus == bus) s->bus = &m_main;
    }
    m_buses.erase(it);
}

AudioBus* AudioMixer::GetBusWithHandle(int32_t handle)
{
    if (handle == m_main.GetHandle()) return &m_main;
    for (AudioBus& bus : m_buses)
        if (bus.GetHandle() == handle) return &bus;
    return nullptr;
}

void AudioMixer::LinkEmitterToBus(const void* emitter, AudioBus* bus)
{
    if (!emitter || !bus) return;
    lock_guard guard(m_lock);
    // Unlinking everywhere first leaves the emitter listed on one bus only, even if it was already
    // on the target.
    m_main.UnlinkEmitter(emitter);
    for (AudioBus& b : m_buses) b.UnlinkEmitter(emitter);
    bus->LinkEmitter(emitter);
}

int32_t AudioMixer::CreateEffect(int32_t type, const double* params, const QXAL_DeviceProps& props)
{
    std::shared_ptr<AudioEffect> effect = AudioEffect::Create(type, params, props);
    // A failed creation registers nothing and gives -1.
    if (!effect) return -1;
    const int32_t handle = effect->GetHandle();
    m_effects[handle] = std::move(effect);
    return handle;
}

std::shared_ptr<AudioEffect> AudioMixer::GetFxWithHandle(int32_t handle) const
{
    auto it = m_effects.find(handle);
    return it == m_effects.end() ? nullptr : it->second;
}

void AudioMixer::DeviceUpdated(const QXAL_DeviceProps& props)
{
    lock_guard guard(m_lock);
    for (auto& [handle, effect] : m_effects) effect->DeviceUpdated(props);
}

} // namespace qxal
