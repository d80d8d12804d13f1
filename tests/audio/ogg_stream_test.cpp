// Ogg Vorbis streams decode to the samples oggdec gives, loop and seek on
// the right frames, and refuse data they cannot play with the decoder's
// texts.
#include <gtest/gtest.h>

#include <algorithm>

#include "AudioStreamFixture.h"
#include "audio/stream/VorbisStream.h"

using namespace qxal;
using namespace audiotest;

namespace {

SoundFolder g_oggFolder;

// Reads buffer after buffer until the stream leaves the decoding state or
// `limit` frames were read; answers the samples and every waypoint with its
// buffer's starting frame added.
struct Decoded {
    std::vector<int16_t> samples;
    std::vector<Waypoint> waypoints;
};
Decoded ReadAll(CompressedAudioStream& stream, int channels, size_t limit = SIZE_MAX)
{
    Decoded out;
    std::vector<uint8_t> memory(16384);
    while (stream.GetState() == CompressedAudioStream::Decoding && out.samples.size() / channels < limit) {
        DecodingBuffer buffer(memory.data(), static_cast<int64_t>(memory.size()), 7);
        stream.Read(buffer);
        const int64_t base = static_cast<int64_t>(out.samples.size() / channels);
        for (const Waypoint& w : buffer.GetWaypoints()) out.waypoints.push_back({w.bufferFrame + base, w.streamFrame});
        const std::vector<int16_t> got = Samples16(buffer);
        out.samples.insert(out.samples.end(), got.begin(), got.end());
    }
    return out;
}

// The bytes with the position of their second page (the last of the
// headers) set to `frames` and that page's checksum made right again
// (polynomial 0x04c11db7, not reflected, taken with the checksum field as
// zero); `keep` cuts the sound that many bytes into its third page, so
// the second is the last whole one, whose position gives the length.
std::vector<uint8_t> ClaimingFrames(std::vector<uint8_t> bytes, uint64_t frames, size_t keep = SIZE_MAX)
{
    std::vector<size_t> pages;
    size_t at = 0;
    while (at + 27 <= bytes.size()) {
        pages.push_back(at);
        const size_t segments = bytes[at + 26];
        size_t length = 27 + segments;
        for (size_t i = 0; i < segments && at + 27 + i < bytes.size(); ++i) length += bytes[at + 27 + i];
        at += length;
    }
    EXPECT_GE(pages.size(), 3u);
    const size_t page = pages[1];
    const size_t end = pages[2];
    for (int i = 0; i < 8; ++i) bytes[page + 6 + i] = static_cast<uint8_t>(frames >> (8 * i));
    for (int i = 0; i < 4; ++i) bytes[page + 22 + i] = 0;
    uint32_t crc = 0;
    for (size_t i = page; i < end; ++i) {
        crc ^= static_cast<uint32_t>(bytes[i]) << 24;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    for (int i = 0; i < 4; ++i) bytes[page + 22 + i] = static_cast<uint8_t>(crc >> (8 * i));
    if (keep != SIZE_MAX) bytes.resize(end + keep);
    return bytes;
}

class OggStreams : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!SoundToolsPresent()) return;
        g_oggFolder.Open("solvane-ogg");
        g_oggFolder.MakeSound("stereo", "-r 44100 -c 2 -b 16", "1.5 sine 200-2000 sine 330");
        g_oggFolder.MakeSound("mono", "-r 22050 -c 1 -b 16", "0.8 sine 440");
        g_oggFolder.MakeSound("three", "-r 22050 -c 3 -b 16", "0.3 sine 440");
    }
    static void TearDownTestSuite() { g_oggFolder.Close(); }
    void SetUp() override { AUDIO_REQUIRE_TOOLS(); }

    std::vector<uint8_t> Ogg(const char* name) { return ReadBytes(g_oggFolder.Path(std::string(name) + ".ogg")); }
    std::vector<int16_t> Reference(const char* name) { return Samples16(ReadBytes(g_oggFolder.Path(std::string(name) + ".oggraw"))); }
    LogCapture m_log;
};

