// Sync-group entry points: sets of sounds started, paused and stopped
// together, numbered by their slot in the engine's list. Game thread.
#pragma once

#include <cstdint>

#include "audio/qxal/QxalTypes.h"

extern "C" {

qxal_result_t QXAL_SyncGroupCreate(bool loop, int32_t* out);
qxal_result_t QXAL_SyncGroupFree(int32_t id);
// out: the last track's index (also when a group that is not stopped
// refuses the track).
qxal_result_t QXAL_SyncGroupAddSound(int32_t id, int32_t assetId, int32_t* out);
qxal_result_t QXAL_SyncGroupPlay(int32_t id);
qxal_result_t QXAL_SyncGroupStop(int32_t id);
qxal_result_t QXAL_SyncGroupPause(int32_t id);
qxal_result_t QXAL_SyncGroupResume(int32_t id);
qxal_result_t QXAL_SyncGroupGetPlaybackPosition(int32_t id, float* out);
qxal_result_t QXAL_SyncGroupIsPlaying(int32_t id, uint8_t* out);
qxal_result_t QXAL_SyncGroupIsPaused(int32_t id, uint8_t* out);

}  // extern "C"
