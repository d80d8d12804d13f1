// WAV files: the header checks with their texts, the layouts that are
// accepted, chunk sizes that lie, loops and seeks inside the samples.
#include <gtest/gtest.h>

#include "AudioStreamFixture.h"
#include "audio/stream/WavFileStream.h"

using namespace qxal;
using namespace audiotest;

namespace {

// Writes WAV files made by WavBuilder into a folder of the test's own, opens them as WavFileStream
// and checks what comes out. The samples are a known ramp, so a sample's value tells which frame
// it was read from. A stream has to be opened before it is read; reading then goes on until the
// state leaves Decoding, or until a limit when the stream loops. Refused files are judged by their
// error text, both on the stream and in the captured log.
class WavStreams : public ::testing::Test {
protected:
    void SetUp() override { m_folder.Open("solvane-wav"); }
    // GoogleTest runs this after the test body has returned, so streams local to the test are
    // already destroyed when the folder closes.
    void TearDown() override { m_folder.Close(); }

    // Writes the bytes to a file and opens a stream over it.
    std::unique_ptr<WavFileStream> OpenBytes(const std::vector<uint8_t>& bytes)
    {
        // The running number gives each file its own name and lets a test find the latest one
        // again as m_files - 1.
        const std::string path = m_folder.Path("f" + std::to_string(m_files++) + ".wav");
        WriteBytes(path, bytes);
        auto stream = std::make_unique<WavFileStream>(path);
        // The stream is returned whatever the outcome; callers check its state, since some of them
        // expect a failure.
        stream->Open();
        return stream;
    }
    // Every sample the stream gives, buffer after buffer, with the frames
    // each buffer took.
    std::vector<int16_t> ReadAll(WavFileStream& stream, std::vector<int64_t>* perBuffer = nullptr,
                                 std::vector<Waypoint>* marks = nullptr, size_t limit = SIZE_MAX)
    {
        std::vector<int16_t> all;
        std::vector<uint8_t> memory(16384);
        const int channels = stream.GetMetadata().channels;
        // The limit is looked at between buffers only, so the result can be longer than asked for.
        // A looping stream needs one, as it would not reach its end.
        while (stream.GetState() == CompressedAudioStream::Decoding && all.size() < limit) {
            // The same memory serves each read, so the samples are copied out before the next
            // turn.
            DecodingBuffer buffer(memory.data(), 16384, 1);
            stream.Read(buffer);
            // Frames delivered before this buffer. Added to a waypoint's bufferFrame, it turns a
            // place in the buffer into a place in the whole output.
            const int64_t base = static_cast<int64_t>(all.size()) / channels;
            if (marks)
                for (const Waypoint& w : buffer.GetWaypoints()) marks->push_back({w.bufferFrame + base, w.streamFrame});
            const std::vector<int16_t> got = Samples16(buffer);
            // A read that gives no samples is left out, so the last entry is the size of the last
            // buffer that held any.
            if (perBuffer && !got.empty()) perBuffer->push_back(static_cast<int64_t>(got.size()) / channels);
            all.insert(all.end(), got.begin(), got.end());
        }
        return all;
    }
    // first is the ramp position of samples[0], for reads that begin after a seek. An empty vector
    // passes, so a caller that cares about the amount must check the size itself.
    static bool IsRamp(const std::vector<int16_t>& samples, size_t first = 0)
    {
        for (size_t i = 0; i < samples.size(); ++i)
            if (samples[i] != WavBuilder::RampSample(first + i)) return false;
        return true;
    }