TEST_F(OggStreams, FileAndMemoryStreamsDecodeToOggdecsSamples)
{
    const std::vector<int16_t> reference = Reference("stereo");
    ASSERT_GT(reference.size(), 100000u);
    const std::vector<uint8_t> bytes = Ogg("stereo");

    VorbisMemoryStream memory(bytes.data(), static_cast<uint32_t>(bytes.size()));
    memory.Open();
    ASSERT_EQ(memory.GetState(), CompressedAudioStream::Decoding) << memory.GetError();
    VorbisFileStream file(g_oggFolder.Path("stereo.ogg"));
    file.Open();
    ASSERT_EQ(file.GetState(), CompressedAudioStream::Decoding) << file.GetError();

    for (CompressedAudioStream* stream : {static_cast<CompressedAudioStream*>(&memory), static_cast<CompressedAudioStream*>(&file)}) {
        EXPECT_EQ(stream->GetMetadata().sampleRate, 44100);
        EXPECT_EQ(stream->GetMetadata().channels, 2);
        EXPECT_EQ(stream->GetTotalFrames(), static_cast<int64_t>(reference.size() / 2));
        EXPECT_DOUBLE_EQ(stream->GetMetadata().duration, reference.size() / 2 / 44100.0);
        const Decoded decoded = ReadAll(*stream, 2);
        EXPECT_EQ(stream->GetState(), CompressedAudioStream::EndOfData);
        EXPECT_LE(MaxDifference(decoded.samples, reference.data(), reference.size()), 1);
        // One mark per buffer, each at the buffer's first frame; a 16384-byte
        // buffer holds 4096 stereo frames.
        ASSERT_GE(decoded.waypoints.size(), 2u);
        EXPECT_EQ(decoded.waypoints[1].bufferFrame, 4096);
        EXPECT_EQ(decoded.waypoints[1].streamFrame, 4096);
        stream->CloseWithSuccess();
        EXPECT_EQ(stream->GetState(), CompressedAudioStream::Closed);
    }

    // The whole-sound decode and the metadata peeks agree with the same
    // reference.
    std::unique_ptr<DecodingBuffer> whole = VorbisMemoryStream::DecodeStream(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->GetFormat(), 0x1103);
    EXPECT_LE(MaxDifference(Samples16(*whole), reference.data(), reference.size()), 1);
    StreamHost_Get().free(whole->GetData());
    AssetMetadata peeked;
    ASSERT_TRUE(VorbisMemoryStream::PeekMetadata(bytes.data(), static_cast<uint32_t>(bytes.size()), peeked));
    AssetMetadata filePeek;
    VorbisFileStream::PeekMetadata(g_oggFolder.Path("mono.ogg").c_str(), &filePeek);
    EXPECT_EQ(peeked.sampleRate, 44100);
    EXPECT_EQ(filePeek.sampleRate, 22050);
    EXPECT_EQ(filePeek.channels, 1);
    EXPECT_DOUBLE_EQ(filePeek.duration, Reference("mono").size() / 22050.0);
    EXPECT_TRUE(m_log.Lines().empty()) << m_log.Lines()[0];
}

TEST_F(OggStreams, LoopSectionRepeatsItsFramesAndMarksEveryJump)
{
    const std::vector<int16_t> reference = Reference("mono");
    const std::vector<uint8_t> bytes = Ogg("mono");
    VorbisMemoryStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()));
    stream.Open();
    ASSERT_EQ(stream.GetState(), CompressedAudioStream::Decoding);
    stream.SetLoopEnd(0.5);    // frame 11025
    stream.SetLoopStart(0.2);  // frame 4410
    stream.SetLoopState(true);
    EXPECT_EQ(stream.GetLoopStart(), 4410);
    EXPECT_EQ(stream.GetLoopEnd(), 11025);

    const Decoded decoded = ReadAll(stream, 1, 11025 + 3 * 6615);
    EXPECT_EQ(stream.GetError(), "");
    ASSERT_GE(decoded.samples.size(), 11025u + 3 * 6615u);
    // The model: frames 0..11024, then 4410..11024 again and again.
    std::vector<int16_t> expected(reference.begin(), reference.begin() + 11025);
    while (expected.size() < decoded.samples.size()) {
        const size_t take = std::min<size_t>(6615, decoded.samples.size() - expected.size());
        expected.insert(expected.end(), reference.begin() + 4410, reference.begin() + 4410 + take);
    }
    EXPECT_LE(MaxDifference(decoded.samples, expected.data(), expected.size()), 1);
    // A mark at every jump back, telling which stream frame follows.
    std::vector<int64_t> jumps;
    for (const Waypoint& w : decoded.waypoints)
        if (w.streamFrame == 4410) jumps.push_back(w.bufferFrame);
    ASSERT_GE(jumps.size(), 3u);
    EXPECT_EQ(jumps[0], 11025);
    EXPECT_EQ(jumps[1], 11025 + 6615);
    stream.CloseWithSuccess();
}

