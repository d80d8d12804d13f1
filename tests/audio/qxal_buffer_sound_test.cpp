// Buffer sounds through the library interface: every sample format and
// channel layout plays its exact samples in the mix (judged against the
// bytes decoded here: unsigned 8-bit is (b - 128) / 128, signed 16-bit is
// s / 32768, and a sound at the listener is heard on both speakers at
// 1/sqrt(2)), refusals leave no slot behind, and freeing a buffer sound
// stops its voice and leaves nothing pointing at it.
#include <cmath>
#include <cstdint>
#include <vector>

#include "QxalApiFixture.h"
#include "audio/qxal/AudioBuffers.h"
#include "audio/qxal/SyncGroupApi.h"

using namespace qxal;

namespace {

constexpr double kBufferSoundSpread = 0.70710678118654752;

class BufferSounds : public qxaltest::QxalApiFixture {
protected:
    // Bytes that live as long as the test.
    std::vector<uint8_t>& Keep(std::vector<uint8_t> bytes) { return m_bytes.emplace_back(std::move(bytes)); }
    int32_t Create(const std::vector<uint8_t>& bytes, int32_t bufferId, int32_t format, int32_t layout,
                   int32_t offset = 0, int32_t rate = 48000)
    {
        int32_t id = -1;
        EXPECT_EQ(QXAL_BufferSoundCreate(bytes.data(), bufferId, format, rate, offset,
                                         static_cast<int32_t>(bytes.size()) - offset, layout, &id),
                  0)
            << QXAL_GetErrorMsg();
        return id;
    }

private:
    std::vector<std::vector<uint8_t>> m_bytes;
};

TEST_F(BufferSounds, EachFormatAndLayoutPlaysItsExactSamples)
{
    struct Case {
        int32_t format, layout;
        bool eightBit, stereo;
    } cases[] = {{1, 0, true, false}, {1, 1, true, true},  {2, 0, false, false},
                 {2, 1, false, true}, {2, 2, false, false}, {0, 0, false, false}};
    constexpr int32_t kFrames = 1000;
    constexpr int32_t kSkip = 4;  // leading bytes the offset passes over
    for (const Case& c : cases) {
        const int channels = c.stereo ? 2 : 1;
        const int samples = kFrames * channels;
        std::vector<uint8_t> bytes(kSkip, 0xEE);
        std::vector<double> value(samples);
        for (int i = 0; i < samples; ++i) {
            if (c.eightBit) {
                const uint8_t b = static_cast<uint8_t>((i * 37 + 11) % 256);
                bytes.push_back(b);
                value[i] = (b - 128) / 128.0;
            } else {
                const auto s = static_cast<int16_t>((i * 2731) % 65536 - 32768);
                bytes.push_back(static_cast<uint8_t>(s & 0xFF));
                bytes.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
                value[i] = s / 32768.0;
            }
        }
        const int32_t id = Create(Keep(bytes), 40 + c.format, c.format, c.layout, kSkip);
        ASSERT_GE(id, QXAL_BUFFER_SOUND_BASE);
        const cAudio_Sound* sound = Audio_GetSound(id);
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(sound->channels, channels);
        EXPECT_DOUBLE_EQ(sound->duration, kFrames / 48000.0);
        EXPECT_EQ(sound->name, "buffer sound: " + std::to_string(id));

        const int32_t voice = PlayId(id);
        ASSERT_GT(voice, 0);
        const std::vector<float> out = Render(1600);
        double worst = 0;
        // The last frame has no partner to blend with: heard up to the one before.
        for (int f = 0; f + 1 < kFrames; ++f)
            for (int side = 0; side < 2; ++side) {
                const double expected = value[f * channels + (c.stereo ? side : 0)] * kBufferSoundSpread;
                worst = std::max(worst, std::fabs(out[2 * f + side] - expected));
            }
        EXPECT_LT(worst, 1e-6) << "format " << c.format << " layout " << c.layout;
        for (int f = kFrames; f < 1600; ++f) ASSERT_EQ(out[2 * f], 0.0f) << "silent after its end, frame " << f;
        Tick();
        EXPECT_EQ(PopEnds(), (std::vector<voicetest::EndRecord>{{voice, id, false}}));
        int32_t bufferId = -1;
        EXPECT_EQ(QXAL_BufferSoundFree(id, &bufferId), 0);
        EXPECT_EQ(bufferId, 40 + c.format);
    }
}

TEST_F(BufferSounds, RefusalsLeaveNoSlotBehind)
{
    // 44100 bytes of 16-bit stereo at 22050 Hz: 11025 frames, half a second.
    const int32_t half = Create(Keep(std::vector<uint8_t>(44100)), 1, 2, 1, 0, 22050);
    EXPECT_DOUBLE_EQ(Audio_GetSound(half)->duration, 0.5);
    const std::vector<uint8_t>& odd = Keep(std::vector<uint8_t>(1002));
    int32_t id = -1, bufferId = -1;
    ExpectRefusals({
        {"not whole frames", [&] { return QXAL_BufferSoundCreate(odd.data(), 2, 2, 22050, 0, 1002, 1, &id); }, 1,
         "Failed to buffer the given data\n"},
        {"no bytes", [&] { return QXAL_BufferSoundCreate(odd.data(), 2, 1, 22050, 0, 0, 0, &id); }, 1,
         "Failed to buffer the given data\n"},
        {"offset before the bytes", [&] { return QXAL_BufferSoundCreate(odd.data() + 4, 2, 1, 22050, -4, 2, 0, &id); },
         1, "Failed to buffer the given data\n"},
        {"null out", [&] { return QXAL_BufferSoundCreate(odd.data(), 2, 1, 22050, 0, 2, 0, nullptr); }, 3,
         "A given parameter was nullptr\n"},
        {"null data", [&] { return QXAL_BufferSoundCreate(nullptr, 2, 1, 22050, 0, 2, 0, &id); }, 3,
         "A given parameter was nullptr\n"},
        {"free unknown", [&] { return QXAL_BufferSoundFree(half + 1, &bufferId); }, 5,
         "Index did not map to an existing buffer sound\n"},
        {"free a sound asset id", [&] { return QXAL_BufferSoundFree(0, &bufferId); }, 5,
         "Index did not map to an existing buffer sound\n"},
        {"free null out", [&] { return QXAL_BufferSoundFree(half, nullptr); }, 3, "A given parameter was nullptr\n"},
    });
    EXPECT_EQ(id, -1);
    EXPECT_EQ(Qxal().bufferSounds.size(), 2u) << "the failed sound's slot is empty again";
    EXPECT_EQ(Qxal().bufferSounds[1], nullptr);
    EXPECT_EQ(Create(odd, 3, 1, 0), half + 1) << "and is the next one's";
}

TEST_F(BufferSounds, FreeingStopsItsVoiceAndLeavesNothingPointingAtIt)
{
    std::vector<uint8_t> loud(2 * 48000);
    for (size_t i = 1; i < loud.size(); i += 2) loud[i] = 0x40;  // 16384: 0.5
    const int32_t id = Create(Keep(loud), 77, 2, 0);
    int32_t group = -1, track = -1;
    ASSERT_EQ(QXAL_SyncGroupCreate(false, &group), 0);
    ASSERT_EQ(QXAL_SyncGroupAddSound(group, id, &track), 0);
    const int32_t voice = PlayId(id, true);
    ASSERT_GT(voice, 0);
    EXPECT_NEAR(Render(1600)[3198], 0.5 * kBufferSoundSpread, 1e-6);

    int32_t bufferId = -1;
    ASSERT_EQ(QXAL_BufferSoundFree(id, &bufferId), 0);
    EXPECT_EQ(bufferId, 77);
    EXPECT_EQ(Audio_GetSound(id), nullptr);
    Tick();
    EXPECT_EQ(PopEnds(), (std::vector<voicetest::EndRecord>{{voice, id, true}}));
    for (float v : Render(1600)) ASSERT_EQ(v, 0.0f);

    // The idle voice and the group's track no longer read the freed sound:
    // another play takes the voice, and the group refuses to play.
    const int32_t other = Create(Keep(std::vector<uint8_t>(400)), 78, 2, 0);
    EXPECT_GT(PlayId(other), 0);
    log.Take();
    EXPECT_EQ(QXAL_SyncGroupPlay(group), 0);
    EXPECT_EQ(log.Take(),
              std::vector<std::string>{"2 Error: Failed to play sync group - playback configuration was invalid\n"});
    uint8_t playing = 1;
    EXPECT_EQ(QXAL_SyncGroupIsPlaying(group, &playing), 0);
    EXPECT_EQ(playing, 0);
}

}  // namespace
