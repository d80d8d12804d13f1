// What the interface's life and tick need of the queue and capture modules
// of the library (defined there).
#pragma once

#include <cstdint>

#include "audio/voice/Voice.h"

namespace qxal {

// Frees the buffers the queue's voice has finished with and records the
// queue events for them (shutdown: the queue is going away).
void Audio_Unqueue_Processed_Buffers(CNoise* voice, int32_t queueId, bool shutdown);
// Before the voices are remade: every queue's voice is stopped and its
// pieces handed back as shut down, so no queue keeps a voice that goes.
void Audio_ReleaseQueueVoices();
// Closes every capture device that is capturing and empties the capture table.
void Audio_CloseCaptureDevices();

}  // namespace qxal
