// Resampling to the device rate, loops and queues of buffers, judged by a
// model of linear interpolation at the fixed-point step the mixer uses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include "MixFixture.h"

using namespace qxal;

namespace {

constexpr double kPi = 3.14159265358979323846;

class ResampleTest : public MixFixture {
protected:
    // Direct sources are neither panned nor attenuated: every slot carries
    // the resampled samples.
    uint32_t DirectSource(int32_t format, const void* data, int32_t bytes, int32_t rate)
    {
        uint32_t source = Source(format, data, bytes, rate);
        alSourcei(source, QXAL_DIRECT, 1);
        return source;
    }
};

TEST_F(ResampleTest, SineResampledTo48kStaysWithinTheInterpolationBound)
{
    // A 1 kHz sine at amplitude 0.5 in 16-bit samples. Linear interpolation
    // of a sine of amplitude A and angular step w per source frame errs by at
    // most A·w²/8; 16-bit samples add 2^-15 (one step of rounding, halved,
    // on each side).
    for (int rate : {22050, 44100}) {
        std::vector<int16_t> samples(rate / 2);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<int16_t>(std::lround(0.5 * 32767 * std::sin(2 * kPi * 1000 * i / rate)));
        uint32_t source = DirectSource(AL_FORMAT_MONO16, samples.data(), static_cast<int32_t>(samples.size() * 2), rate);
        alSourcePlay(source);
        std::vector<float> out = Render(9600);
        const int64_t step = static_cast<int64_t>(double(rate) / 48000 * 16384);
        const double w = 2 * kPi * 1000 / rate;
        const double bound = 0.5 * w * w / 8 + 1.0 / 32768;
        double worst = 0;
        for (int64_t i = 0; i < 9600; ++i) {
            double position = double(i * step) / 16384; // source frames
            double ideal = 0.5 * 32767 / 32768 * std::sin(w * position);
            worst = std::max({worst, std::fabs(out[2 * i] - ideal), std::fabs(out[2 * i + 1] - ideal)});
        }
        EXPECT_LT(worst, bound) << rate;
        EXPECT_GT(worst, bound / 20) << rate << ": no interpolation error at all is suspicious";
        RecordProperty("worst_error_" + std::to_string(rate), std::to_string(worst));
        // The position kept after the advance is where the model says.
        EXPECT_EQ(SourceInt(source, AL_SAMPLE_OFFSET), 9600 * step / 16384);
        alSourceStop(source);
    }
}

TEST_F(ResampleTest, WholeNumberSamplesMatchTheFusedInterpolationExactly)
{
    // 8- and 16-bit sources (noise with the extreme values) at steps that
    // fall on and between frames, in blocks that cut the stepping anywhere,
    // some looping: every output sample equals the model's single-precision
    // fused multiply-add, bit for bit.
    struct Case {
        int32_t format;
        int rate;
        float pitch;
        uint32_t loopStart, loopEnd; // 0, 0: no loop
    } cases[] = {
        {AL_FORMAT_MONO16, 22050, 1.0f, 0, 0},     {AL_FORMAT_STEREO16, 44100, 1.0f, 0, 0},
        {AL_FORMAT_MONO16, 48000, 1.0f, 0, 0},     {AL_FORMAT_STEREO16, 48000, 1.0f, 0, 0},
        {AL_FORMAT_MONO8, 32000, 1.37f, 0, 0},     {AL_FORMAT_STEREO8, 11025, 0.73f, 0, 0},
        {AL_FORMAT_STEREO16, 96000, 2.5f, 0, 0},   {AL_FORMAT_MONO16, 44100, 1.0f, 1000, 1700},
        {AL_FORMAT_STEREO8, 48000, 1.0f, 10, 640}, {AL_FORMAT_STEREO16, 7919, 3.3f, 300, 301},
    };
    constexpr uint32_t kFrames = 4000, kLength = 30000;
    std::mt19937 random(7);
    for (const Case& c : cases) {
        const bool eight = c.format == AL_FORMAT_MONO8 || c.format == AL_FORMAT_STEREO8;
        const int channels = c.format == AL_FORMAT_MONO8 || c.format == AL_FORMAT_MONO16 ? 1 : 2;
        const size_t count = size_t(kLength) * channels;
        std::vector<uint8_t> bytes(count * (eight ? 1 : 2));
        std::vector<float> value(count); // each sample's value
        for (size_t i = 0; i < count; ++i) {
            uint32_t r = random();
            if (eight) {
                bytes[i] = static_cast<uint8_t>(i % 11 == 0 ? (i % 2 ? 255 : 0) : r);
                value[i] = (int(bytes[i]) - 128) / 128.0f;
            } else {
                int16_t v = static_cast<int16_t>(i % 11 == 0 ? (i % 2 ? 32767 : -32768) : int(r & 0xFFFF) - 32768);
                std::memcpy(&bytes[2 * i], &v, 2);
                value[i] = v / 32768.0f;
            }
        }
        uint32_t source = DirectSource(c.format, bytes.data(), static_cast<int32_t>(bytes.size()), c.rate);
        if (c.loopEnd) {
            alSourcei(source, AL_LOOPING, 1);
            qxalSourced(source, QXAL_LOOP_START, (c.loopStart + 0.5) / c.rate);
            qxalSourced(source, QXAL_LOOP_END, (c.loopEnd + 0.5) / c.rate);
        }
        alSourcef(source, AL_PITCH, c.pitch);
        alSourcePlay(source);
        std::vector<float> out = Render(kFrames, 333);

        const uint64_t step = static_cast<uint64_t>(c.pitch * static_cast<float>(c.rate) / 48000.0f * 16384.0f);
        uint64_t p = 0, f = 0;
        for (uint32_t i = 0; i < kFrames; ++i) {
            const uint64_t partner = c.loopEnd && p + 1 == c.loopEnd ? c.loopStart : p + 1;
            const float t = f / 16384.0f;
            for (int ch = 0; ch < channels; ++ch) {
                const float here = value[p * channels + ch], there = value[partner * channels + ch];
                const float expected = std::fma(there, t, (1.0f - t) * here);
                const float got = out[2 * i + (channels == 2 ? ch : 1)];
                ASSERT_EQ(got, expected) << "case " << (&c - cases) << " frame " << i << " channel " << ch;
            }
            f += step;
            const uint64_t next = p + f / 16384;
            f %= 16384;
            const bool wraps = c.loopEnd && p < c.loopEnd && c.loopEnd <= next;
            p = wraps ? c.loopStart + (next - c.loopEnd) % (c.loopEnd - c.loopStart) : next;
        }
        alSourceStop(source);
    }
}

TEST_F(ResampleTest, OffsetAtTheBufferEndReadsNothingPastIt)
{
    // An offset may be set to the buffer's length. A lone buffer has nothing
    // left to play: silence, then the source stops; a queue plays on from
    // the next buffer's first frame.
    std::vector<int16_t> first(100, 1000), second(100);
    for (size_t i = 0; i < second.size(); ++i) second[i] = static_cast<int16_t>(100 * i);
    uint32_t lone = DirectSource(AL_FORMAT_MONO16, first.data(), 200, 48000);
    alSourcef(lone, AL_SAMPLE_OFFSET, 100);
    alSourcePlay(lone);
    for (float v : Render(64)) ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(SourceInt(lone, AL_SOURCE_STATE), AL_STOPPED);

    uint32_t buffers[2], queued;
    alGenBuffers(2, buffers);
    alBufferData(buffers[0], AL_FORMAT_MONO16, first.data(), 200, 48000);
    alBufferData(buffers[1], AL_FORMAT_MONO16, second.data(), 200, 48000);
    alGenSources(1, &queued);
    alSourcei(queued, QXAL_DIRECT, 1);
    alSourcei(queued, AL_SOURCE_TYPE, AL_STREAMING);
    alSourceQueueBuffers(queued, 2, buffers);
    alSourcef(queued, AL_SAMPLE_OFFSET, 100);
    alSourcePlay(queued);
    std::vector<float> out = Render(50);
    for (uint32_t i = 0; i < 50; ++i) ASSERT_EQ(out[2 * i], second[i] / 32768.0f) << "frame " << i;
}

TEST_F(ResampleTest, LoopingSourceCrossesItsLoopPoint)
{
    // Sample i holds i / 1000; loop 100..200; start at 150.
    std::vector<float> ramp(1000);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = i / 1000.0f;
    struct Case {
        int rate;
        uint32_t frames;
    } cases[] = {{48000, 300}, {24000, 300}, {96000, 500}};
    for (const Case& c : cases) {
        uint32_t source = DirectSource(AL_FORMAT_MONO_FLOAT32, ramp.data(), 4000, c.rate);
        alSourcei(source, AL_LOOPING, 1);
        qxalSourced(source, QXAL_LOOP_START, 100.5 / c.rate);
        qxalSourced(source, QXAL_LOOP_END, 200.5 / c.rate);
        alSourcef(source, AL_SAMPLE_OFFSET, 150);
        alSourcePlay(source);
        std::vector<float> out = Render(c.frames, 128);
        const double step = double(c.rate) / 48000; // exact in 1/16384 for these rates
        auto wrap = [](double p) { return p < 200 ? p : 100 + std::fmod(p - 200, 100.0); };
        for (uint32_t i = 0; i < c.frames; ++i) {
            double p = wrap(150 + i * step);
            double whole = std::floor(p), t = p - whole;
            double next = whole + 1 >= 200 ? 100 : whole + 1;
            double expected = (whole * (1 - t) + next * t) / 1000;
            ASSERT_NEAR(out[2 * i], expected, 1e-6) << c.rate << " frame " << i;
        }
        int32_t position = SourceInt(source, AL_SAMPLE_OFFSET);
        EXPECT_EQ(position, static_cast<int32_t>(wrap(150 + c.frames * step))) << c.rate;
        alSourceStop(source);
    }
}

TEST_F(ResampleTest, QueuedBuffersPlayBackToBackWithoutAGap)
{
    // Three buffers of 1000 frames continue one ramp; blocks of 1600 cross
    // the joins mid-block.
    std::vector<float> ramp(3000);
    std::iota(ramp.begin(), ramp.end(), 0.0f);
    for (float& v : ramp) v /= 3000;
    uint32_t buffers[3], source;
    alGenBuffers(3, buffers);
    for (int b = 0; b < 3; ++b) alBufferData(buffers[b], AL_FORMAT_MONO_FLOAT32, ramp.data() + 1000 * b, 4000, 48000);
    alGenSources(1, &source);
    alSourcei(source, QXAL_DIRECT, 1);
    alSourcei(source, AL_SOURCE_TYPE, AL_STREAMING);
    alSourcei(source, QXAL_BUFFER_NOTIFICATIONS, 1);
    alSourceQueueBuffers(source, 3, buffers);
    EXPECT_EQ(SourceInt(source, AL_BUFFERS_QUEUED), 3);
    alSourcePlay(source);

    std::vector<float> out = Render(1600);
    EXPECT_EQ(SourceInt(source, AL_BUFFERS_QUEUED), 2) << "the first buffer is unqueued once played";
    std::vector<float> rest = Render(1600);
    out.insert(out.end(), rest.begin(), rest.end());
    // The sound's very last frame is not mixed; the rest of the block is
    // silent.
    for (uint32_t i = 0; i < 2999; ++i) ASSERT_FLOAT_EQ(out[2 * i], ramp[i]) << "frame " << i;
    for (uint32_t i = 3000; i < 3200; ++i) ASSERT_EQ(out[2 * i], 0.0f) << "frame " << i;
    EXPECT_EQ(SourceInt(source, AL_SOURCE_STATE), AL_STOPPED);
    uint32_t finished[8];
    ASSERT_EQ(qxalTakeBufferNotifications(source, finished, 8), 3);
    EXPECT_EQ(std::vector<uint32_t>(finished, finished + 3), std::vector<uint32_t>(buffers, buffers + 3));
}

TEST_F(ResampleTest, HighPitchAdvancesWithoutOverflow)
{
    // 1,600 frames at pitch 1,000 move 1.6 million source frames: the step
    // times the block exceeds 32 bits, and the loop wraps the rest.
    std::vector<float> samples(999, 0.25f);
    uint32_t source = DirectSource(AL_FORMAT_MONO_FLOAT32, samples.data(), 999 * 4, 48000);
    alSourcei(source, AL_LOOPING, 1);
    alSourcef(source, AL_PITCH, 1000);
    alSourcePlay(source);
    std::vector<float> out = Render(1600);
    EXPECT_EQ(SourceInt(source, AL_SAMPLE_OFFSET), (1600 * 1000) % 999);
    EXPECT_EQ(out[2 * 1599], 0.25f);
}

TEST_F(ResampleTest, EightBitSilenceAndSixteenBitClipping)
{
    std::vector<uint8_t> middle(480, 128);
    uint32_t quiet = DirectSource(AL_FORMAT_STEREO8, middle.data(), 480, 48000);
    alSourcePlay(quiet);
    for (float v : Render(240)) ASSERT_EQ(v, 0.0f);
    alSourceStop(quiet);

    // A 16-bit device clips the mix: 1.5 → 32767, -1.5 → -32768.
    Close();
    Open(AL_FORMAT_STEREO16);
    std::vector<float> loud = {1.5f, -1.5f, 0.25f, -0.25f};
    uint32_t source = DirectSource(AL_FORMAT_STEREO_FLOAT32, loud.data(), 16, 48000);
    alSourcePlay(source);
    int16_t out[4] = {};
    aluMixData(device, out, 1, true);
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[1], -32768);
}

} // namespace
