// The audio-group entry points of the library interface: the runner makes,
// loads, unloads and queries the named groups of sounds through these; the
// groups themselves (their loader thread and gain) live in the group
// manager. Game thread.
#pragma once

#include <cstdint>

#include "audio/qxal/QxalTypes.h"

extern "C" {

qxal_result_t QXAL_GroupCreate(const char* name, const char* path, int32_t* out);
// data: the group file's image, handed back through the unload queue.
qxal_result_t QXAL_GroupLoad(int32_t id, void* data);
qxal_result_t QXAL_GroupUnload(int32_t id);
qxal_result_t QXAL_GroupGetLoadState(int32_t id, int32_t* out);
qxal_result_t QXAL_GroupGetLoadProgress(int32_t id, double* out);
qxal_result_t QXAL_GroupGetName(int32_t id, const char** out);
qxal_result_t QXAL_GroupGetPath(int32_t id, const char** out);
qxal_result_t QXAL_GroupGetCount(int32_t* out);
qxal_result_t QXAL_GroupGetNumAssets(int32_t id, int32_t* out);
// out has room for QXAL_GroupGetNumAssets entries.
qxal_result_t QXAL_GroupGetAssetIds(int32_t id, int32_t* out);
qxal_result_t QXAL_GroupSetGain(int32_t id, float gain, int32_t milliseconds);
qxal_result_t QXAL_GroupGetGain(int32_t id, float* out);
qxal_result_t QXAL_GroupStopAll(int32_t id);
qxal_result_t QXAL_GroupPopLoadQueue(int32_t* out);
qxal_result_t QXAL_GroupPopUnloadQueue(void** out);

}  // extern "C"
