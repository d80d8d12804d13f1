/*
 * Decodes Ogg Vorbis to 16-bit samples through libvorbisfile, from a memory block or a file of the
 * stream host. Opening hands the library a set of callbacks, then ReadMetadata checks the stream
 * and sets its length and loop end; after that Read fills buffers and TimeSeek moves between
 * reads. Both keep m_position, the next frame to decode, at what the library reports. A library
 * error closes the stream as Failed and keeps a text for it.
 */
#include "audio/stream/VorbisStream.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace qxal {
namespace {

size_t VorbisFileRead(void* destination, size_t size, size_t count, void* file)
{
    return StreamFileRead(destination, size, count, file);
}
int VorbisFileSeek(void* file, ogg_int64_t offset, int whence) { return StreamFileSeek(file, offset, whence); }
int VorbisFileClose(void* file) { return StreamFileClose(file); }
long VorbisFileTell(void* file) { return static_cast<long>(StreamFileTell(file)); }

// With the file callbacks the library's source pointer is the StreamFile; with the memory
// callbacks it is the VorbisMemoryStream itself.
constexpr ov_callbacks kFileCallbacks = {VorbisFileRead, VorbisFileSeek, VorbisFileClose, VorbisFileTell};
constexpr ov_callbacks kMemoryCallbacks = {VorbisMemoryStream::VorbisRead, VorbisMemoryStream::VorbisSeek,
                                           VorbisMemoryStream::VorbisClose, VorbisMemoryStream::VorbisTell};

// The most frames one packet can decode to: half the longest block of any
// link. Every packet takes at least one byte, so the encoded length times
// this bounds the decoded length of a sound that is not damaged; the
// encoded length leaves out each link's last page, which holds at most
// one packet per lacing value.
constexpr int64_t kMostPacketsPerPage = 255;

// A longest block of 2048 gives 1024 frames. For one link of 10000 encoded bytes ReadMetadata then
// allows 10000 + 255 packets, and refuses a decoded length of 10256 * 1024 = 10502144 frames or
// more.
int64_t MostFramesPerPacket(OggVorbis_File& decoder)
{
    int longest = 0;
    for (long link = 0; link < ov_streams(&decoder); ++link)
        if (vorbis_info* info = ov_info(&decoder, static_cast<int>(link)))
            longest = std::max(longest, vorbis_info_blocksize(info, 1));
    // At least 1, because the caller divides by it.
    return std::max(longest / 2, 1);
}

}  // namespace

// The codes are libvorbis's OV_ values. Each text ends in a line break, since it may be logged as
// it stands.
const char* VorbisStream::TranslateCode(int code)
{
    switch (code) {
    case -1: return "The call returned a 'false' status.\n";
    case -2: return "Reached end of file.\n";
    case -3:
        return "There was an interruption in the data (one of: garbage between pages, loss of sync followed by "
               "recapture, or a corrupt page)\n";
    case -128: return "A read from media returned an error.\n";
    case -129: return "Internal logic fault; indicates a bug or heap/stack corruption.\n";
    case -130: return "The bitstream makes use of a feature not implemented in this library version.\n";
    case -131: return "Invalid argument value.\n";
    case -132: return "Bitstream/page/packet is not Vorbis data.\n";
    case -133: return "Invalid Vorbis bitstream header.\n";
    case -134: return "Vorbis version mismatch.\n";
    case -135: return "Packet data submitted to vorbis_synthesis is not audio data.\n";
    case -136: return "Invalid packet submitted to vorbis_synthesis.\n";
    case -137:
        return "Invalid stream section supplied to libvorbis/libvorbisfile, or the requested link is corrupt.\n";
    case -138: return "Bitstream is not seekable.\n";
    default: return "Unknown error code.\n";
    }
}