    SoundFolder m_folder;
    int m_files = 0;
    LogCapture m_log;
};

TEST_F(WavStreams, AcceptedLayoutsGiveTheirSamples)
{
    const std::vector<uint8_t> list = {'I', 'N', 'F', 'O', 'a', 'b', 'c'};  // odd: one pad byte follows
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        // Counted over all channels: the stereo case's 5000 samples are 2500 frames.
        size_t samples;
    };
    // The stream takes its chunks in either order: data before fmt still gives all 5000 samples,
    // while an in-memory image laid out that way is refused a buffer.
    const Case cases[] = {
        {"fmt then data", WavBuilder().Chunk("fmt ", WavBuilder::Pcm(1, 22050, 16)).Chunk("data", WavBuilder::Ramp(5000)).Bytes(), 5000},
        {"odd LIST chunk between fmt and data",
         WavBuilder().Chunk("fmt ", WavBuilder::Pcm(1, 22050, 16)).Chunk("LIST", list).Chunk("data", WavBuilder::Ramp(5000)).Bytes(), 5000},
        {"18-byte fmt", WavBuilder().Chunk("fmt ", WavBuilder::Pcm(2, 48000, 16, 2)).Chunk("data", WavBuilder::Ramp(5000)).Bytes(), 5000},
        {"trailing LIST after data",
         WavBuilder().Chunk("fmt ", WavBuilder::Pcm(1, 22050, 16)).Chunk("data", WavBuilder::Ramp(5000)).Chunk("LIST", list).Bytes(), 5000},
        {"data before fmt", WavBuilder().Chunk("data", WavBuilder::Ramp(5000)).Chunk("fmt ", WavBuilder::Pcm(1, 22050, 16)).Bytes(), 5000},
        // A data size claiming more than the file holds: the samples present
        // are played, and the length says so.
        {"data size beyond the file",
         WavBuilder().Chunk("fmt ", WavBuilder::Pcm(1, 22050, 16)).LyingChunk("data", 1u << 30, WavBuilder::Ramp(5000)).Bytes(), 5000},
    };
    for (const Case& c : cases) {
        auto stream = OpenBytes(c.bytes);
        // Fatal on purpose: the frame count below divides by the channels, which needs a stream
        // that opened.
        ASSERT_EQ(stream->GetState(), CompressedAudioStream::Decoding) << c.what << ": " << stream->GetError();
        const int channels = stream->GetMetadata().channels;
        EXPECT_EQ(stream->GetTotalFrames(), static_cast<int64_t>(c.samples / channels)) << c.what;
        const std::vector<int16_t> samples = ReadAll(*stream);
        EXPECT_EQ(samples.size(), c.samples) << c.what;
        EXPECT_TRUE(IsRamp(samples)) << c.what;
        EXPECT_EQ(stream->GetState(), CompressedAudioStream::EndOfData) << c.what;
        stream->CloseWithSuccess();
    }
}

