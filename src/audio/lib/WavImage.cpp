/*
 * Finds the PCM samples inside an in-memory RIFF/WAVE image and hands them to a new device buffer.
 * CreateBufferFromWavImage first has ReadWavImage walk the chunks and fill a WavImageSamples, and
 * touches the device only when that succeeds. The data pointer in the result points into the
 * caller's image, so it is good only as long as the image is.
 */
#include "audio/lib/WavImage.h"

#include <cstring>

#include "audio/lib/AlTypes.h"
#include "audio/lib/Records.h"
#include "core/ByteOrder.h"

namespace qxal {

namespace {

// Little-endian, whatever the host's byte order: bytes 0x10 0x00 give 16.
uint16_t WavU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

bool WavTagIs(const uint8_t* p, const char (&tag)[5]) { return memcmp(p, tag, 4) == 0; }

int32_t WavImageFormat(uint16_t channels, uint16_t bits)
{
    if (channels == 1 && bits == 8) return AL_FORMAT_MONO8;
    if (channels == 1 && bits == 16) return AL_FORMAT_MONO16;
    if (channels == 2 && bits == 8) return AL_FORMAT_STEREO8;
    if (channels == 2 && bits == 16) return AL_FORMAT_STEREO16;
    return 0;
}

}  // namespace

bool ReadWavImage(const void* image, int32_t length, WavImageSamples& out)
{
    out = {};
    if (!image || length < 12) return false;
    const uint8_t* p = static_cast<const uint8_t*>(image);
    const uint64_t end = static_cast<uint64_t>(length);
    if (!WavTagIs(p, "RIFF") || !WavTagIs(p + 8, "WAVE")) return false;
    bool haveFmt = false;
    uint16_t channels = 0, bits = 0;
    uint32_t rate = 0;
    uint64_t at = 12;
    while (at + 8 <= end) {
        const uint8_t* header = p + at;
        const uint64_t size = ReadU32(header + 4);
        at += 8;
        // Compared by subtraction in 64 bits, so a huge 32-bit size cannot wrap past the check.
        if (size > end - at) return false;
        const uint8_t* body = p + at;
        if (WavTagIs(header, "fmt ")) {
            if (size < 16) return false;
            if (WavU16(body) != 1) return false;
            channels = WavU16(body + 2);
            rate = ReadU32(body + 4);
            bits = WavU16(body + 14);
            haveFmt = true;
        } else if (WavTagIs(header, "data")) {
            if (!haveFmt) return false;
            out.format = WavImageFormat(channels, bits);
            if (out.format == 0) return false;
            out.data = body;
            out.size = static_cast<uint32_t>(size);
            out.sampleRate = rate;
            return true;
        }
        // Chunks are padded to even length: a size of 5 moves on by 6.
        at += size + (size & 1);
    }
    return false;
}

uint32_t CreateBufferFromWavImage(const void* image, int32_t length)
{
    WavImageSamples samples;
    if (!ReadWavImage(image, length, samples)) return 0;
    // Drops any older error, so the next check answers for alGenBuffers alone.
    alGetError();
    uint32_t buffer = 0;
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR) return 0;
    alBufferData(buffer, samples.format, samples.data, static_cast<int32_t>(samples.size),
                 static_cast<int32_t>(samples.sampleRate));
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &buffer);
        return 0;
    }
    return buffer;
}

}  // namespace qxal
