// Ogg Vorbis streams over libvorbisfile: from memory (a compressed sound
// loaded with the game) or from a file opened through the file layer (a
// streamed sound), with the one-shot metadata and whole-sound decodes.
#pragma once

#include <vorbis/vorbisfile.h>

#include <memory>
#include <string>

#include "audio/stream/CompressedAudioStream.h"
#include "audio/stream/StreamHost.h"

namespace qxal {

class VorbisStream : public CompressedAudioStream {
public:
    using CompressedAudioStream::CompressedAudioStream;

    void CloseWithSuccess() override;
    void CloseWithFailure(const std::string& error) override;
    void Read(DecodingBuffer& buffer) override;
    void TimeSeek(double seconds) override;

    static const char* TranslateCode(int code);
    // Fills metadata from an opened decoder; a failure closes the stream
    // with its text, or logs it when there is no stream. False on failure.
    static bool ReadMetadata(OggVorbis_File& decoder, AssetMetadata& metadata, VorbisStream* stream);

protected:
    OggVorbis_File m_decoder{};
    int64_t m_encodedLength = 0;
    // The link whose layout the buffers carry: a chained file whose later
    // link changes rate or channels is refused rather than misread.
    int m_link = -1;
};

class VorbisMemoryStream : public VorbisStream {
public:
    VorbisMemoryStream(const uint8_t* data, uint32_t length) : VorbisStream(data, length) {}

    void Open() override;

    static size_t VorbisRead(void* destination, size_t size, size_t count, void* source);
    static int VorbisSeek(void* source, ogg_int64_t offset, int whence);
    static int VorbisClose(void* source);
    static long VorbisTell(void* source);

    static bool PeekMetadata(const uint8_t* data, uint32_t length, AssetMetadata& metadata);
    // Decodes the whole sound into a buffer over memory from the library's
    // allocator, which the caller then owns; null when decoding failed.
    static std::unique_ptr<DecodingBuffer> DecodeStream(const uint8_t* data, uint32_t length);
};

class VorbisFileStream : public VorbisStream {
public:
    explicit VorbisFileStream(std::string fileName) : m_fileName(std::move(fileName)) {}

    void Open() override;
    static void OnLoad(StreamFile file, void* stream);
    static void OnError(void* stream);

    // The record is filled when the file layer calls back.
    static void PeekMetadata(const char* fileName, AssetMetadata* metadata);
    static void OnLoadPeek(StreamFile file, void* metadata);
    static void OnErrorPeek(void* metadata);

private:
    std::string m_fileName;
};

}  // namespace qxal