TEST_F(OggStreams, SeekingLandsOnTheFrameAndReopensAnEndedStream)
{
    const std::vector<int16_t> reference = Reference("mono");
    const std::vector<uint8_t> bytes = Ogg("mono");
    VorbisMemoryStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()));
    stream.Open();
    ReadAll(stream, 1);
    ASSERT_EQ(stream.GetState(), CompressedAudioStream::EndOfData);
    stream.TimeSeek(0.25);  // frame 5512
    ASSERT_EQ(stream.GetState(), CompressedAudioStream::Decoding) << stream.GetError();
    EXPECT_EQ(stream.GetPosition(), 5512);
    const Decoded decoded = ReadAll(stream, 1);
    EXPECT_LE(MaxDifference(decoded.samples, reference.data() + 5512, reference.size() - 5512), 1);
    EXPECT_EQ(decoded.waypoints[0].streamFrame, 5512);
    stream.CloseWithSuccess();
}

TEST_F(OggStreams, DataThatCannotBePlayedIsRefusedWithItsText)
{
    const std::vector<uint8_t> stereo = Ogg("stereo");
    // Two links of different layouts: the second link cannot go on in the
    // buffers the first one started.
    std::vector<uint8_t> chained = Ogg("mono");
    const std::vector<uint8_t> stereoLink = [&] {
        EXPECT_EQ(Shell("sox -n -r 22050 -c 2 -b 16 '" + g_oggFolder.Path("m2.wav") + "' synth 0.3 sine 500"), 0);
        EXPECT_EQ(Shell("oggenc -Q -o '" + g_oggFolder.Path("m2.ogg") + "' '" + g_oggFolder.Path("m2.wav") + "'"), 0);
        return ReadBytes(g_oggFolder.Path("m2.ogg"));
    }();
    chained.insert(chained.end(), stereoLink.begin(), stereoLink.end());
    std::vector<uint8_t> noise(5000);
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 2654435761u >> 13);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* error;
    };
    const Case cases[] = {
        {"bytes that are not Ogg", noise, "Bitstream/page/packet is not Vorbis data.\n"},
        {"Ogg cut inside its headers", std::vector<uint8_t>(stereo.begin(), stereo.begin() + 200),
         "Bitstream/page/packet is not Vorbis data.\n"},
        {"three channels", Ogg("three"), "Number of channels was invalid\n"},
        {"chained links of different channel counts", chained, "Number of channels was invalid\n"},
        // More frames than one packet per byte at the longest block gives.
        {"a cut sound whose last whole page claims 2^40 frames", ClaimingFrames(Ogg("mono"), uint64_t(1) << 40, 100),
         "Decoded stream length was invalid\n"},
        {"a cut sound whose last whole page claims 2^61 frames", ClaimingFrames(Ogg("mono"), uint64_t(1) << 61, 100),
         "Decoded stream length was invalid\n"},
    };
    for (const Case& c : cases) {
        VorbisMemoryStream stream(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
        stream.Open();
        ReadAll(stream, std::max(1, stream.GetMetadata().channels));
        EXPECT_EQ(stream.GetState(), CompressedAudioStream::Failed) << c.what;
        EXPECT_EQ(stream.GetError(), c.error) << c.what;
    }
    // The whole-sound decode sizes its buffer by the length: it refuses the
    // damaged one rather than asking for that much memory.
    const std::vector<uint8_t> claiming = ClaimingFrames(Ogg("mono"), uint64_t(1) << 61, 100);
    EXPECT_EQ(VorbisMemoryStream::DecodeStream(claiming.data(), static_cast<uint32_t>(claiming.size())), nullptr);
    // The largest length the cut sound could hold still opens: the bound
    // refuses only what no sound of these bytes can be.
    const std::vector<uint8_t> mostItCouldHold = ClaimingFrames(Ogg("mono"), 20000, 100);
    VorbisMemoryStream plausible(mostItCouldHold.data(), static_cast<uint32_t>(mostItCouldHold.size()));
    plausible.Open();
    EXPECT_EQ(plausible.GetState(), CompressedAudioStream::Decoding) << plausible.GetError();
    EXPECT_EQ(plausible.GetTotalFrames(), 20000);
    plausible.CloseWithSuccess();
    VorbisFileStream missing(g_oggFolder.Path("no-such.ogg"));
    missing.Open();
    EXPECT_EQ(missing.GetState(), CompressedAudioStream::Failed);
    EXPECT_EQ(missing.GetError(), "Failed to open file stream\n");
}

