// What the entry points of this folder share beyond the module state: the
// mixer, sounds and emitters as the checks find them, the routing of an
// emitter to a bus, and the letting go of a run-time sound.
#pragma once

#include <cstdint>

#include "audio/qxal/AudioMain.h"

namespace qxal {

class AudioMixer;
class AudioBus;

// The library's mixer, or null before it is made.
AudioMixer* QxalMixer();
// The audio group of the sound is loaded.
bool QxalSoundGroupLoaded(const cAudio_Sound* sound);
// Caller holds the mixer's lock. Lists the emitter on the bus (and on no
// other) and points the sources of its voices at it, so that playing voices
// move at the next block.
void QxalRouteEmitter(AudioMixer* mixer, const void* emitter, AudioBus* bus);
// A buffer sound, queue or stream about to be deleted: every voice of it
// stops at once and lets go of it, and sync-group tracks forget it.
void QxalForgetSound(cAudio_Sound* sound, int32_t id);
// The first empty slot of a run-time sound table, appended when there is none.
size_t QxalFreeSlot(std::vector<cAudio_Sound*>& table);

}  // namespace qxal
