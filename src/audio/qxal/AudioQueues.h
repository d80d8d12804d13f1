// Play queues: one voice fed with a chain of buffer sounds, each freed when
// it has played, with an event per finished piece for queues made with
// events on. Ids 200000 + slot. Game thread.
#pragma once

#include <cstdint>

#include "audio/qxal/QxalTypes.h"

extern "C" {

struct QXAL_QueueEvent {
    int32_t queueId;
    int32_t bufferId;  // the script buffer of the finished piece, -1 when none matched
    uint8_t shutdown;  // 1 when the queue was being freed
};

qxal_result_t QXAL_QueueCreate(int32_t format, int32_t sampleRate, int32_t channelLayout, bool events, int32_t* out);
// Appends a piece; writes the queue's voice handle. The queue does not start
// by itself.
qxal_result_t QXAL_QueueBuffer(int32_t queueId, const void* data, int32_t bufferId, int32_t offset, int32_t length,
                               int32_t* outVoice);
// Hands every piece still queued back (events with shutdown 1) and frees
// the queue.
qxal_result_t QXAL_QueueFree(int32_t queueId);
qxal_result_t QXAL_QueueGetNumEvents(int32_t* out);
// out has room for QXAL_QueueGetNumEvents records; empties the list.
qxal_result_t QXAL_QueueGetEvents(QXAL_QueueEvent* out);

}  // extern "C"