// A stream being opened passes itself and is closed on failure; a peek passes null, so a failure
// is only logged and the caller still has to clear the decoder.
bool VorbisStream::ReadMetadata(OggVorbis_File& decoder, AssetMetadata& metadata, VorbisStream* stream)
{
    const char* failure = nullptr;
    vorbis_info* info = ov_info(&decoder, -1);
    ogg_int64_t encoded = 0;
    ogg_int64_t decoded = 0;
    // The chain stops at the first failure, so each test may rely on those before it. The rate is
    // a long and can exceed the int32_t it is stored in.
    if (!info) {
        failure = "Failed to retrieve vorbis info\n";
    } else if (info->rate < 1 || info->rate > INT32_MAX) {
        failure = "Sample rate was invalid\n";
    } else if (info->channels < 1 || DecodingFormatFor(info->channels, 2) == -1) {
        // A layout no buffer format carries could never be played.
        failure = "Number of channels was invalid\n";
    } else if ((encoded = ov_raw_total(&decoder, -1)) == OV_EINVAL) {
        // Both totals answer OV_EINVAL for a source that cannot seek, so such a source is refused.
        failure = "Failed to read the length of the encoded stream\n";
    } else if (encoded < 1) {
        failure = "Encoded stream contained no data\n";
    } else if ((decoded = ov_pcm_total(&decoder, -1)) == OV_EINVAL) {
        failure = "Failed to read the length of the decoded stream\n";
    } else if (decoded < 1) {
        failure = "Decoded stream contained no data\n";
    } else if (decoded / MostFramesPerPacket(decoder) > encoded + kMostPacketsPerPage * ov_streams(&decoder)) {
        // The length comes from the position of a link's last whole page,
        // which a damaged file can set to anything; a buffer sized by it
        // could not be had.
        failure = "Decoded stream length was invalid\n";
    }
    // Rate and channels are stored even when a check failed, with 0 for a rate out of range; the
    // duration is left alone then.
    if (info) {
        metadata.sampleRate = info->rate >= 1 && info->rate <= INT32_MAX ? static_cast<int32_t>(info->rate) : 0;
        metadata.channels = info->channels;
    }
    if (failure) {
        if (stream)
            stream->CloseWithFailure(failure);
        else
            StreamLog(2, "%s", failure);
        return false;
    }
    // The rate is at least 1 here, as a failure has already returned. 88200 frames at 44100 give
    // 2.0 seconds.
    metadata.duration = static_cast<double>(decoded) / metadata.sampleRate;
    if (stream) {
        // The memory callbacks read up to the data length; the encoded
        // length leaves out the headers, so it is kept apart rather than
        // cutting the bytes a seek can reach.
        stream->m_encodedLength = encoded;
        stream->m_totalFrames = decoded;
        stream->m_loopEnd = decoded;
    }
    return true;
}

void VorbisStream::CloseWithSuccess()
{
    // ov_clear also calls the close callback, which is what closes the file of a file stream.
    if (IsOpen()) ov_clear(&m_decoder);
    SetState(Closed);
}

void VorbisStream::CloseWithFailure(const std::string& error)
{
    if (IsOpen()) ov_clear(&m_decoder);
    // Stored first, so the text is in place when the state becomes Failed.
    m_error = error;
    SetState(Failed);
}

// Decodes until the buffer has no room for a whole frame, the data ends or a call fails. Each
// waypoint pairs a frame offset in the buffer with a stream position: one for the start, and one
// after each jump back to the loop start.
void VorbisStream::Read(DecodingBuffer& buffer)
{
    const int64_t frameSize = static_cast<int64_t>(m_metadata.channels) * 2;
    buffer.SetAttributes(m_metadata.sampleRate, m_metadata.channels, 2);
    buffer.PushWaypoint({buffer.GetUsedSize() / frameSize, m_position});
    for (;;) {
        // Whole frames only: in stereo a frame is 4 bytes, so 10 unused bytes take 2 frames and
        // the last 2 stay unused.
        int64_t frames = buffer.GetUnusedSize() / frameSize;
        if (frames == 0) return;
        // A read that starts before the loop section also stops at its end:
        // otherwise it would run on past the end before jumping back.
        if (m_loop && m_position < m_loopEnd) frames = std::min(frames, m_loopEnd - m_position);
        // ov_read takes its length as an int, so the request is capped at the largest whole number
        // of frames that fits: 2147483644 bytes for 4-byte frames.
        const int64_t request = std::min<int64_t>(frames * frameSize, INT_MAX / frameSize * frameSize);
        int link = 0;
        // Asks for little-endian, two-byte, signed samples. ov_read may return far less than
        // requested, hence the loop around it.
        const long got = ov_read(&m_decoder, reinterpret_cast<char*>(buffer.GetWritePtr()), static_cast<int>(request),
                                 0, 2, 1, &link);
        if (got == 0) {
            SetState(EndOfData);
            return;
        }
        // Any negative answer ends the stream, even an interruption in the data (-3).
        if (got < 0) {
            CloseWithFailure(TranslateCode(static_cast<int>(got)));
            return;
        }
        // Links of a chained file may differ in format, but the buffer carries one rate and one
        // channel count, so a differing link ends the stream. Checked before WroteBytes, so that
        // link's bytes are not counted as written.
        if (link != m_link) {
            vorbis_info* info = ov_info(&m_decoder, link);
            if (!info || info->rate != m_metadata.sampleRate) {
                CloseWithFailure("Sample rate was invalid\n");
                return;
            }
            if (info->channels != m_metadata.channels) {
                CloseWithFailure("Number of channels was invalid\n");
                return;
            }
            m_link = link;
        }
        const int64_t before = m_position;
        buffer.WroteBytes(got);
        m_position = ov_pcm_tell(&m_decoder);
        // Jumps only when this read reached the end of the loop. With a loop from 1000 to 5000 and
        // a position of 4800, the read is capped at 200 frames, arrives at 5000 and goes back to
        // 1000. A position already at or past the loop's end plays on instead.
        if (m_loop && before < m_loopEnd && m_position >= m_loopEnd) {
            const int result = ov_pcm_seek(&m_decoder, m_loopStart);
            if (result != 0) {
                CloseWithFailure(TranslateCode(result));
                return;
            }
            m_position = ov_pcm_tell(&m_decoder);
            buffer.PushWaypoint({buffer.GetUsedSize() / frameSize, m_position});
        }
    }
}