TEST_F(OggStreams, StreamCutShortEndsWithinItsBytes)
{
    // Only the bytes handed over are read: the end comes where they end,
    // however the cut falls.
    const std::vector<int16_t> reference = Reference("stereo");
    const std::vector<uint8_t> bytes = Ogg("stereo");
    for (size_t keep : {bytes.size() / 3, bytes.size() / 2 + 17, bytes.size() - 1}) {
        // Copied into memory of exactly that size, so that a read beyond it
        // is caught by the address checks.
        std::unique_ptr<uint8_t[]> cut(new uint8_t[keep]);
        std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(keep), cut.get());
        VorbisMemoryStream stream(cut.get(), static_cast<uint32_t>(keep));
        stream.Open();
        if (stream.GetState() == CompressedAudioStream::Failed) continue;
        const Decoded decoded = ReadAll(stream, 2);
        EXPECT_NE(stream.GetState(), CompressedAudioStream::Decoding) << keep;
        EXPECT_LT(decoded.samples.size(), reference.size()) << keep;
        // What was decoded is the start of the sound.
        const size_t n = std::min(decoded.samples.size(), reference.size());
        EXPECT_LE(MaxDifference(std::vector<int16_t>(decoded.samples.begin(), decoded.samples.begin() + n), reference.data(), n), 1) << keep;
        stream.CloseWithSuccess();
    }
}

TEST(OggMemoryCallbacks, SeekAndReadStayInsideTheData)
{
    const uint8_t data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    VorbisMemoryStream stream(data, 10);
    EXPECT_EQ(VorbisMemoryStream::VorbisSeek(&stream, 0, 2), 0);
    EXPECT_EQ(VorbisMemoryStream::VorbisTell(&stream), 10);
    EXPECT_EQ(VorbisMemoryStream::VorbisSeek(&stream, 5, 0), 0);
    EXPECT_EQ(VorbisMemoryStream::VorbisSeek(&stream, 20, 1), -1);
    EXPECT_EQ(VorbisMemoryStream::VorbisTell(&stream), 10);
    EXPECT_EQ(VorbisMemoryStream::VorbisSeek(&stream, -3, 0), -1);
    EXPECT_EQ(VorbisMemoryStream::VorbisTell(&stream), 0);
    EXPECT_EQ(VorbisMemoryStream::VorbisSeek(&stream, 0, 3), -1);
    uint8_t out[16] = {};
    VorbisMemoryStream::VorbisSeek(&stream, 7, 0);
    EXPECT_EQ(VorbisMemoryStream::VorbisRead(out, 1, 16, &stream), 3u);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[2], 9);
    EXPECT_EQ(VorbisMemoryStream::VorbisRead(out, 1, 16, &stream), 0u);
}

}  // namespace
