// WAV images in memory (a sound's data block) made into device buffers: the
// chunk walk with its pads, the layouts accepted, images that are cut or lie
// about their sizes, and the samples the buffer plays.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "MixFixture.h"
#include "audio/qxal/AudioSounds.h"

using namespace qxal;

namespace {

using WavBytes = std::vector<uint8_t>;

// Builds RIFF images byte by byte and hands them to alutCreateBufferFromFileImage, where a result
// of 0 means refused. The helpers nest: words make up a fmt body, bodies become chunks, and Riff
// wraps the chunks in a header whose sizes are right. A test that needs a cut image or a wrong
// size therefore starts from a good one and alters its bytes or the length passed. The last test
// also plays an accepted image and compares it with a source given the same samples directly.
void PutWavWord(WavBytes& out, uint32_t v, int bytes)
{
    // Lowest byte first, as RIFF stores numbers: 22050 is 0x5622, so its four bytes are 0x22,
    // 0x56, 0, 0.
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutWavChunk(WavBytes& out, const char* tag, const WavBytes& body, bool pad = true)
{
    out.insert(out.end(), tag, tag + 4);
    // The size leaves out the pad byte: a three-byte body says 3 but takes up 4, so a reader must
    // round up to find the next chunk.
    PutWavWord(out, static_cast<uint32_t>(body.size()), 4);
    out.insert(out.end(), body.begin(), body.end());
    if (pad && (body.size() & 1)) out.push_back(0);
}

WavBytes FmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, size_t extra = 0)
{
    WavBytes b;
    PutWavWord(b, tag, 2);
    PutWavWord(b, channels, 2);
    PutWavWord(b, rate, 4);
    PutWavWord(b, rate * channels * bits / 8, 4);
    PutWavWord(b, channels * bits / 8, 2);
    PutWavWord(b, bits, 2);
    // An extra of 3 turns the 16-byte body into 19 bytes, which makes PutWavChunk pad it as well.
    b.resize(b.size() + extra, 0xEE);
    return b;
}

WavBytes Riff(const std::vector<std::pair<const char*, WavBytes>>& chunks)
{
    WavBytes body = {'W', 'A', 'V', 'E'};
    for (const auto& [tag, b] : chunks) PutWavChunk(body, tag, b);
    WavBytes out = {'R', 'I', 'F', 'F'};
    // Counts WAVE and the padded chunks, but not the eight bytes of the RIFF tag and this size.
    PutWavWord(out, static_cast<uint32_t>(body.size()), 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

const WavBytes kSamples = {1, 2, 3, 4, 5, 6, 7, 8};

class WavImages : public MixFixture {
protected:
    uint32_t Buffer(const WavBytes& image, int32_t length = -2)
    {
        // A length of -2 stands for the image's real size, which leaves -1 free to be passed on as
        // a negative length. An empty image becomes a null pointer.
        return alutCreateBufferFromFileImage(image.empty() ? nullptr : image.data(),
                                             length == -2 ? static_cast<int32_t>(image.size()) : length);
    }
};

TEST_F(WavImages, LayoutsAndChunkWalk)
{
    const struct {
        const char* what;
        WavBytes image;
        int32_t format;  // 0: refused
    } cases[] = {
        {"mono 16", Riff({{"fmt ", FmtBody(1, 1, 22050, 16)}, {"data", kSamples}}), AL_FORMAT_MONO16},
        {"mono 8", Riff({{"fmt ", FmtBody(1, 1, 22050, 8)}, {"data", kSamples}}), AL_FORMAT_MONO8},
        {"stereo 8", Riff({{"fmt ", FmtBody(1, 2, 22050, 8)}, {"data", kSamples}}), AL_FORMAT_STEREO8},
        {"stereo 16", Riff({{"fmt ", FmtBody(1, 2, 22050, 16)}, {"data", kSamples}}), AL_FORMAT_STEREO16},
        {"a LIST chunk first and an odd fmt body",
         Riff({{"LIST", {'a', 'b', 'c'}}, {"fmt ", FmtBody(1, 1, 22050, 16, 3)}, {"data", kSamples}}),
         AL_FORMAT_MONO16},
        {"an empty chunk between", Riff({{"fmt ", FmtBody(1, 1, 22050, 16)}, {"junk", {}}, {"data", kSamples}}),
         AL_FORMAT_MONO16},
        {"data before fmt", Riff({{"data", kSamples}, {"fmt ", FmtBody(1, 1, 22050, 16)}}), 0},
        {"24-bit", Riff({{"fmt ", FmtBody(1, 1, 22050, 24)}, {"data", kSamples}}), 0},
        {"3 channels", Riff({{"fmt ", FmtBody(1, 3, 22050, 16)}, {"data", kSamples}}), 0},
        {"not PCM", Riff({{"fmt ", FmtBody(3, 1, 22050, 16)}, {"data", kSamples}}), 0},
        {"a short fmt", Riff({{"fmt ", WavBytes(14, 1)}, {"data", kSamples}}), 0},
        {"no data", Riff({{"fmt ", FmtBody(1, 1, 22050, 16)}}), 0},
        {"not RIFF", WavBytes{'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, 0},
        {"too short", WavBytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V'}, 0},
    };
    for (const auto& c : cases) {
        const uint32_t buffer = Buffer(c.image);
        // Both sides reduce to accepted or refused, so the row's format counts here only as zero
        // or nonzero.
        EXPECT_EQ(buffer != 0, c.format != 0) << c.what;
        if (buffer) {
            EXPECT_TRUE(alIsBuffer(buffer)) << c.what;
        }
    }
}

TEST_F(WavImages, BodiesThatRunPastTheImageAreRefused)
{
    // 52 bytes: 12 of RIFF header, 24 of fmt chunk, then the data chunk at 36 with its body at 44.
    // The cuts below run from 36, where the data chunk is gone entirely, to 51, where one sample
    // byte is missing.
    const WavBytes good = Riff({{"fmt ", FmtBody(1, 1, 22050, 16)}, {"data", kSamples}});
    EXPECT_NE(Buffer(good), 0u);
    // Cut anywhere inside the data chunk, or a data size one beyond the image.
    for (size_t cut = good.size() - kSamples.size() - 8; cut < good.size(); ++cut)
        EXPECT_EQ(Buffer(good, static_cast<int32_t>(cut)), 0u) << cut;
    WavBytes lying = good;
    // The data size field, at 52 - 8 - 4 = 40. Writing its low byte is enough to turn 8 into 9.
    const size_t sizeAt = good.size() - kSamples.size() - 4;
    lying[sizeAt] = static_cast<uint8_t>(kSamples.size() + 1);
    EXPECT_EQ(Buffer(lying), 0u);
    WavBytes huge = good;
    // 0xFFFFFFFF is -1 when read as signed, and added to offset 44 in 32 bits it wraps to 43, so a
    // careless bounds check would let it through.
    for (int i = 0; i < 4; ++i) huge[sizeAt + i] = 0xFF;
    EXPECT_EQ(Buffer(huge), 0u);
    EXPECT_EQ(Buffer(good, -1), 0u);
    EXPECT_EQ(Buffer({}, 100), 0u);
}

TEST_F(WavImages, TheBufferPlaysTheImagesSamples)
{
    std::vector<int16_t> samples(4800);
    // A sawtooth from -15000 to 14700 that repeats every 100 samples and stays within 16 bits.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>((i % 100) * 300 - 15000);
    WavBytes data(samples.size() * 2);
    memcpy(data.data(), samples.data(), data.size());
    const WavBytes image = Riff({{"fmt ", FmtBody(1, 1, 48000, 16)}, {"data", data}});

    const uint32_t buffer = Buffer(image);
    ASSERT_NE(buffer, 0u);
    EXPECT_TRUE(alIsBuffer(buffer));
    uint32_t fromImage;
    alGenSources(1, &fromImage);
    alSourcei(fromImage, AL_BUFFER, static_cast<int32_t>(buffer));
    alSourcePlay(fromImage);
    const std::vector<float> played = Render(4800);
    // Stopped before the second render, so that the reference is heard alone.
    alSourceStop(fromImage);

    const uint32_t reference = Source(AL_FORMAT_MONO16, samples.data(), static_cast<int32_t>(data.size()), 48000);
    alSourcePlay(reference);
    const std::vector<float> expected = Render(4800);
    ASSERT_EQ(played.size(), expected.size());
    EXPECT_EQ(played, expected);
    // Two silent renders would also compare equal; this rules that out.
    EXPECT_NE(played[200], 0.0f);

    // Same samples as the accepted image, so only the bit depth can cause the refusal.
    const WavBytes bad = Riff({{"fmt ", FmtBody(1, 1, 48000, 24)}, {"data", data}});
    EXPECT_EQ(Buffer(bad), 0u);
}

}  // namespace