void VorbisStream::TimeSeek(double seconds)
{
    const int64_t target = SecondsToFrames(seconds);
    // Already there: the decoder and the state are left untouched.
    if (target == m_position) return;
    const int result = ov_pcm_seek(&m_decoder, target);
    if (result != 0) {
        CloseWithFailure(TranslateCode(result));
        return;
    }
    m_position = ov_pcm_tell(&m_decoder);
    CheckState();
}

void VorbisMemoryStream::Open()
{
    SetState(Opening);
    const int result = ov_open_callbacks(this, &m_decoder, nullptr, 0, kMemoryCallbacks);
    if (result != 0) {
        CloseWithFailure(TranslateCode(result));
        return;
    }
    // Set before ReadMetadata, whose failure moves the state on to Failed; set afterwards, it
    // would hide that failure.
    SetState(Decoding);
    ReadMetadata(m_decoder, m_metadata, this);
}

size_t VorbisMemoryStream::VorbisRead(void* destination, size_t size, size_t count, void* source)
{
    auto* stream = static_cast<VorbisMemoryStream*>(source);
    if (size == 0) return 0;
    const int64_t left = stream->m_dataLength - stream->m_readCursor;
    // Whole items only: with 10 bytes left and items of 4, two are copied. At the end of the data
    // this gives 0, which the library takes as the end of the file.
    const size_t items = std::min<size_t>(count, left > 0 ? static_cast<size_t>(left) / size : 0);
    std::memcpy(destination, stream->m_data + stream->m_readCursor, items * size);
    stream->m_readCursor += static_cast<int64_t>(items * size);
    // The items actually copied: answering the count asked for would hand
    // the decoder bytes that were never written, and it would never see
    // the end of short data.
    return items;
}

// A target outside the data moves the cursor to the nearer end and still answers -1. The data
// length itself is a valid target: the library seeks to the end to learn the size.
int VorbisMemoryStream::VorbisSeek(void* source, ogg_int64_t offset, int whence)
{
    auto* stream = static_cast<VorbisMemoryStream*>(source);
    int64_t cursor = 0;
    switch (whence) {
    case 0: cursor = offset; break;
    case 1: cursor = stream->m_readCursor + offset; break;
    case 2: cursor = stream->m_dataLength + offset; break;
    default: return -1;
    }
    if (cursor > stream->m_dataLength) {
        stream->m_readCursor = stream->m_dataLength;
        return -1;
    }
    if (cursor < 0) {
        stream->m_readCursor = 0;
        return -1;
    }
    stream->m_readCursor = cursor;
    return 0;
}

// Nothing to close, as the source is the stream object and not a file.
int VorbisMemoryStream::VorbisClose(void*) { return 0; }

long VorbisMemoryStream::VorbisTell(void* source) { return static_cast<long>(static_cast<VorbisMemoryStream*>(source)->m_readCursor); }

