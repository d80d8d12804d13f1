// Effect entry points: effects made by type from their parameter array and
// kept by handle (handles are never reused), changed by parameter index,
// and the bands of an equaliser. Game thread.
#pragma once

#include <cstdint>

#include "audio/lib/DeviceListener.h"
#include "audio/qxal/QxalTypes.h"

extern "C" {

// params: the type's parameters in table order, element 0 bypass.
qxal_result_t QXAL_EffectCreate(qxal::QXAL_EffectType type, const double* params, int32_t* out);
qxal_result_t QXAL_EffectFree(int32_t handle);
qxal_result_t QXAL_EffectSetParam(int32_t handle, int32_t parameter, double value);
qxal_result_t QXAL_EQRegisterBand(int32_t eq, int32_t band, int32_t bandEffect);

}  // extern "C"
