#include "audio/qxal/BusApi.h"

qxal_result_t QXAL_BusCreate(int32_t* out)
{
    (void)out;
    return 1;
}

qxal_result_t QXAL_BusFree(int32_t handle)
{
    (void)handle;
    return 1;
}

qxal_result_t QXAL_BusGetParameter(int32_t handle, int32_t parameter, double* out)
{
    (void)handle;
    (void)parameter;
    (void)out;
    return 1;
}

qxal_result_t QXAL_BusSetParameter(int32_t handle, int32_t parameter, double value)
{
    (void)handle;
    (void)parameter;
    (void)value;
    return 1;
}

qxal_result_t QXAL_BusGetEffect(int32_t handle, int32_t slot, int32_t* out)
{
    (void)handle;
    (void)slot;
    (void)out;
    return 1;
}

qxal_result_t QXAL_BusSetEffect(int32_t handle, int32_t slot, int32_t effect)
{
    (void)handle;
    (void)slot;
    (void)effect;
    return 1;
}

qxal_result_t QXAL_BusClearEffect(int32_t handle, int32_t slot)
{
    (void)handle;
    (void)slot;
    return 1;
}

qxal_result_t QXAL_BusGetNumEmitters(int32_t handle, int32_t* out)
{
    (void)handle;
    (void)out;
    return 1;
}

qxal_result_t QXAL_BusGetEmitterIds(int32_t handle, int32_t* out)
{
    (void)handle;
    (void)out;
    return 1;
}

qxal_result_t QXAL_BusClearEmitters(int32_t handle)
{
    (void)handle;
    return 1;
}

qxal_result_t QXAL_EmitterSetBus(int32_t emitter, int32_t bus)
{
    (void)emitter;
    (void)bus;
    return 1;
}

qxal_result_t QXAL_EmitterGetBus(int32_t emitter, int32_t* out)
{
    (void)emitter;
    (void)out;
    return 1;
}
