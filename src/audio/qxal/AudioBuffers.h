// Buffer sounds: raw PCM that a script buffer holds, played in place (the
// device keeps a pointer to the caller's bytes, so they must stay valid and
// unchanged until the buffer sound is freed). Ids 100000 + slot. Game thread.
#pragma once

#include <cstdint>

#include "audio/qxal/QxalTypes.h"

extern "C" {

// format 1: unsigned 8-bit samples, anything else signed 16-bit; channel
// layout 1: interleaved stereo, anything else mono.
qxal_result_t QXAL_BufferSoundCreate(const void* data, int32_t bufferId, int32_t format, int32_t sampleRate,
                                     int32_t offset, int32_t length, int32_t channelLayout, int32_t* out);
// Stops its voices at once and writes the script buffer id it was made from.
qxal_result_t QXAL_BufferSoundFree(int32_t id, int32_t* outBufferId);

}  // extern "C"

namespace qxal {
// The device buffer format of a sample format and channel layout.
int32_t BufferSoundDeviceFormat(int32_t format, int32_t channelLayout);
// Slot of the buffer sound whose device buffer this is, or -1.
int32_t FindBufferSoundByDeviceBuffer(uint32_t deviceBuffer);
}  // namespace qxal
