#include "audio/qxal/QxalEntryChecks.h"

#include <cstdarg>
#include <cstdio>

#include "audio/lib/AudioMixer.h"
#include "audio/lib/Hooks.h"
#include "audio/lib/Records.h"
#include "audio/voice/Voice.h"
#include "audio/voice/VoiceLibrary.h"

namespace qxal {

// One last-error message for the whole interface: the one QXAL_GetErrorMsg
// answers.
const char* QxalLastError() { return LastErrorMessage(); }


AudioMixer* QxalMixer() { return dynamic_cast<AudioMixer*>(GetBusMixer()); }

cAudio_Sound* QxalSoundAsset(int32_t) { return nullptr; }
bool QxalSoundGroupLoaded(const cAudio_Sound*) { return true; }

int32_t QxalEmitterCount() { return 0; }
CEmitter* QxalEmitterAt(int32_t, bool) { return nullptr; }
bool QxalEmitterActive(const CEmitter*) { return false; }

void QxalRouteEmitter(AudioMixer* mixer, const void* listed, AudioBus* bus)
{
    // The buses list emitters; nothing else is ever linked to them.
    auto* emitter = const_cast<CEmitter*>(static_cast<const CEmitter*>(listed));
    if (!emitter || !bus) return;
    mixer->LinkEmitterToBus(emitter, bus);
    emitter->bus = bus;
    for (CNoise* voice : emitter->voices) {
        // A slot may still name a voice that has moved on to another play.
        if (!voice || voice->emitter != emitter || voice->sourceIndex < 0) continue;
        qxalSourcePtr(VoiceSourceName(voice->sourceIndex), QXAL_BUS, bus);
    }
}

}  // namespace qxal
