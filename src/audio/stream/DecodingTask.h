// One streamed voice's decoding: owns the voice's stream, holds its buffer
// queue and keeps the queue's free buffers filled while the source plays.
// Only the worker that ticks a task touches it once it is queued.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "audio/stream/BufferQueue.h"
#include "audio/stream/CompressedAudioStream.h"

namespace qxal {

// What a decoding task needs of the sound and the voice it feeds; the
// voice layer fills it from its sound asset and voice.
struct DecodingTaskRequest {
    std::string soundName;
    bool fileStream = false;     // played from a file
    bool compressed = false;     // Ogg Vorbis data (else a file stream is WAV)
    const uint8_t* data = nullptr;  // a compressed sound's bytes
    uint32_t length = 0;
    std::string fileName;        // a file stream's file
    double soundStartPosition = 0.0;  // seconds; used when the voice gives no offset
    int32_t voiceHandle = -1;
    int32_t sourceIndex = -1;
    bool loop = false;
    double loopStart = 0.0;      // seconds
    double loopEnd = 0.0;        // seconds; 0 is the end of the sound
    double offset = -1.0;        // seconds; -1 takes the sound's start position
};

class DecodingTask {
public:
    enum State : int32_t { Created = 0, Opening = 1, Running = 2, Done = 3, Failed = 4 };
    enum Kind : int32_t { SetLoop = 0, SetLoopStart = 1, SetLoopEnd = 2, Seek = 3, Stop = 4 };
    struct Message {
        int32_t kind;
        double value;  // a flag (non-zero true) for kinds 0 and 4, seconds otherwise
    };

    DecodingTask(const DecodingTaskRequest& request, BufferQueuePool& pool);
    // For a test's own stream.
    DecodingTask(std::unique_ptr<CompressedAudioStream> stream, BufferQueue* queue, int32_t id);
    // A task dropped before it finished closes its stream and lets go of
    // its queue, so neither the decoder nor the queue is lost.
    ~DecodingTask();
    DecodingTask(const DecodingTask&) = delete;
    DecodingTask& operator=(const DecodingTask&) = delete;

    void Setup();
    void CheckSetup();
    void Run();
    void ProcessMessages();

    int32_t GetState() const { return m_state; }
    bool Finished() const { return m_state == Done || m_state == Failed; }
    const std::string& GetError() const { return m_stream->GetError(); }
    int32_t GetId() const { return m_id; }
    void PushMessage(Message message) { m_messages.push_back(message); }
    BufferQueue* GetQueue() const { return m_queue; }
    CompressedAudioStream& GetStream() const { return *m_stream; }

private:
    std::unique_ptr<CompressedAudioStream> m_stream;
    BufferQueue* m_queue;
    int32_t m_state = Created;
    std::deque<Message> m_messages;
    int32_t m_id;
};

}  // namespace qxal
