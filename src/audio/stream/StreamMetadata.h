// A stream file's metadata (duration, sample rate, channels) for callers
// that must not see the decoders' own headers.
#pragma once

#include "audio/stream/CompressedAudioStream.h"

namespace qxal {

// Ogg Vorbis when ogg, else WAVE; a file that cannot be read leaves the
// metadata as it was.
void PeekStreamFileMetadata(const char* path, bool ogg, AssetMetadata* metadata);

}  // namespace qxal
