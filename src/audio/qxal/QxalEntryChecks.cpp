#include "audio/qxal/QxalEntryChecks.h"

#include "audio/lib/AudioMixer.h"
#include "audio/qxal/AudioGroups.h"
#include "audio/voice/Engine.h"
#include "audio/voice/SyncGroup.h"
#include "audio/voice/VoiceLibrary.h"
#include "audio/voice/VoicePlayback.h"

namespace qxal {

AudioMixer* QxalMixer() { return Qxal().mixer; }

bool QxalSoundGroupLoaded(const cAudio_Sound* sound) { return AudioGroups().IsGroupLoaded(sound->groupId); }

void QxalRouteEmitter(AudioMixer* mixer, const void* listed, AudioBus* bus)
{
    // The buses list emitters; nothing else is ever linked to them.
    auto* emitter = const_cast<CEmitter*>(static_cast<const CEmitter*>(listed));
    if (!emitter || !bus) return;
    mixer->LinkEmitterToBus(emitter, bus);
    emitter->SetBus(bus);
}

void QxalForgetSound(cAudio_Sound* sound, int32_t id)
{
    for (CNoise* voice : VoiceList()) {
        if ((voice->active || voice->stopping) && voice->soundIndex == id) Audio_StopSoundNoise(voice, true);
        // An idle voice keeps pointing at its last sound; it must not read
        // it once it is gone.
        if (voice->sound == sound) voice->sound = nullptr;
    }
    for (const auto& group : Engine::GetSyncGroups())
        if (group) group->ForgetAsset(id);
}

size_t QxalFreeSlot(std::vector<cAudio_Sound*>& table)
{
    size_t slot = 0;
    while (slot < table.size() && table[slot]) ++slot;
    if (slot == table.size()) table.push_back(nullptr);
    return slot;
}

}  // namespace qxal
