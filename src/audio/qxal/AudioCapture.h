// Audio capture: the capture devices the device layer lists, one input per
// device opened on request (16000 Hz mono 16-bit), small integer handles
// for open inputs, pause and resume of all capture at once. Game thread;
// the samples arrive on the device's capture callback.
#pragma once

#include <cstdint>

#include "audio/qxal/QxalTypes.h"

extern "C" {

qxal_result_t QXAL_InputEnumerateDevices(uint32_t* out);
qxal_result_t QXAL_InputGetSlotCount(int32_t* out);
qxal_result_t QXAL_InputGetInfo(int32_t deviceIndex, const char** out);
qxal_result_t QXAL_InputStart(int32_t deviceIndex, int32_t* out);
qxal_result_t QXAL_InputStop(int32_t handle);
qxal_result_t QXAL_InputPause();
qxal_result_t QXAL_InputResume();
// Bytes waiting (two per sample).
qxal_result_t QXAL_InputGetDataSize(int32_t handle, int32_t* out);
qxal_result_t QXAL_InputGetData(int32_t handle, void* data, int32_t size);

}  // extern "C"
