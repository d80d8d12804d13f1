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
#include "audio/voice/VoicePlayback.h"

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
// The tick's steps, for a caller that puts its own work between them:
// voices whose source stopped are freed (after their end-of-playback
// records); failed decoding tasks stop their voices as a stop would; the
// gains of live voices reach their sources.
void VoiceLibrary_TickEnded();
void VoiceLibrary_TickFailedTasks();
void VoiceLibrary_TickGains();
// Stops and deletes every voice, sets the engine's voice count and makes
// that many sources; false when the library is not open.
bool VoiceLibrary_SetVoiceCount(int count);
// Decoder work for a pool without threads of its own.
void VoiceLibrary_SubTick();

// The AL name of the source at a voice's source index; 0 when none.
uint32_t VoiceSourceName(int32_t sourceIndex);
const std::vector<CNoise*>& VoiceList();
EndOfPlaybackManager* VoiceEndOfPlayback();

void SetGlobalListenerMask(uint32_t mask);
uint32_t GlobalListenerMask();
// The falloff model index 0..8 that positioned voices use.
void Audio_SetFallOffModel(int32_t index);
int32_t Audio_GetFallOffModel();

// Result 0 with the oldest record, 8 when there is none, 3 for a null record.
int VoiceLibrary_PopEndOfPlayback(EndOfPlaybackData* record);

}  // namespace qxal
