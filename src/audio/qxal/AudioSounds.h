// Sound assets: made from the game data's sound records, given their audio
// data from their group's data, made playable (a WAV image in memory, Ogg
// Vorbis decoded at load, or Ogg Vorbis decoded while playing), and found
// by id or name.
#pragma once

#include <cstdint>

#include "audio/qxal/QxalTypes.h"
#include "audio/voice/Voice.h"

namespace qxal {

// Copies a sound record into a new sound (the type decides its flags).
void Audio_LoadSoundFromChunk(cAudio_Sound& sound, const QXAL_Asset& record);
// Makes the sound's attached data playable; nothing without data or for a
// streamed sound. Game thread or a group's loader thread.
void Audio_PrepareSound(cAudio_Sound& sound);
// The compressed data decoded into a new AL buffer; 0 when it does not decode.
uint32_t Audio_DecodeMemoryStream(cAudio_Sound& sound);
// Deletes the sound's AL buffer when the device knows it; none afterwards.
void Audio_FreeSoundBuffer(cAudio_Sound& sound);
// Frees what a sound holds of the device and deletes it.
void Audio_DeleteSound(cAudio_Sound* sound);
// Every sound asset of the group, in table order; nothing for no group.
void Audio_PrepareGroup(int32_t groupId);

// A device buffer from an in-memory RIFF/WAVE image (8- or 16-bit PCM, mono
// or stereo); 0 when the image is not one. The buffer reads the image in
// place, so the image must outlive it.
uint32_t alutCreateBufferFromFileImage(const void* image, int32_t length);

}  // namespace qxal

extern "C" {

qxal_result_t QXAL_AudioCreate(const QXAL_Asset* record, int32_t* outId);
// data: a u32 byte count, then the bytes; the caller keeps it alive.
qxal_result_t QXAL_WADLoadAssetAudioData(int32_t group, int32_t index, const uint8_t* data);
qxal_result_t QXAL_AudioGetIdFromName(const char* name, int32_t* out);
qxal_result_t QXAL_AudioGetName(int32_t id, const char** out);
qxal_result_t QXAL_AudioGetFilepath(int32_t id, const char** out);
qxal_result_t QXAL_AudioGetType(int32_t id, int32_t* out);
qxal_result_t QXAL_AudioGetDuration(int32_t id, float* out);
qxal_result_t QXAL_AudioGetGroupId(int32_t id, uint32_t* out);
qxal_result_t QXAL_AudioGetCount(int32_t* out);
qxal_result_t QXAL_AudioGetIds(int32_t* out);

}  // extern "C"
