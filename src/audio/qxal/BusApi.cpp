/*
 * Lets callers who hold only integer handles create and free mixer buses, set their gain, bypass
 * and effects, and route emitters between them. Apart from QXAL_EmitterGetBus, each call fetches
 * the mixer first, and those that name a bus then resolve its handle. Emitters are rerouted
 * between the mixer's Lock and Unlock, and those that lose their bus go to the main bus.
 */
#include "audio/qxal/BusApi.h"

#include <cmath>
#include <memory>
#include <vector>

#include "audio/lib/AudioMixer.h"
#include "audio/lib/Records.h"
#include "audio/qxal/AudioListener.h"
#include "audio/qxal/QxalEntryChecks.h"
#include "audio/voice/Voice.h"
#include "audio/voice/VoiceLibrary.h"

namespace qxal {
namespace {

qxal_result_t NoBusMixer() { return QxalFail(2, "Audio mixer has not been initialised\n"); }
qxal_result_t NoSuchBus() { return QxalFail(5, "Handle did not map to an existing audio bus\n"); }

}  // namespace
}  // namespace qxal

using namespace qxal;

qxal_result_t QXAL_BusCreate(int32_t* out)
{
    if (!out) return QxalFail(3, "A given parameter was nullptr\n");
    AudioMixer* mixer = QxalMixer();
    if (!mixer) return NoBusMixer();
    *out = mixer->CreateBus();
    return 0;
}

qxal_result_t QXAL_BusFree(int32_t handle)
{
    // The main bus takes over the emitters of freed buses, so it has to stay.
    if (handle == 0) return QxalFail(4, "Cannot free main audio bus\n");
    AudioMixer* mixer = QxalMixer();
    // Without a mixer there is no bus left to free, so this counts as success, while the other
    // calls report the absent mixer.
    if (!mixer) return 0;
    AudioBus* bus = mixer->GetBusWithHandle(handle);
    if (!bus) return NoSuchBus();
    // One lock spans the rerouting and the destruction, so no other holder of it sees the bus with
    // only part of its emitters moved.
    mixer->Lock();
    // Its emitters, and the voices on them, go to the main bus first.
    const std::vector<const void*> emitters = bus->GetLinkedEmitters();
    // Runs over a copy of the list, because each rerouting changes what is linked to the bus.
    for (const void* emitter : emitters) QxalRouteEmitter(mixer, emitter, mixer->GetMainBus());
    mixer->DestroyBus(bus);
    mixer->Unlock();
    return 0;
}

qxal_result_t QXAL_BusGetParameter(int32_t handle, int32_t parameter, double* out)
{
    if (!out) return QxalFail(3, "A given parameter was nullptr\n");
    AudioMixer* mixer = QxalMixer();
    if (!mixer) return NoBusMixer();
    AudioBus* bus = mixer->GetBusWithHandle(handle);
    if (!bus) return NoSuchBus();
    switch (parameter) {
    case QXAL_BUS_BYPASS: *out = bus->GetBypassState() ? 1.0 : 0.0; return 0;
    case QXAL_BUS_GAIN: *out = bus->GetGain(); return 0;
    default: return QxalFail(4, "Attempted to get unknown bus parameter\n");
    }
}

qxal_result_t QXAL_BusSetParameter(int32_t handle, int32_t parameter, double value)
{
    AudioMixer* mixer = QxalMixer();
    if (!mixer) return NoBusMixer();
    AudioBus* bus = mixer->GetBusWithHandle(handle);
    if (!bus) return NoSuchBus();
    switch (parameter) {
    // Both reach the mix thread whole: the bypass is atomic and the gain
    // stage takes a posted value at its next block.
    // A value that is not a number does not bypass, as with effects.
    case QXAL_BUS_BYPASS: bus->SetBypassState(value != 0.0 && !std::isnan(value)); return 0;
    // Narrowed to float and widened again, so the bus gets float precision: 0.1 arrives as about
    // 0.1000000015.
    case QXAL_BUS_GAIN: bus->SetGain(static_cast<double>(static_cast<float>(value))); return 0;
    default: return QxalFail(4, "Attempted to set unknown bus parameter\n");
    }
}

qxal_result_t QXAL_BusGetEffect(int32_t handle, int32_t slot, int32_t* out)
{
    if (!out) return QxalFail(3, "A given parameter was nullptr\n");
    AudioMixer* mixer = QxalMixer();
    if (!mixer) return NoBusMixer();
    AudioBus* bus = mixer->GetBusWithHandle(handle);
    if (!bus) return NoSuchBus();
    // The shared pointer keeps the effect alive while its handle is read.
    std::shared_ptr<AudioEffect> effect = bus->GetEffect(slot);
    *out = effect ? effect->GetHandle() : -1;
    return 0;
}

