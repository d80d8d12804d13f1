#include "audio/qxal/SyncGroupApi.h"

qxal_result_t QXAL_SyncGroupCreate(bool loop, int32_t* out)
{
    (void)loop;
    (void)out;
    return 1;
}

qxal_result_t QXAL_SyncGroupFree(int32_t id)
{
    (void)id;
    return 1;
}

qxal_result_t QXAL_SyncGroupAddSound(int32_t id, int32_t assetId, int32_t* out)
{
    (void)id;
    (void)assetId;
    (void)out;
    return 1;
}

qxal_result_t QXAL_SyncGroupPlay(int32_t id)
{
    (void)id;
    return 1;
}

qxal_result_t QXAL_SyncGroupStop(int32_t id)
{
    (void)id;
    return 1;
}

qxal_result_t QXAL_SyncGroupPause(int32_t id)
{
    (void)id;
    return 1;
}

qxal_result_t QXAL_SyncGroupResume(int32_t id)
{
    (void)id;
    return 1;
}

qxal_result_t QXAL_SyncGroupGetPlaybackPosition(int32_t id, float* out)
{
    (void)id;
    (void)out;
    return 1;
}

qxal_result_t QXAL_SyncGroupIsPlaying(int32_t id, uint8_t* out)
{
    (void)id;
    (void)out;
    return 1;
}

qxal_result_t QXAL_SyncGroupIsPaused(int32_t id, uint8_t* out)
{
    (void)id;
    (void)out;
    return 1;
}
