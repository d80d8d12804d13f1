#include "audio/qxal/AudioStreams.h"

qxal_result_t QXAL_StreamCreate(const char* path, bool ogg, int32_t* out)
{
    (void)path;
    (void)ogg;
    (void)out;
    return 1;
}

qxal_result_t QXAL_StreamFree(int32_t id)
{
    (void)id;
    return 1;
}
