// Playbacks on the voices: a voice found for a play request, started,
// stopped at once or with a fade, paused and resumed, and its gain, pitch
// and position changed. Game thread; the library must be open.
#pragma once

#include <cstdint>

#include "audio/voice/Voice.h"

namespace qxal {

// A voice for a new playback of the sound, or null.
CNoise* Audio_GetSoundSourceToPlay(const cAudio_Sound* sound, int32_t soundIndex, float priority);
bool Audio_StartSoundNoise(cAudio_Sound* sound, CNoise* voice);
// The new playback's voice handle, or -1.
int32_t Audio_SoundPlay(const AudioPlaybackProperties& props);
// The play on a voice already chosen (null gives -1).
int32_t Audio_PlayOnVoice(const AudioPlaybackProperties& props, CNoise* voice);
void Audio_StopSoundNoise(CNoise* voice, bool atOnce);
void Audio_SetNoiseInactive(CNoise* voice);
// The live voice of a handle, or null.
CNoise* Audio_GetNoiseFromHandle(int32_t voiceHandle);
bool Audio_NoiseIsPlaying(const CNoise* voice);
bool Audio_NoiseIsPaused(const CNoise* voice);
void Audio_PauseSoundNoise(CNoise* voice);
void Audio_ResumeSoundNoise(CNoise* voice);
// The voice's own gain, at once (milliseconds 0) or ramped over the ticks.
void Audio_SetNoiseGain(CNoise* voice, float gain, int milliseconds);
void Audio_SetNoisePitch(CNoise* voice, float pitch);
// Moves a live voice to a position in seconds (negative counts as 0).
void Audio_SetNoisePosition(CNoise* voice, float seconds);

}  // namespace qxal
