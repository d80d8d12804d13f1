// Streams: an Ogg Vorbis or WAV file decoded while it plays, one decoding
// task per play. Ids 300000 + slot. Game thread.
#pragma once

#include <cstdint>

#include "audio/qxal/QxalTypes.h"

extern "C" {

qxal_result_t QXAL_StreamCreate(const char* path, bool ogg, int32_t* out);
// Stops its voices at once and frees the slot.
qxal_result_t QXAL_StreamFree(int32_t id);

}  // extern "C"