TEST_F(WavStreams, RefusedFilesGiveTheReason)
{
    const auto pcm = [](uint16_t channels, uint32_t rate, uint16_t bits) { return WavBuilder::Pcm(channels, rate, bits); };
    const std::vector<uint8_t> data = WavBuilder::Ramp(100);
    const std::vector<uint8_t> mono = pcm(1, 22050, 16);
    // The first 14 bytes of a fmt body, which leaves out the bits per sample at its end.
    const std::vector<uint8_t> fmt14(mono.begin(), mono.begin() + 14);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* error;
    };
    std::vector<uint8_t> notRiff = WavBuilder().Chunk("fmt ", pcm(1, 22050, 16)).Bytes();
    // Offsets in the 12-byte header: 0 is the first letter of RIFF, 4 to 7 hold the size, and 8 is
    // the first letter of WAVE.
    notRiff[0] = 'X';
    std::vector<uint8_t> notWave = WavBuilder().Chunk("fmt ", pcm(1, 22050, 16)).Bytes();
    notWave[8] = 'X';
    std::vector<uint8_t> smallRiff = WavBuilder().Chunk("fmt ", pcm(1, 22050, 16)).Bytes();
    // With the upper three bytes cleared as well, the size is exactly 3, one less than the WAVE
    // tag alone takes.
    smallRiff[4] = 3;
    smallRiff[5] = smallRiff[6] = smallRiff[7] = 0;
    // The byte rate and block align rows are each wrong in one field: mono 16-bit at 22050 needs
    // 44100 bytes a second and 2 bytes a frame. In the last row the LIST body starts at 44, and 44
    // + 0xFFFFFFF0 wraps to 28 in 32 bits, so a skip computed that way would land back inside the
    // fmt chunk instead of failing.
    const Case cases[] = {
        {"shorter than its header", {'R', 'I', 'F', 'F', 9, 0}, "Failed to read RIFF header\n"},
        {"not RIFF", notRiff, "File is not of RIFF format\n"},
        {"RIFF size below 4", smallRiff, "RIFF chunk size is invalid\n"},
        {"not WAVE", notWave, "File is not of WAV format\n"},
        {"no fmt", WavBuilder().Chunk("data", data).Bytes(), "Failed to find 'fmt' subchunk\n"},
        {"no data", WavBuilder().Chunk("fmt ", pcm(1, 22050, 16)).Bytes(), "Failed to find 'data' subchunk\n"},
        {"fmt cut short", WavBuilder().Chunk("fmt ", std::vector<uint8_t>(10)).Bytes(), "Failed to read 'fmt' subchunk\n"},
        // A fmt claiming 14 bytes would have the data chunk's header read as
        // its last fields.
        {"fmt size below 16",
         WavBuilder().LyingChunk("fmt ", 14, fmt14).Chunk("data", data).Bytes(),
         "Failed to read 'fmt' subchunk\n"},
        {"compressed format", WavBuilder().Chunk("fmt ", WavBuilder::Fmt(3, 1, 22050, 32, 88200, 4)).Chunk("data", data).Bytes(),
         "Invalid 'fmt' subchunk: Format is not uncompressed PCM\n"},
        {"six channels", WavBuilder().Chunk("fmt ", pcm(6, 22050, 16)).Chunk("data", data).Bytes(),
         "Invalid 'fmt' subchunk: Number of channels is not supported\n"},
        {"rate 8000", WavBuilder().Chunk("fmt ", pcm(1, 8000, 16)).Chunk("data", data).Bytes(),
         "Invalid 'fmt' subchunk: Sample rate is not supported\n"},
        {"24 bits", WavBuilder().Chunk("fmt ", pcm(1, 22050, 24)).Chunk("data", data).Bytes(),
         "Invalid 'fmt' subchunk: Bit depth is not supported\n"},
        {"byte rate wrong", WavBuilder().Chunk("fmt ", WavBuilder::Fmt(1, 1, 22050, 16, 22050, 2)).Chunk("data", data).Bytes(),
         "Invalid 'fmt' subchunk: Byte rate is invalid\n"},
        {"mono 16-bit with block align 4", WavBuilder().Chunk("fmt ", WavBuilder::Fmt(1, 1, 22050, 16, 44100, 4)).Chunk("data", data).Bytes(),
         "Invalid 'fmt' subchunk: Block align is invalid\n"},
        // A skipped chunk whose size runs past the end of the file.
        {"LIST size beyond the file",
         WavBuilder().Chunk("fmt ", pcm(1, 22050, 16)).LyingChunk("LIST", 0xFFFFFFF0u, {1, 2, 3, 4}).Chunk("data", data).Bytes(),
         "Failed to find 'data' subchunk\n"},
    };
    for (const Case& c : cases) {
        auto stream = OpenBytes(c.bytes);
        EXPECT_EQ(stream->GetState(), CompressedAudioStream::Failed) << c.what;
        EXPECT_EQ(stream->GetError(), c.error) << c.what;
        // The peek logs the same reason.
        AssetMetadata metadata;
        WavFileStream::PeekMetadata(m_folder.Path("f" + std::to_string(m_files - 1) + ".wav").c_str(), &metadata);
        // Fatal, because back() on an empty list is undefined.
        ASSERT_FALSE(m_log.Lines().empty());
        // The error text already ends in a newline and the log line adds its own, so two are
        // expected.
        EXPECT_EQ(m_log.Lines().back(), std::string("2 Error: Failed to open file stream: ") + c.error + "\n") << c.what;
        EXPECT_EQ(metadata.sampleRate, 0) << c.what;
    }
    // Constructing the stream does not report the missing file; the error is read after Open, and
    // it names no header reason.
    WavFileStream missing(m_folder.Path("missing.wav"));
    missing.Open();
    EXPECT_EQ(missing.GetError(), "Failed to open file stream\n");
}

