// Bus entry points: the mixer's buses by handle (0 the main bus), their
// eight effect slots, their bypass and gain, and the emitters routed to
// them. Game thread; the mix thread sees slot changes under the mixer's
// lock and bypass and gain as whole values.
#pragma once

#include <cstdint>

#include "audio/qxal/QxalTypes.h"

extern "C" {

enum QXAL_BusParameter : int32_t {
    QXAL_BUS_BYPASS = 0,
    QXAL_BUS_GAIN = 1,
};

qxal_result_t QXAL_BusCreate(int32_t* out);
qxal_result_t QXAL_BusFree(int32_t handle);
qxal_result_t QXAL_BusGetParameter(int32_t handle, int32_t parameter, double* out);
qxal_result_t QXAL_BusSetParameter(int32_t handle, int32_t parameter, double value);
// -1 for an empty slot or one outside 0..7.
qxal_result_t QXAL_BusGetEffect(int32_t handle, int32_t slot, int32_t* out);
qxal_result_t QXAL_BusSetEffect(int32_t handle, int32_t slot, int32_t effect);
qxal_result_t QXAL_BusClearEffect(int32_t handle, int32_t slot);
qxal_result_t QXAL_BusGetNumEmitters(int32_t handle, int32_t* out);
// out has room for QXAL_BusGetNumEmitters entries.
qxal_result_t QXAL_BusGetEmitterIds(int32_t handle, int32_t* out);
qxal_result_t QXAL_BusClearEmitters(int32_t handle);
qxal_result_t QXAL_EmitterSetBus(int32_t emitter, int32_t bus);
qxal_result_t QXAL_EmitterGetBus(int32_t emitter, int32_t* out);

}  // extern "C"
