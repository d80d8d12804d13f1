/*
 * Reads a RIFF WAVE header through the file layer, refusing whatever the player cannot use. Open
 * checks the twelve-byte RIFF header, then walks the subchunks, handing the format one to
 * ValidateFmt and noting where the sample data begins. Either order of the two is accepted, and
 * unknown subchunks are stepped over. Failure is carried in error, which later steps test, so a
 * record that is used again must go through Clear before the next Open.
 */
#include "audio/stream/WavFile.h"

#include <cstring>

namespace qxal {
namespace {

// Builds the value from little-endian bytes whatever the host order. The top byte is cast before
// the shift because a promoted int of 128 or more moved up by 24 would reach the sign bit.
uint32_t WavU32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t WavU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

bool ReadExactly(void* buffer, size_t bytes, StreamFile file)
{
    return StreamFileRead(buffer, 1, bytes, file) == bytes;
}

// Chunk bodies of odd size are followed by one pad byte.
int64_t PaddedSize(uint32_t size) { return static_cast<int64_t>(size) + (size & 1); }

}  // namespace

// The file handle is left alone, so an owner that still holds one must close it and null it
// separately.
void WavFile::Clear()
{
    riffId = riffSize = waveId = 0;
    formatTag = channels = 0;
    sampleRate = byteRate = 0;
    blockAlign = bitsPerSample = 0;
    dataSize = dataOffset = 0;
    error.clear();
}

bool WavFile::ValidateFmt(uint32_t size)
{
    uint8_t bytes[16];
    // A subchunk claiming fewer than 16 bytes would have the next
    // subchunk's header read as its fields.
    if (size < 16 || !ReadExactly(bytes, 16, file)) {
        error = "Failed to read 'fmt' subchunk\n";
        return false;
    }
    formatTag = WavU16(bytes);
    channels = WavU16(bytes + 2);
    sampleRate = WavU32(bytes + 4);
    byteRate = WavU32(bytes + 8);
    blockAlign = WavU16(bytes + 12);
    bitsPerSample = WavU16(bytes + 14);
    if (formatTag != 1) {
        error = "Invalid 'fmt' subchunk: Format is not uncompressed PCM\n";
        return false;
    }
    if (channels == 0 || channels > 2) {
        error = "Invalid 'fmt' subchunk: Number of channels is not supported\n";
        return false;
    }
    switch (sampleRate) {
    case 5512: case 11025: case 22050: case 32000: case 44100: case 48000: break;
    default:
        error = "Invalid 'fmt' subchunk: Sample rate is not supported\n";
        return false;
    }
    if (bitsPerSample != 8 && bitsPerSample != 16) {
        error = "Invalid 'fmt' subchunk: Bit depth is not supported\n";
        return false;
    }
    // Both derived fields must agree with the others: 16-bit stereo at 44100 needs a byte rate of
    // 2 * 44100 * 2 = 176400 and a block align of 4.
    if (byteRate != channels * sampleRate * (bitsPerSample / 8u)) {
        error = "Invalid 'fmt' subchunk: Byte rate is invalid\n";
        return false;
    }
    if (blockAlign != channels * (bitsPerSample / 8u)) {
        error = "Invalid 'fmt' subchunk: Block align is invalid\n";
        return false;
    }
    return true;
}

void WavFile::Open(StreamFile record)
{
    file = record;
    uint8_t header[12];
    if (!ReadExactly(header, 12, file)) {
        error = "Failed to read RIFF header\n";
    } else {
        riffId = WavU32(header);
        riffSize = WavU32(header + 4);
        waveId = WavU32(header + 8);
        if (std::memcmp(header, "RIFF", 4) != 0)
            error = "File is not of RIFF format\n";
        else if (riffSize < 4)
            error = "RIFF chunk size is invalid\n";
        else if (std::memcmp(header + 8, "WAVE", 4) != 0)
            error = "File is not of WAV format\n";
    }
    if (!error.empty()) {
        file = nullptr;
        return;
    }

    bool formatFound = false;
    bool dataFound = false;
    uint8_t chunk[8];
    // A header shorter than eight bytes, as at the end of the file, ends the walk; what was found
    // by then decides the outcome below.
    while (ReadExactly(chunk, 8, file)) {
        const uint32_t size = WavU32(chunk + 4);
        if (std::memcmp(chunk, "fmt", 3) == 0) {
            if (!ValidateFmt(size)) break;
            formatFound = true;
            // ValidateFmt consumed 16 bytes, so only the rest is skipped: a size of 18 moves on by
            // 2, and 17 is padded to 18 first.
            if (PaddedSize(size) > 16) StreamFileSeek(file, PaddedSize(size) - 16, 1);
            if (dataFound) break;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            dataSize = size;
            dataOffset = static_cast<uint32_t>(StreamFileTell(file));
            dataFound = true;
            if (formatFound) break;
            // Sample data before the format: step over it and come back
            // once the format is known.
            StreamFileSeek(file, PaddedSize(size), 1);
        } else {
            StreamFileSeek(file, PaddedSize(size), 1);
        }
    }
    // An error already set by ValidateFmt is more exact, so it is kept over the general one.
    if (!formatFound && error.empty()) error = "Failed to find 'fmt' subchunk\n";
    if (!dataFound && error.empty()) error = "Failed to find 'data' subchunk\n";
    if (!error.empty()) {
        file = nullptr;
        return;
    }
    // A data size that claims more than the file holds is cut to the bytes
    // present, in whole blocks, so that the length, the loop end and every
    // read stay inside the samples.
    StreamFileSeek(file, 0, 2);
    const int64_t fileEnd = StreamFileTell(file);
    const int64_t present = fileEnd > static_cast<int64_t>(dataOffset) ? fileEnd - dataOffset : 0;
    // The division cannot be by zero, since ValidateFmt passed only one or two channels of 8 or 16
    // bits. With 1003 bytes present and a block align of 4, the size becomes 1000.
    if (present < static_cast<int64_t>(dataSize)) dataSize = static_cast<uint32_t>(present / blockAlign * blockAlign);
    StreamFileSeek(file, dataOffset, 0);
}

}  // namespace qxal
