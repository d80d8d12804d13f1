#include "audio/qxal/EffectApi.h"

qxal_result_t QXAL_EffectCreate(qxal::QXAL_EffectType type, const double* params, int32_t* out)
{
    (void)type;
    (void)params;
    (void)out;
    return 1;
}

qxal_result_t QXAL_EffectFree(int32_t handle)
{
    (void)handle;
    return 1;
}

qxal_result_t QXAL_EffectSetParam(int32_t handle, int32_t parameter, double value)
{
    (void)handle;
    (void)parameter;
    (void)value;
    return 1;
}

qxal_result_t QXAL_EQRegisterBand(int32_t eq, int32_t band, int32_t bandEffect)
{
    (void)eq;
    (void)band;
    (void)bandEffect;
    return 1;
}
