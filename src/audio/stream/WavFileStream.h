// A RIFF WAVE file of uncompressed PCM played as a stream, with the same
// states, loop section and waypoints as the Ogg Vorbis stream.
#pragma once

#include <string>

#include "audio/stream/CompressedAudioStream.h"
#include "audio/stream/WavFile.h"

namespace qxal {

class WavFileStream : public CompressedAudioStream {
public:
    explicit WavFileStream(std::string fileName) : m_fileName(std::move(fileName)) {}

    void Open() override;
    void CloseWithSuccess() override;
    void CloseWithFailure(const std::string& error) override;
    void Read(DecodingBuffer& buffer) override;
    void TimeSeek(double seconds) override;

    static void OnLoad(StreamFile file, void* stream);
    static void OnError(void* stream);

    static void PeekMetadata(const char* fileName, AssetMetadata* metadata);
    static void OnLoadPeek(StreamFile file, void* metadata);
    static void OnErrorPeek(void* metadata);

private:
    void ReleaseFile();
    // Frames from the data start to the file position.
    int64_t FramesFromTell() const;

    std::string m_fileName;
    WavFile m_wav;
};

}  // namespace qxal
