#include "audio/qxal/AudioBuffers.h"

qxal_result_t QXAL_BufferSoundCreate(const void* data, int32_t bufferId, int32_t format, int32_t sampleRate, int32_t offset, int32_t length, int32_t channelLayout, int32_t* out)
{
    (void)data;
    (void)bufferId;
    (void)format;
    (void)sampleRate;
    (void)offset;
    (void)length;
    (void)channelLayout;
    (void)out;
    return 1;
}

qxal_result_t QXAL_BufferSoundFree(int32_t id, int32_t* outBufferId)
{
    (void)id;
    (void)outBufferId;
    return 1;
}

namespace qxal {
int32_t BufferSoundDeviceFormat(int32_t, int32_t) { return 0; }
int32_t FindBufferSoundByDeviceBuffer(uint32_t) { return -1; }
}  // namespace qxal
