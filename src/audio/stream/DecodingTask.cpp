/*
 * Takes one voice's stream from opening through decoding to its end, a step per call. Messages
 * wait in a list and are applied only while the stream is open, so those posted earlier are kept.
 * Run then fills the free buffers and reports an end or a failure through the queue's flags.
 * Setting DecodingDone is the task's last use of the queue, since that may hand it back to the
 * pool.
 */
#include "audio/stream/DecodingTask.h"

#include "audio/stream/StreamHost.h"
#include "audio/stream/VorbisStream.h"
#include "audio/stream/WavFileStream.h"

namespace qxal {

DecodingTask::DecodingTask(const DecodingTaskRequest& request, BufferQueuePool& pool)
    : m_queue(pool.GetQueue()), m_id(request.voiceHandle)
{
    m_queue->SetName(request.soundName.c_str());
    if (!request.fileStream)
        m_stream = std::make_unique<VorbisMemoryStream>(request.data, request.length);
    else if (request.compressed)
        m_stream = std::make_unique<VorbisFileStream>(request.fileName);
    else
        m_stream = std::make_unique<WavFileStream>(request.fileName);
    StreamHost_Get().attachQueue(request.sourceIndex, m_queue);
    // The stream is not open yet, so the settings are posted as messages and applied in this
    // order, with any seek last.
    m_messages.push_back({SetLoop, request.loop ? 1.0 : 0.0});
    m_messages.push_back({SetLoopStart, request.loopStart});
    m_messages.push_back({SetLoopEnd, request.loopEnd});
    // An offset of exactly 0 posts no seek, even when the sound has a start position of its own.
    if (request.offset == -1.0 && request.soundStartPosition > 0.0)
        m_messages.push_back({Seek, request.soundStartPosition});
    else if (request.offset > 0.0)
        m_messages.push_back({Seek, request.offset});
}

DecodingTask::DecodingTask(std::unique_ptr<CompressedAudioStream> stream, BufferQueue* queue, int32_t id)
    : m_stream(std::move(stream)), m_queue(queue), m_id(id)
{
}

DecodingTask::~DecodingTask()
{
    // A finished task has already set DecodingDone, and its queue may by now serve another voice,
    // so it must not be flagged again.
    if (Finished()) return;
    if (m_stream && m_stream->IsOpen()) m_stream->CloseWithSuccess();
    if (m_queue) m_queue->SetFlag(BufferQueue::DecodingDone);
}

void DecodingTask::Setup()
{
    m_state = Opening;
    m_stream->Open();
}

// While the stream is still opening, the task's state is left alone and the next call looks again.
void DecodingTask::CheckSetup()
{
    const int32_t streamState = m_stream->GetState();
    if (streamState == CompressedAudioStream::Decoding) {
        m_state = Running;
    } else if (streamState == CompressedAudioStream::Failed) {
        m_queue->SetFlag(BufferQueue::DecodingDone);
        m_state = Failed;
    }
}

void DecodingTask::ProcessMessages()
{
    // The state is tested before each message, so whatever follows a message that closes the
    // stream is not applied to it.
    while (!m_messages.empty() && m_stream->IsOpen()) {
        const Message message = m_messages.front();
        m_messages.pop_front();
        switch (message.kind) {
        case SetLoop: m_stream->SetLoopState(message.value != 0.0); break;
        case SetLoopStart: m_stream->SetLoopStart(message.value); break;
        case SetLoopEnd: m_stream->SetLoopEnd(message.value); break;
        case Seek: m_stream->TimeSeek(message.value); break;
        case Stop: m_stream->CloseWithSuccess(); break;
        default: break;
        }
    }
}

void DecodingTask::Run()
{
    ProcessMessages();
    // This comes before the switch reads the state, so a close made here is acted on in the same
    // call.
    if (m_stream->IsOpen() && (m_queue->GetFlags() & BufferQueue::PlaybackDone)) m_stream->CloseWithSuccess();
    switch (m_stream->GetState()) {
    case CompressedAudioStream::Closed:
        m_queue->SetFlag(BufferQueue::DecodingDone);
        m_state = Done;
        break;
    case CompressedAudioStream::Decoding:
        // A seek or a loop change may have revived an ended stream, so an earlier end mark is
        // withdrawn.
        m_queue->SourceResumed();
        while (DecodingBuffer* buffer = m_queue->GetFreeBuffer()) {
            m_stream->Read(*buffer);
            const int32_t streamState = m_stream->GetState();
            if (streamState == CompressedAudioStream::Decoding) {
                m_queue->SourceResumed();
                m_queue->ReturnFilledBuffer(buffer);
                continue;
            }
            if (streamState == CompressedAudioStream::EndOfData) {
                // A partly filled last buffer is still played. It is queued before StreamEnded is
                // set, so whoever sees the flag can already find the final data.
                if (buffer->GetUsedSize() >= 1)
                    m_queue->ReturnFilledBuffer(buffer);
                else
                    m_queue->ReturnFreeBuffer(buffer);
                m_queue->SetFlag(BufferQueue::StreamEnded);
                break;
            }
            // The buffer goes back first, because the queue may leave this task's hands with the
            // flag.
            m_queue->ReturnFreeBuffer(buffer);
            m_queue->SetFlag(BufferQueue::DecodingDone);
            m_state = Failed;
            break;
        }
        break;
    // The task stays Running here, so a later seek or loop message can still set the stream
    // decoding again.
    case CompressedAudioStream::EndOfData: m_queue->SetFlag(BufferQueue::StreamEnded); break;
    case CompressedAudioStream::Failed:
        m_queue->SetFlag(BufferQueue::DecodingDone);
        m_state = Failed;
        break;
    default: break;
    }
}

}  // namespace qxal
