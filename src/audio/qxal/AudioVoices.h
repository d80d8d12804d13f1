// Playback control through the interface: play requests, stops, pause and
// resume, the queries, gain, pitch and listener masks, the playback
// position and loop points, each for one voice (a handle of 400000 and up)
// or for every voice of an asset.
#pragma once

#include <cstdint>

#include "audio/qxal/QxalTypes.h"
#include "audio/voice/Voice.h"

namespace qxal {

// The library's copy of a request: the sound and emitter looked up, the
// doubles narrowed to float.
AudioPlaybackProperties Audio_PropsFromRequest(const QXAL_PlaybackProperties& request);
// True when the request must not play (no sound, its group not loaded, an
// emitter play without a live emitter); logs why.
bool Audio_PropsInvalid(const AudioPlaybackProperties& props);
// The whole play: validity, a voice, the queue reservation, the start and
// its end-of-playback registration. The voice handle, or -1.
int32_t Audio_PlayRequest(const AudioPlaybackProperties& props);

// Set at once and applied to the sources of the live voices concerned.
void setGainForSoundImmediate(int32_t assetId, float gain);
void setGainForNoiseImmediate(CNoise* voice, float gain);

// Stops every voice of the asset (gently or at once).
void Audio_StopAsset(int32_t assetId, bool atOnce);

}  // namespace qxal

extern "C" {

qxal_result_t QXAL_AudioPlay(const QXAL_PlaybackProperties* props, int32_t* outHandle);
qxal_result_t QXAL_AudioStop(int32_t id);
qxal_result_t QXAL_AudioStopAll(bool atOnce);
qxal_result_t QXAL_AudioPause(int32_t id);
qxal_result_t QXAL_AudioResume(int32_t id);
qxal_result_t QXAL_AudioPauseAll();
qxal_result_t QXAL_AudioResumeAll();

qxal_result_t QXAL_AudioIsPlaying(int32_t id, uint8_t* out);
qxal_result_t QXAL_AudioIsPaused(int32_t id, uint8_t* out);
qxal_result_t QXAL_AudioExists(int32_t id, uint8_t* out);
qxal_result_t QXAL_AudioGetIdFromVoice(int32_t handle, uint32_t* out);

qxal_result_t QXAL_AudioSetGain(int32_t id, float gain, int32_t milliseconds);
qxal_result_t QXAL_AudioGetGain(int32_t id, float* out);
qxal_result_t QXAL_AudioSetPitch(int32_t id, float pitch);
qxal_result_t QXAL_AudioGetPitch(int32_t id, float* out);
qxal_result_t QXAL_AudioSetListenerMask(int32_t handle, uint32_t mask);
qxal_result_t QXAL_AudioGetListenerMask(int32_t handle, uint32_t* out);

qxal_result_t QXAL_AudioSetPlaybackPosition(int32_t id, float seconds);
qxal_result_t QXAL_AudioGetPlaybackPosition(int32_t id, float* out);
qxal_result_t QXAL_LoopGetState(int32_t handle, uint8_t* out);
qxal_result_t QXAL_LoopSetState(int32_t handle, bool loop);
qxal_result_t QXAL_LoopGetStart(int32_t id, double* out);
qxal_result_t QXAL_LoopSetStart(int32_t id, double seconds);
qxal_result_t QXAL_LoopGetEnd(int32_t id, double* out);
qxal_result_t QXAL_LoopSetEnd(int32_t id, double seconds);

}  // extern "C"
