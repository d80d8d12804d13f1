/*
 * Picks the Vorbis or the WAVE reader by the flag alone, without looking at the path or the
 * content.
 */
#include "audio/stream/StreamMetadata.h"

#include "audio/stream/VorbisStream.h"
#include "audio/stream/WavFileStream.h"

namespace qxal {

void PeekStreamFileMetadata(const char* path, bool ogg, AssetMetadata* metadata)
{
    if (ogg) VorbisFileStream::PeekMetadata(path, metadata);
    else WavFileStream::PeekMetadata(path, metadata);
}

}  // namespace qxal
