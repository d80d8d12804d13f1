// What the entry points of this folder share: the failing result with its
// last-error message, and the library's mixer.
#pragma once

#include <cstdint>

#include "audio/qxal/QxalResultShim.h"

namespace qxal {

class AudioMixer;
class AudioBus;
struct CEmitter;
struct cAudio_Sound;

// Writes the last-error message (printf semantics, at most 1024 bytes) and
// answers code.
qxal_result_t QxalFail(qxal_result_t code, const char* format, ...) __attribute__((format(printf, 2, 3)));
const char* QxalLastError();
// The library's mixer, or null before it is made.
AudioMixer* QxalMixer();

// A sound, buffer sound, queue or stream by asset id; null for none.
cAudio_Sound* QxalSoundAsset(int32_t id);
// The audio group of the sound is loaded.
bool QxalSoundGroupLoaded(const cAudio_Sound* sound);

// The emitter table: its length, and the emitter at an index (null outside
// it, or, when activeOnly, for an inactive one).
int32_t QxalEmitterCount();
CEmitter* QxalEmitterAt(int32_t index, bool activeOnly);
bool QxalEmitterActive(const CEmitter* emitter);
// Caller holds the mixer's lock. Lists the emitter on the bus (and on no
// other) and points the sources of its voices at it, so that playing voices
// move at the next block.
void QxalRouteEmitter(AudioMixer* mixer, const void* emitter, AudioBus* bus);

}  // namespace qxal

extern "C" const char* QXAL_GetErrorMsg();