TEST_F(WavStreams, SoxFileStreamsInFullBuffers)
{
    AUDIO_REQUIRE_TOOLS();
    m_folder.MakeSound("tone", "-r 44100 -c 2 -b 16", "1 sine 300 sine 500");
    const std::vector<int16_t> reference = Samples16(ReadBytes(m_folder.Path("tone.wavraw")));
    WavFileStream stream(m_folder.Path("tone.wav"));
    stream.Open();
    ASSERT_EQ(stream.GetState(), CompressedAudioStream::Decoding) << stream.GetError();
    // One second at 44100 Hz, hence also the duration of 1.0.
    EXPECT_EQ(stream.GetTotalFrames(), 44100);
    EXPECT_DOUBLE_EQ(stream.GetMetadata().duration, 1.0);
    AssetMetadata peeked;
    WavFileStream::PeekMetadata(m_folder.Path("tone.wav").c_str(), &peeked);
    EXPECT_EQ(peeked.sampleRate, 44100);
    EXPECT_EQ(peeked.channels, 2);
    EXPECT_DOUBLE_EQ(peeked.duration, 1.0);
    std::vector<int64_t> perBuffer;
    const std::vector<int16_t> samples = ReadAll(stream, &perBuffer);
    EXPECT_EQ(samples, reference);
    ASSERT_GE(perBuffer.size(), 2u);
    // A 16384-byte buffer holds 4096 frames of 4 bytes. The 44100 frames fill ten of them and
    // leave 3140 for the last.
    EXPECT_EQ(perBuffer[0], 4096);
    EXPECT_EQ(perBuffer.back(), 44100 % 4096);
    stream.CloseWithSuccess();
}

TEST_F(WavStreams, LoopAndSeekStayOnTheSamples)
{
    auto stream = OpenBytes(WavBuilder().Chunk("fmt ", WavBuilder::Pcm(1, 22050, 16)).Chunk("data", WavBuilder::Ramp(20000)).Bytes());
    ASSERT_EQ(stream->GetState(), CompressedAudioStream::Decoding);
    // The added nanosecond is about 0.00002 of a frame. It keeps a rounding error from putting the
    // time just under frame 1000, where truncation would give 999.
    stream->SetLoopEnd(1000.0 / 22050 + 1e-9);  // frame 1000
    stream->SetLoopStart(200.0 / 22050 + 1e-9);   // frame 200
    stream->SetLoopState(true);
    std::vector<Waypoint> marks;
    // 2600 is the first 1000 frames plus two full rounds of the 800-frame loop.
    std::vector<int16_t> samples = ReadAll(*stream, nullptr, &marks, 2600);
    // Frames 0..999, then 200..999 over and over, in the same buffer.
    ASSERT_GE(samples.size(), 2600u);
    for (size_t i = 0; i < 2600; ++i) {
        // Output 1000 maps to frame 200, 1799 to 999, and 1800 to 200 again.
        const size_t frame = i < 1000 ? i : 200 + (i - 1000) % 800;
        ASSERT_EQ(samples[i], WavBuilder::RampSample(frame)) << i;
    }
    ASSERT_GE(marks.size(), 3u);
    EXPECT_EQ(marks[0].bufferFrame, 0);
    // A mark is set where the output jumps: at 1000, the first return to frame 200, and at 1800,
    // one loop length later.
    EXPECT_EQ(marks[1].bufferFrame, 1000);
    EXPECT_EQ(marks[1].streamFrame, 200);
    EXPECT_EQ(marks[2].bufferFrame, 1800);

    // Seeks land inside the samples: before the start reads the first frame
    // (not the header), past the end ends the stream.
    stream->SetLoopState(false);
    stream->TimeSeek(-1.0);
    EXPECT_EQ(stream->GetPosition(), 0);
    // Borrows the memory of samples, which has been compared by now and is not needed again. Four
    // bytes hold two mono frames.
    DecodingBuffer probe(reinterpret_cast<uint8_t*>(samples.data()), 4, 1);
    stream->Read(probe);
    EXPECT_EQ(Samples16(probe), (std::vector<int16_t>{WavBuilder::RampSample(0), WavBuilder::RampSample(1)}));
    stream->TimeSeek(100.0);
    // 100 seconds would be frame 2205000; the position stops at the stream's 20000 frames.
    EXPECT_EQ(stream->GetPosition(), 20000);
    ReadAll(*stream);
    EXPECT_EQ(stream->GetState(), CompressedAudioStream::EndOfData);
    // A seek back revives a stream that had ended. Half a second is frame 11025, where the ramp
    // check starts.
    stream->TimeSeek(0.5);
    EXPECT_EQ(stream->GetState(), CompressedAudioStream::Decoding);
    EXPECT_TRUE(IsRamp(ReadAll(*stream), 11025));
    stream->CloseWithSuccess();
}

}  // namespace
