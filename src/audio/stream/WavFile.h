// The header of a RIFF WAVE file of uncompressed PCM, read and checked
// through the file layer, and where its sample data lies.
#pragma once

#include <cstdint>
#include <string>

#include "audio/stream/StreamHost.h"

namespace qxal {

struct WavFile {
    uint32_t riffId = 0;
    uint32_t riffSize = 0;
    uint32_t waveId = 0;
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t byteRate = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint32_t dataSize = 0;
    uint32_t dataOffset = 0;
    StreamFile file = nullptr;
    std::string error;

    // On success the file position is the first byte of the sample data;
    // on failure error says why and file is null (the caller closes it).
    void Open(StreamFile record);
    // Reads the first 16 bytes of a format subchunk of size bytes.
    bool ValidateFmt(uint32_t size);
    // Everything but the open file back to zero.
    void Clear();
};

}  // namespace qxal
