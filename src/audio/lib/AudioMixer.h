// The bus layer between the voices and the device: every bus runs the
// effects in its eight slots in slot order and then its gain stage; the
// buses are summed into the main bus, which runs its own chain and goes to
// the device. Effects are made by type and kept by handle.
#pragma once

#include <atomic>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "audio/lib/BusMixer.h"
#include "audio/lib/DeviceListener.h"
#include "audio/lib/Hooks.h"
#include "audio/lib/GainEffects.h"

namespace qxal {

class AudioMixer;

class AudioBus : public MixBus {
public:
    static constexpr int kSlots = 8;

    AudioBus(AudioMixer* mixer, int32_t handle) : m_mixer(mixer), m_handle(handle) {}
    int32_t GetHandle() const { return m_handle; }
    // Bypassed, the bus passes its voices' raw sum on, with no effects or gain.
    bool GetBypassState() const { return m_bypass.load(std::memory_order_relaxed); }
    void SetBypassState(bool bypass) { m_bypass.store(bypass, std::memory_order_relaxed); }
    double GetGain() const { return m_gain.GetGain(); }
    void SetGain(double gain) { m_gain.SetGain(gain); }
    // Empty for an empty slot or one outside 0..7.
    std::shared_ptr<AudioEffect> GetEffect(int32_t slot) const;
    // Under the mixer's lock, so a block never sees a half-changed slot;
    // slots outside 0..7 are ignored.
    void SetEffect(int32_t slot, std::shared_ptr<AudioEffect> effect);

    // Emitters routed here (the bus does not own them), each listed once.
    void LinkEmitter(const void* emitter);
    void UnlinkEmitter(const void* emitter);
    const std::vector<const void*>& GetLinkedEmitters() const { return m_emitters; }

    // Mix thread, under the mixer's lock: the slots' effects, then the gain.
    void Process(int32_t channels, int32_t frames);

private:
    AudioMixer* m_mixer;
    int32_t m_handle;
    std::atomic<bool> m_bypass{false};
    GainEffect m_gain;
    std::shared_ptr<AudioEffect> m_slots[kSlots];
    std::vector<const void*> m_emitters;
};

class AudioMixer : public BusMixer {
public:
    AudioMixer();
    ~AudioMixer() override;

    void Lock() override { m_lock.lock(); }
    void Unlock() override { m_lock.unlock(); }
    AudioBus* GetMainBus() override { return &m_main; }
    void ResizeAndClearBuffers(int sourceChannels, int deviceChannels, int frames) override;
    float* GetTempMixBuffer() override { return m_temp.GetData(); }
    float* GetBypassBuffer() override { return m_bypass.GetData(); }
    float* GetFinalBuffer(int channels, int frames) override;
    void Process(float* output, int channels, int frames) override;

    // Game thread. Bus handles count from 0 (the main bus) and are not reused.
    int32_t CreateBus();
    // Its emitters, and any source still routed to it, move to the main bus.
    void DestroyBus(AudioBus* bus);
    AudioBus* GetBusWithHandle(int32_t handle);
    // Moves an emitter's listing from whichever bus has it to `bus`.
    void LinkEmitterToBus(const void* emitter, AudioBus* bus);
    void LinkEmitterToMainBus(const void* emitter) { LinkEmitterToBus(emitter, &m_main); }

    int32_t CreateEffect(int32_t type, const double* params, const QXAL_DeviceProps& props);
    void DestroyEffect(int32_t handle) { m_effects.erase(handle); }
    std::shared_ptr<AudioEffect> GetFxWithHandle(int32_t handle) const;
    // Every registered effect follows the new device (the buses' gain
    // stages need nothing).
    void DeviceUpdated(const QXAL_DeviceProps& props);

private:
    mutex m_lock;
    AudioBus m_main;
    std::list<AudioBus> m_buses;
    AudioBuffer m_temp, m_bypass;
    std::unordered_map<int32_t, std::shared_ptr<AudioEffect>> m_effects;
    int32_t m_nextBusHandle = 1;
};

} // namespace qxal
