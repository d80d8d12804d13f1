// The voices' side of the audio library on the current context: the
// source table that voices index, the voices, the end-of-playback records,
// and the decoders' host entries (library log, file layer, the AL buffers
// of their queues and the sources those queues feed). All of it runs on the
// game thread; the mixer's thread only reports finished sources.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/stream/EndOfPlayback.h"
#include "audio/voice/Voice.h"

namespace qxal {

// Needs a current context. Creates the engine and sourceCount sources;
// false without a context. Opening again closes first.
bool VoiceLibrary_Open(int sourceCount = 128);
// Stops every voice at once, then frees the engine, the voices and the
// sources, and gives the decoders their default host back.
void VoiceLibrary_Close();
bool VoiceLibrary_IsOpen();
// The voices' share of the frame tick: tick time, ramps, end-of-playback
// records, voices whose source stopped, sync groups, finished decoding
// tasks.
void VoiceLibrary_Tick();
// Decoder work for a pool without threads of its own.
void VoiceLibrary_SubTick();

// The AL name of the source at a voice's source index; 0 when none.
uint32_t VoiceSourceName(int32_t sourceIndex);
const std::vector<CNoise*>& VoiceList();
EndOfPlaybackManager* VoiceEndOfPlayback();

void QXAL_ListenerSetGlobalMask(uint32_t mask);
uint32_t GlobalListenerMask();
// The falloff model index 0..8 that positioned voices use.
void Audio_SetFallOffModel(int32_t index);
int32_t Audio_GetFallOffModel();

// A voice for a new playback of the sound, or null.
CNoise* Audio_GetSoundSourceToPlay(const cAudio_Sound* sound, int32_t soundIndex, float priority);
bool Audio_StartSoundNoise(cAudio_Sound* sound, CNoise* voice);
// The new playback's voice handle, or -1.
int32_t Audio_SoundPlay(const AudioPlaybackProperties& props);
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

// Result 0 with the oldest record, 8 when there is none, 3 for a null record.
int QXAL_PopEndOfPlaybackEvent(EndOfPlaybackData* record);

}  // namespace qxal
