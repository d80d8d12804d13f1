#include "audio/qxal/AudioGroupApi.h"

qxal_result_t QXAL_GroupCreate(const char* name, const char* path, int32_t* out)
{
    (void)name;
    (void)path;
    (void)out;
    return 1;
}

qxal_result_t QXAL_GroupLoad(int32_t id, void* data)
{
    (void)id;
    (void)data;
    return 1;
}

qxal_result_t QXAL_GroupUnload(int32_t id)
{
    (void)id;
    return 1;
}

qxal_result_t QXAL_GroupGetLoadState(int32_t id, int32_t* out)
{
    (void)id;
    (void)out;
    return 1;
}

qxal_result_t QXAL_GroupGetLoadProgress(int32_t id, double* out)
{
    (void)id;
    (void)out;
    return 1;
}

qxal_result_t QXAL_GroupGetName(int32_t id, const char** out)
{
    (void)id;
    (void)out;
    return 1;
}

qxal_result_t QXAL_GroupGetPath(int32_t id, const char** out)
{
    (void)id;
    (void)out;
    return 1;
}

qxal_result_t QXAL_GroupGetCount(int32_t* out)
{
    (void)out;
    return 1;
}

qxal_result_t QXAL_GroupGetNumAssets(int32_t id, int32_t* out)
{
    (void)id;
    (void)out;
    return 1;
}

qxal_result_t QXAL_GroupGetAssetIds(int32_t id, int32_t* out)
{
    (void)id;
    (void)out;
    return 1;
}

qxal_result_t QXAL_GroupSetGain(int32_t id, float gain, int32_t milliseconds)
{
    (void)id;
    (void)gain;
    (void)milliseconds;
    return 1;
}

qxal_result_t QXAL_GroupGetGain(int32_t id, float* out)
{
    (void)id;
    (void)out;
    return 1;
}

qxal_result_t QXAL_GroupStopAll(int32_t id)
{
    (void)id;
    return 1;
}

qxal_result_t QXAL_GroupPopLoadQueue(int32_t* out)
{
    (void)out;
    return 8;
}

qxal_result_t QXAL_GroupPopUnloadQueue(void** out)
{
    (void)out;
    return 8;
}

namespace qxal {
bool Audio_AllGroupSoundsStopped(int32_t) { return true; }
}  // namespace qxal