bool VorbisMemoryStream::PeekMetadata(const uint8_t* data, uint32_t length, AssetMetadata& metadata)
{
    VorbisMemoryStream stream(data, length);
    stream.Open();
    if (stream.GetState() != Decoding && stream.GetState() != EndOfData) {
        StreamLog(2, "%s", stream.GetError().c_str());
        return false;
    }
    // Copied only after a successful open, so a failure leaves the caller's metadata as it was.
    metadata = stream.GetMetadata();
    stream.CloseWithSuccess();
    return true;
}

std::unique_ptr<DecodingBuffer> VorbisMemoryStream::DecodeStream(const uint8_t* data, uint32_t length)
{
    VorbisMemoryStream stream(data, length);
    stream.Open();
    if (stream.GetState() != Decoding) {
        StreamLog(2, "%s", stream.GetError().c_str());
        return nullptr;
    }
    const int64_t frameBytes = static_cast<int64_t>(stream.m_metadata.channels) * 2;
    const StreamHost& host = StreamHost_Get();
    // Sized for the whole sound: 44100 stereo frames take 176400 bytes.
    void* memory = host.alloc(static_cast<size_t>(stream.m_totalFrames * frameBytes));
    if (!memory) {
        stream.CloseWithSuccess();
        StreamLog(2, "Error: Failed to allocate memory for the decoded stream\n");
        return nullptr;
    }
    auto buffer = std::make_unique<DecodingBuffer>(static_cast<uint8_t*>(memory), stream.m_totalFrames * frameBytes,
                                                   UINT32_MAX);
    // One call is enough, since Read goes on until the buffer is full or the data ends. A buffer
    // filled exactly leaves the state at Decoding, so only Failed counts as an error below.
    stream.Read(*buffer);
    if (stream.GetState() == Failed) {
        StreamLog(2, "%s", stream.GetError().c_str());
        host.free(memory);
        return nullptr;
    }
    // A short decode is only warned about and the buffer is still returned; its unwritten rest is
    // zero, as the host's alloc gives zeroed memory.
    if (buffer->GetUnusedSize() != 0 || stream.m_position != stream.m_totalFrames)
        StreamLog(3, "Warning: Memory stream did not finish where expected\n");
    stream.CloseWithSuccess();
    return buffer;
}

// The completion may come before this returns or later on another thread, and it gets a bare
// pointer to the stream, which must still exist by then.
void VorbisFileStream::Open()
{
    SetState(Opening);
    StreamFileOpen(m_fileName.c_str(), this, OnLoad, OnError);
}

void VorbisFileStream::OnLoad(StreamFile file, void* context)
{
    auto* stream = static_cast<VorbisFileStream*>(context);
    const int result = ov_open_callbacks(file, &stream->m_decoder, nullptr, 0, kFileCallbacks);
    if (result != 0) {
        // When opening fails the library leaves the file to its caller; after a success ov_clear
        // closes it.
        StreamFileClose(file);
        stream->CloseWithFailure(TranslateCode(result));
        return;
    }
    stream->m_file = file;
    stream->SetState(Decoding);
    ReadMetadata(stream->m_decoder, stream->m_metadata, stream);
}

void VorbisFileStream::OnError(void* context)
{
    static_cast<VorbisFileStream*>(context)->CloseWithFailure("Failed to open file stream\n");
}

// With a host that opens files later, the metadata is filled after this returns, so it must
// outlive the completion.
void VorbisFileStream::PeekMetadata(const char* fileName, AssetMetadata* metadata)
{
    StreamFileOpen(fileName, metadata, OnLoadPeek, OnErrorPeek);
}

void VorbisFileStream::OnLoadPeek(StreamFile file, void* context)
{
    OggVorbis_File decoder{};
    const int result = ov_open_callbacks(file, &decoder, nullptr, 0, kFileCallbacks);
    if (result != 0) {
        StreamFileClose(file);
        StreamLog(2, "Error: Failed to open file stream: %s\n", TranslateCode(result));
        return;
    }
    // The answer is not needed: without a stream ReadMetadata logs its own failure, and the
    // decoder is cleared, which closes the file, either way.
    ReadMetadata(decoder, *static_cast<AssetMetadata*>(context), nullptr);
    ov_clear(&decoder);
}

void VorbisFileStream::OnErrorPeek(void*) { StreamLog(2, "Error: Failed to open file stream\n"); }

}  // namespace qxal
