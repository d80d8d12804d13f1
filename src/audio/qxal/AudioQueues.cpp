#include "audio/qxal/AudioQueues.h"

qxal_result_t QXAL_QueueCreate(int32_t format, int32_t sampleRate, int32_t channelLayout, bool events, int32_t* out)
{
    (void)format;
    (void)sampleRate;
    (void)channelLayout;
    (void)events;
    (void)out;
    return 1;
}

qxal_result_t QXAL_QueueBuffer(int32_t queueId, const void* data, int32_t bufferId, int32_t offset, int32_t length, int32_t* outVoice)
{
    (void)queueId;
    (void)data;
    (void)bufferId;
    (void)offset;
    (void)length;
    (void)outVoice;
    return 1;
}

qxal_result_t QXAL_QueueFree(int32_t queueId)
{
    (void)queueId;
    return 1;
}

qxal_result_t QXAL_QueueGetNumEvents(int32_t* out)
{
    if (out) *out = 0;
    return 0;
}

qxal_result_t QXAL_QueueGetEvents(QXAL_QueueEvent* out)
{
    (void)out;
    return 1;
}

namespace qxal {
void Audio_Unqueue_Processed_Buffers(CNoise*, int32_t, bool) {}
void Audio_TickQueues() {}
void Audio_FreeAllQueues() {}
}  // namespace qxal
