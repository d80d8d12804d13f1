/*
 * Plays a PCM WAVE file as a stream and also answers one-shot metadata queries. Open only asks the
 * file layer for the file; OnLoad parses the header into m_wav, publishes the lengths and moves
 * the state to Decoding, while OnError ends in Failed. Read and TimeSeek then work on the file
 * position, from which m_position is derived in frames, so both need a successful OnLoad first.
 */
#include "audio/stream/WavFileStream.h"

#include <algorithm>

namespace qxal {

void WavFileStream::Open()
{
    // Set before the request, so that the state chosen by whichever callback runs is not
    // overwritten afterwards.
    SetState(Opening);
    StreamFileOpen(m_fileName.c_str(), this, OnLoad, OnError);
}

void WavFileStream::OnLoad(StreamFile file, void* context)
{
    auto* stream = static_cast<WavFileStream*>(context);
    WavFile& wav = stream->m_wav;
    wav.Open(file);
    if (!wav.error.empty()) {
        // Copied because Clear empties the record's own text. The local handle is closed, as the
        // record's was nulled by the failed Open.
        const std::string error = wav.error;
        StreamFileClose(file);
        wav.Clear();
        stream->m_error = error;
        stream->SetState(Failed);
        return;
    }
    stream->m_metadata.sampleRate = static_cast<int32_t>(wav.sampleRate);
    stream->m_metadata.channels = wav.channels;
    stream->m_metadata.duration = static_cast<double>(wav.dataSize) / (static_cast<double>(wav.sampleRate) * wav.blockAlign);
    stream->m_file = file;
    // Whole frames only: 1002 bytes with a block align of 4 give 250 frames, and the last two
    // bytes are never played.
    const int64_t frames = wav.blockAlign ? wav.dataSize / wav.blockAlign : 0;
    stream->m_dataLength = frames;
    stream->m_totalFrames = frames;
    stream->m_loopEnd = frames;
    stream->SetState(Decoding);
}

void WavFileStream::OnError(void* context)
{
    static_cast<WavFileStream*>(context)->CloseWithFailure("Failed to open file stream\n");
}

// Works with no file open too, which is the case when OnError closes the stream. The handle is
// nulled here because Clear does not touch it.
void WavFileStream::ReleaseFile()
{
    if (m_wav.file) StreamFileClose(m_wav.file);
    m_wav.file = nullptr;
    m_file = nullptr;
    m_wav.Clear();
}

void WavFileStream::CloseWithSuccess()
{
    ReleaseFile();
    SetState(Closed);
}

void WavFileStream::CloseWithFailure(const std::string& error)
{
    ReleaseFile();
    m_error = error;
    SetState(Failed);
}

int64_t WavFileStream::FramesFromTell() const
{
    return (StreamFileTell(m_wav.file) - static_cast<int64_t>(m_wav.dataOffset)) / m_wav.blockAlign;
}

void WavFileStream::Read(DecodingBuffer& buffer)
{
    const int64_t block = m_wav.blockAlign;
    buffer.SetAttributes(static_cast<int32_t>(m_wav.sampleRate), m_wav.channels, m_wav.bitsPerSample / 8);
    // A waypoint pairs a frame offset in the buffer with the stream position heard there; another
    // is pushed at every loop jump.
    buffer.PushWaypoint({buffer.GetUsedSize() / block, m_position});
    for (;;) {
        if (m_position >= m_totalFrames) {
            SetState(EndOfData);
            return;
        }
        int64_t frames = std::min(buffer.GetUnusedSize() / block, m_totalFrames - m_position);
        // A read that starts before the loop section also stops at its end:
        // otherwise it would run on past the end before jumping back.
        if (m_loop && m_position < m_loopEnd) frames = std::min(frames, m_loopEnd - m_position);
        if (frames <= 0) return;
        const size_t got = StreamFileRead(buffer.GetWritePtr(), 1, static_cast<size_t>(frames * block), m_wav.file);
        if (got == 0) {
            SetState(EndOfData);
            return;
        }
        const int64_t before = m_position;
        buffer.WroteBytes(static_cast<int64_t>(got));
        // Taken from the file rather than added up, so a short read advances it only by what
        // arrived.
        m_position = FramesFromTell();
        // With a loop from 100 to 1000, position 900 and room for 500 frames in an empty buffer,
        // the first pass reads 100 frames, seeks back and pushes waypoint {100, 100}; the next
        // pass fills the remaining 400.
        if (m_loop && before < m_loopEnd && m_position >= m_loopEnd) {
            StreamFileSeek(m_wav.file, m_wav.dataOffset + m_loopStart * block, 0);
            m_position = FramesFromTell();
            buffer.PushWaypoint({buffer.GetUsedSize() / block, m_position});
        }
    }
}

void WavFileStream::TimeSeek(double seconds)
{
    // Kept inside the samples: before them lies the header, after them
    // whatever else the file holds.
    const int64_t target = std::clamp<int64_t>(SecondsToFrames(seconds), 0, m_totalFrames);
    if (target == m_position) return;
    StreamFileSeek(m_wav.file, m_wav.dataOffset + target * m_wav.blockAlign, 0);
    m_position = FramesFromTell();
    CheckState();
}

// The record is passed as the raw callback context, so it must stay alive until the file layer has
// answered. On failure it is left unwritten.
void WavFileStream::PeekMetadata(const char* fileName, AssetMetadata* metadata)
{
    StreamFileOpen(fileName, metadata, OnLoadPeek, OnErrorPeek);
}

void WavFileStream::OnLoadPeek(StreamFile file, void* context)
{
    WavFile wav;
    wav.Open(file);
    if (!wav.error.empty()) {
        StreamFileClose(file);
        StreamLog(2, "Error: Failed to open file stream: %s\n", wav.error.c_str());
        return;
    }
    auto* metadata = static_cast<AssetMetadata*>(context);
    metadata->sampleRate = static_cast<int32_t>(wav.sampleRate);
    metadata->channels = wav.channels;
    metadata->duration = static_cast<double>(wav.dataSize) / (static_cast<double>(wav.sampleRate) * wav.blockAlign);
    StreamFileClose(file);
}

void WavFileStream::OnErrorPeek(void*) { StreamLog(2, "Error: Failed to open file stream\n"); }

}  // namespace qxal
