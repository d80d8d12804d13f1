#include "audio/qxal/AudioCapture.h"

qxal_result_t QXAL_InputEnumerateDevices(uint32_t* out)
{
    (void)out;
    return 1;
}

qxal_result_t QXAL_InputGetSlotCount(int32_t* out)
{
    (void)out;
    return 1;
}

qxal_result_t QXAL_InputGetInfo(int32_t deviceIndex, const char** out)
{
    (void)deviceIndex;
    (void)out;
    return 1;
}

qxal_result_t QXAL_InputStart(int32_t deviceIndex, int32_t* out)
{
    (void)deviceIndex;
    (void)out;
    return 1;
}

qxal_result_t QXAL_InputStop(int32_t handle)
{
    (void)handle;
    return 1;
}

qxal_result_t QXAL_InputPause()
{
    return 1;
}

qxal_result_t QXAL_InputResume()
{
    return 1;
}

qxal_result_t QXAL_InputGetDataSize(int32_t handle, int32_t* out)
{
    (void)handle;
    (void)out;
    return 1;
}

qxal_result_t QXAL_InputGetData(int32_t handle, void* data, int32_t size)
{
    (void)handle;
    (void)data;
    (void)size;
    return 1;
}

namespace qxal {
void Audio_CloseAllInputs() {}
}  // namespace qxal
