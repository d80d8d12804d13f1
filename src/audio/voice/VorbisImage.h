// A whole Ogg Vorbis image in memory decoded at once, for callers that must
// not see the decoder's headers.
#pragma once

#include <cstdint>
#include <memory>

#include "audio/stream/DecodingBuffer.h"

namespace qxal {

// Null when the image does not decode. The samples come from the library's
// allocator and belong to the caller.
std::unique_ptr<DecodingBuffer> DecodeVorbisImage(const uint8_t* data, uint32_t length);

}  // namespace qxal
