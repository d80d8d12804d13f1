// A stream that turns encoded sound into PCM, one decoding buffer at a
// time: its state, position, length and loop section in frames.
#pragma once

#include <cstdint>
#include <string>

#include "audio/stream/DecodingBuffer.h"

namespace qxal {

struct AssetMetadata {
    double duration = -1.0;
    int32_t sampleRate = 0;
    int32_t channels = 0;
};

class CompressedAudioStream {
public:
    enum State : int32_t { Closed = 0, Opening = 1, Decoding = 2, EndOfData = 3, Failed = 4 };

    CompressedAudioStream() = default;
    CompressedAudioStream(const uint8_t* data, int64_t length) : m_data(data), m_dataLength(length) {}
    virtual ~CompressedAudioStream() = default;
    CompressedAudioStream(const CompressedAudioStream&) = delete;
    CompressedAudioStream& operator=(const CompressedAudioStream&) = delete;

    virtual void Open() = 0;
    virtual void CloseWithSuccess() = 0;
    virtual void CloseWithFailure(const std::string& error) = 0;
    virtual void Read(DecodingBuffer& buffer) = 0;
    virtual void TimeSeek(double seconds) = 0;

    // Read from any thread: a file stream's open completes where the file
    // layer calls back.
    int32_t GetState() const { return __atomic_load_n(&m_state, __ATOMIC_ACQUIRE); }
    const std::string& GetError() const { return m_error; }
    bool IsOpen() const;
    bool IsInLoopSection() const { return m_loopStart <= m_position && m_position < m_loopEnd; }

    void SetLoopState(bool loop);
    void SetLoopStart(double seconds);
    void SetLoopEnd(double seconds);
    void CheckState();

    int64_t GetPosition() const { return m_position; }
    int64_t GetTotalFrames() const { return m_totalFrames; }
    int64_t GetLoopStart() const { return m_loopStart; }
    int64_t GetLoopEnd() const { return m_loopEnd; }
    const AssetMetadata& GetMetadata() const { return m_metadata; }

protected:
    void SetState(int32_t state) { __atomic_store_n(&m_state, state, __ATOMIC_RELEASE); }
    // Frames of seconds at the stream's rate, truncated toward zero; kept
    // inside 64 bits for any double.
    int64_t SecondsToFrames(double seconds) const;

    const uint8_t* m_data = nullptr;
    void* m_file = nullptr;
    int64_t m_dataLength = 0;
    int64_t m_totalFrames = 0;
    int64_t m_readCursor = 0;
    int64_t m_position = 0;
    int64_t m_loopStart = 0;
    int64_t m_loopEnd = 0;
    bool m_loop = false;
    AssetMetadata m_metadata;
    int32_t m_state = Closed;
    std::string m_error;
};

}  // namespace qxal
