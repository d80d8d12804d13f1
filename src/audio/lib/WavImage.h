// A RIFF/WAVE image held in memory (a sound's data block) made into a device
// buffer: 8- or 16-bit PCM, mono or stereo. Every chunk body is checked to
// lie inside the image before it is read.
#pragma once

#include <cstdint>

namespace qxal {

// Where an image's samples lie and how they are laid out.
struct WavImageSamples {
    int32_t format = 0;  // AL_FORMAT_MONO8 .. AL_FORMAT_STEREO16
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    uint32_t sampleRate = 0;
};

// False for anything but a PCM image of 8 or 16 bits and 1 or 2 channels
// whose "fmt " chunk comes before its "data" chunk, both inside the image.
bool ReadWavImage(const void* image, int32_t length, WavImageSamples& out);

// A new device buffer holding the image's samples; 0 when the image is
// refused or the device reports an error.
uint32_t CreateBufferFromWavImage(const void* image, int32_t length);

}  // namespace qxal
