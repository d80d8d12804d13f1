/*
 * Hands the image straight to VorbisMemoryStream::DecodeStream and returns its result unchanged,
 * null included.
 */
#include "audio/voice/VorbisImage.h"

#include "audio/stream/VorbisStream.h"

namespace qxal {

std::unique_ptr<DecodingBuffer> DecodeVorbisImage(const uint8_t* data, uint32_t length)
{
    return VorbisMemoryStream::DecodeStream(data, length);
}

}  // namespace qxal