qxal_result_t QXAL_BusSetEffect(int32_t handle, int32_t slot, int32_t effect)
{
    AudioMixer* mixer = QxalMixer();
    if (!mixer) return NoBusMixer();
    AudioBus* bus = mixer->GetBusWithHandle(handle);
    if (!bus) return NoSuchBus();
    std::shared_ptr<AudioEffect> fx = mixer->GetFxWithHandle(effect);
    // An unknown effect is an error and leaves the slot as it was; emptying a slot is the job of
    // QXAL_BusClearEffect.
    if (!fx) return QxalFail(5, "Handle did not map to an existing audio effect\n");
    bus->SetEffect(slot, std::move(fx));
    return 0;
}

qxal_result_t QXAL_BusClearEffect(int32_t handle, int32_t slot)
{
    // Comes before the lookups, so slot 8 gives this error even without a mixer.
    if (slot > 7) return QxalFail(7, "Attempted to clear a non-existent effect slot\n");
    AudioMixer* mixer = QxalMixer();
    if (!mixer) return NoBusMixer();
    AudioBus* bus = mixer->GetBusWithHandle(handle);
    if (!bus) return NoSuchBus();
    // Has to be read before the slot is cleared, since afterwards it could not be told whether an
    // effect was there.
    const bool held = bus->GetEffect(slot) != nullptr;
    bus->SetEffect(slot, nullptr);
    if (!held) return QxalFail(4, "Attempted to clear an empty bus slot\n");
    return 0;
}

qxal_result_t QXAL_BusGetNumEmitters(int32_t handle, int32_t* out)
{
    if (!out) return QxalFail(3, "A given parameter was nullptr\n");
    AudioMixer* mixer = QxalMixer();
    if (!mixer) return NoBusMixer();
    AudioBus* bus = mixer->GetBusWithHandle(handle);
    if (!bus) return NoSuchBus();
    *out = static_cast<int32_t>(bus->GetLinkedEmitters().size());
    return 0;
}

qxal_result_t QXAL_BusGetEmitterIds(int32_t handle, int32_t* out)
{
    if (!out) return QxalFail(3, "A given parameter was nullptr\n");
    AudioMixer* mixer = QxalMixer();
    if (!mixer) return NoBusMixer();
    AudioBus* bus = mixer->GetBusWithHandle(handle);
    if (!bus) return NoSuchBus();
    int32_t n = 0;
    const std::vector<CEmitter*>& emitters = Qxal().emitters;
    // Walks the emitter table, not the bus's own list, because that list holds pointers and
    // callers need table indices. If slots 0 and 2 are active on this bus, 0 and 2 are written in
    // that order and the rest of the array is untouched.
    for (size_t i = 0; i < emitters.size(); ++i)
        if (emitters[i] && emitters[i]->active && emitters[i]->bus == bus) out[n++] = static_cast<int32_t>(i);
    return 0;
}

qxal_result_t QXAL_BusClearEmitters(int32_t handle)
{
    // Cleared emitters are sent to the main bus, so for that bus there is nowhere to move them.
    if (handle == 0) return QxalFail(4, "Cannot clear emitters on the main audio bus\n");
    AudioMixer* mixer = QxalMixer();
    if (!mixer) return NoBusMixer();
    AudioBus* bus = mixer->GetBusWithHandle(handle);
    if (!bus) return NoSuchBus();
    mixer->Lock();
    const std::vector<const void*> emitters = bus->GetLinkedEmitters();
    for (const void* emitter : emitters) QxalRouteEmitter(mixer, emitter, mixer->GetMainBus());
    mixer->Unlock();
    return 0;
}

qxal_result_t QXAL_EmitterSetBus(int32_t emitterIndex, int32_t handle)
{
    AudioMixer* mixer = QxalMixer();
    if (!mixer) return NoBusMixer();
    AudioBus* bus = mixer->GetBusWithHandle(handle);
    if (!bus) return NoSuchBus();
    CEmitter* emitter = GetEmitter(emitterIndex);
    if (!emitter) return QxalFail(5, "Index did not map to an existing audio emitter\n");
    // Taken only after all lookups have succeeded, so the failure returns above have no lock to
    // release.
    mixer->Lock();
    QxalRouteEmitter(mixer, emitter, bus);
    mixer->Unlock();
    return 0;
}

qxal_result_t QXAL_EmitterGetBus(int32_t emitterIndex, int32_t* out)
{
    if (!out) return QxalFail(3, "A given parameter was nullptr\n");
    CEmitter* emitter = GetEmitter(emitterIndex);
    if (!emitter) return QxalFail(5, "Index did not map to an existing audio emitter\n");
    // The cast gives null both for an emitter without a bus and for one whose bus is not an
    // AudioBus; both are reported as no such bus.
    auto* bus = dynamic_cast<AudioBus*>(emitter->bus);
    if (!bus) return NoSuchBus();
    *out = bus->GetHandle();
    return 0;
}
