// Voices through the interface: stealing by priority when every voice is
// taken, the effective gain as one order of float products (checked on the
// source and in the mix), ramps followed once a tick, playback positions
// and the loop-end clip.
#include <cfloat>
#include <chrono>
#include <cmath>
#include <thread>

#include "QxalFixture.h"

using namespace qxal;
using namespace qxaltest;

namespace {

constexpr double kSpread = 0.70710678118654752;  // a plain voice reaches each stereo channel at 1/sqrt(2)

class QxalVoices : public QxalFixture {};

// 128 requests fill the voices, the next is turned away for its equal priority, and the last, one
// higher, takes a voice.
TEST_F(QxalVoices, OneHundredThirtyRequestsOnOneHundredTwentyEightVoices)
{
    Group("audiogroup_default");
    const int32_t id = ConstantSound("long", 1000, 48000, 0);
    Init();
    std::vector<int32_t> handles;
    for (int i = 0; i < 128; ++i) handles.push_back(Play(id, 5.0));
    EXPECT_EQ(std::count(handles.begin(), handles.end(), -1), 0);
    EXPECT_EQ(Play(id, 5.0), -1) << "an equal priority steals nothing";
    const int32_t stealer = Play(id, 6.0);
    ASSERT_GT(stealer, QXAL_VOICE_BASE);
    EXPECT_EQ(Audio_GetNoiseFromHandle(handles[0]), nullptr) << "the earliest of the lowest is stolen";
    // Together with the check above, this shows that exactly one voice was given up.
    for (size_t i = 1; i < handles.size(); ++i) ASSERT_NE(Audio_GetNoiseFromHandle(handles[i]), nullptr) << i;
    EXPECT_EQ(VoiceList().size(), 128u);
    Tick();
    // The stolen voice is reported as stopped, and no other end is queued: the request that was
    // turned away leaves no trace.
    EXPECT_EQ(PopEnds(), (std::vector<End>{{handles[0], id, 1}}));
}

TEST_F(QxalVoices, OnlyADecodingRequestStealsADecodingVoice)
{
    Group("audiogroup_default");
    const int32_t memory = ConstantSound("memory", 1000, 48000, 0);
    // Streamed from a file that never opens; no tick runs, so its voice
    // stays a decoding voice for this test.
    const int32_t streamed = AddSound("streamed", QXAL_ASSET_STREAMED, 0, 1, {}, 1.0f, "no/such/file.ogg");
    Init();
    // With two voices, the next two plays take them all and each later request has to steal.
    QXAL_EngineSetNumVoices(2);
    const int32_t decoding = Play(streamed, 0.0);
    const int32_t low = Play(memory, 1.0);
    ASSERT_GT(decoding, 0);
    ASSERT_GT(low, 0);
    // By priority alone the decoding voice at 0 would go first. A request from memory passes it
    // over and takes the voice at 1.
    const int32_t plain = Play(memory, 9.0);
    ASSERT_GT(plain, 0);
    EXPECT_NE(Audio_GetNoiseFromHandle(decoding), nullptr) << "the lower decoding voice is not a candidate";
    EXPECT_EQ(Audio_GetNoiseFromHandle(low), nullptr);
    // Now the voices stand at 0 and 9. The decoding one is open to this request and is the lower,
    // so it goes and the voice at 9 stays.
    const int32_t second = Play(streamed, 9.0);
    ASSERT_GT(second, 0);
    EXPECT_EQ(Audio_GetNoiseFromHandle(decoding), nullptr) << "a decoding request may steal it";
    EXPECT_NE(Audio_GetNoiseFromHandle(plain), nullptr);

    // A voice fading out is found by handle no more and is the first victim.
    QXAL_AudioStopAll(true);
    const int32_t a = Play(memory, 5.0);
    const int32_t b = Play(memory, 5.0);
    // Rendering first gets both voices going, so the stop starts a fade. Nothing is rendered after
    // the stop, which keeps the voice fading until the last request.
    Render(1600);
    ASSERT_EQ(QXAL_AudioStop(a), QXAL_OK);
    EXPECT_EQ(QXAL_AudioPause(a), QXAL_BAD_VOICE);
    // Set to 1 so that the 0 must come from the call. Unlike pausing, asking about a handle that
    // is no longer found succeeds and answers not playing.
    uint8_t playing = 1;
    ASSERT_EQ(QXAL_AudioIsPlaying(a, &playing), QXAL_OK);
    EXPECT_EQ(playing, 0);
    // Both voices have priority 5, above the -1 asked for, so only the fade can make one of them
    // available.
    EXPECT_GT(Play(memory, -1.0), 0) << "below any priority, the fading voice is still taken";
    EXPECT_NE(Audio_GetNoiseFromHandle(b), nullptr);
}

TEST_F(QxalVoices, GainIsGroupTimesEmitterTimesSoundTimesVoiceInFloat)
{
    Group("audiogroup_default");
    const int32_t id = ConstantSound("dc", 16384, 48000, 0);
    Init();
    const float s = 0.1f, w = 0.1f, e = 0.95f, g = 1.3f;
    // Float products round at each step, so the order of multiplying shows in the last bits. Sound
    // and voice are multiplied first, then the emitter, then the group. The two asserts below
    // guard the choice of values: if another order gave the same float, the exact comparisons
    // would prove nothing.
    const float model = g * (e * (s * w));
    ASSERT_NE(model, ((s * e) * w) * g) << "the values tell the orders apart";
    ASSERT_NE(model, (g * e) * (s * w));
    ASSERT_EQ(QXAL_AudioSetGain(id, s, 0), QXAL_OK);
    AudioGroups().GetGroup(0)->SetGain(g, 0);
    int32_t emitter = -1;
    ASSERT_EQ(QXAL_EmitterCreate(&emitter), QXAL_OK);
    ASSERT_EQ(QXAL_EmitterSetGain(emitter, e, 0), QXAL_OK);
    const int32_t handle = Play(id, 0.0, w, emitter);
    ASSERT_NE(SourceOf(handle), nullptr);
    EXPECT_EQ(SourceOf(handle)->gain, model);
    Tick();
    EXPECT_EQ(SourceOf(handle)->gain, model) << "the tick writes the same product";

    // In the mix: a plain voice of sound gain 0.5 and voice gain 0.25.
    QXAL_AudioStopAll(true);
    // The group gain of 1.3 would carry over into the mix, so it is set back to 1 first.
    AudioGroups().GetGroup(0)->SetGain(1.0f, 0);
    ASSERT_EQ(QXAL_AudioSetGain(id, 0.5f, 0), QXAL_OK);
    Play(id, 0.0, 0.25);
    const std::vector<float> out = Render(1600);
    // This comes to 0.5 * 0.5 * 0.25 * 0.7071, about 0.0442.
    const double expected = 16384.0 / 32768.0 * 0.5 * 0.25 * kSpread;
    // The odd step makes the samples alternate between the left and right channels.
    for (size_t i = 0; i < out.size(); i += 401) EXPECT_NEAR(out[i], expected, 1e-6) << i;
}

TEST_F(QxalVoices, GainRampsReachTheSourceOnTicks)
{
    Group("audiogroup_default");
    const int32_t id = ConstantSound("dc", 16384, 480000, 0);
    Init();
    const int32_t handle = Play(id);
    ASSERT_EQ(QXAL_AudioSetGain(handle, -1.0f, 0), QXAL_OK);
    float gain = 1;
    ASSERT_EQ(QXAL_AudioGetGain(handle, &gain), QXAL_OK);
    EXPECT_EQ(gain, 0.0f) << "negative gains become 0";
    ASSERT_EQ(QXAL_AudioSetGain(handle, NAN, 0), QXAL_OK);
    ASSERT_EQ(QXAL_AudioGetGain(handle, &gain), QXAL_OK);
    EXPECT_EQ(gain, 0.0f) << "so does a gain that is not a number";
    EXPECT_EQ(SourceOf(handle)->gain, 0.0f) << "time 0 reaches the source at once";

    // The clock starts before the ramp does, so the measured time is never shorter than the ramp's
    // own, which makes it a sound upper bound.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(QXAL_AudioSetGain(handle, 1.0f, 200), QXAL_OK);
    EXPECT_EQ(SourceOf(handle)->gain, 0.0f) << "a ramp waits for the tick";
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    Tick();
    const double elapsed =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const float midway = SourceOf(handle)->gain;
    // After at least 60 of 200 ms the gain should be about 0.3 or more; 0.25 leaves some room. A
    // sleep may run long, so the upper bound follows the measured time: 90 ms would allow 0.45.
    EXPECT_GT(midway, 0.25f);
    EXPECT_LE(midway, std::min(1.0, elapsed / 200.0) + 1e-3);
    // At least 260 ms have now passed, beyond the ramp's 200, so the target must be met exactly.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Tick();
    EXPECT_EQ(SourceOf(handle)->gain, 1.0f);

    // A request's gain the device would refuse must not leave the source at
    // the gain of its last play.
    QXAL_AudioStopAll(true);
    // Before the first pass the source was left at gain 1 by the ramp, and the plain play at the
    // end of a pass sets 1 again. A bad gain that was just skipped would therefore show up as 1.
    for (const double bad : {double(NAN), -3.0}) {
        const int32_t again = Play(id, 0.0, bad);
        ASSERT_NE(SourceOf(again), nullptr);
        EXPECT_EQ(SourceOf(again)->gain, 0.0f) << bad;
        QXAL_AudioStopAll(true);
        Play(id, 0.0, 1.0);
        QXAL_AudioStopAll(true);
    }
}

TEST_F(QxalVoices, PositionsAndLoopEnds)
{
    Group("audiogroup_default");
    const int32_t id = ConstantSound("two_seconds", 1000, 96000, 0);
    // The data holds one second of audio, but the asset's length is given as -1, which stands for
    // unknown.
    const int32_t unknown = AddSound("unknown_length", QXAL_ASSET_WAV, 0, 1,
                                     PcmWav(std::vector<int16_t>(48000, 1000), 48000), -1.0f);
    Init();
    EXPECT_EQ(QXAL_AudioSetPlaybackPosition(id, 1.5f), QXAL_OK);
    // The length itself is already out of range for a sound of two seconds, and the refused call
    // must leave the position at 1.5.
    EXPECT_EQ(QXAL_AudioSetPlaybackPosition(id, 2.0f), QXAL_OUT_OF_RANGE);
    float position = 0;
    ASSERT_EQ(QXAL_AudioGetPlaybackPosition(id, &position), QXAL_OK);
    EXPECT_EQ(position, 1.5f);

    QXAL_PlaybackProperties props;
    props.sound = id;
    // The request's own offset has to win over the 1.5 just set on the asset.
    props.offset = 0.25;
    int32_t handle = -1;
    ASSERT_EQ(QXAL_AudioPlay(&props, &handle), QXAL_OK);
    ASSERT_EQ(QXAL_AudioGetPlaybackPosition(handle, &position), QXAL_OK);
    EXPECT_EQ(position, 0.25f) << "a pending voice answers its requested offset";
    const int32_t fromAsset = Play(id);
    ASSERT_EQ(QXAL_AudioGetPlaybackPosition(fromAsset, &position), QXAL_OK);
    EXPECT_EQ(position, 1.5f) << "without an offset a voice starts at the asset's position";
    Render(4800);
    ASSERT_EQ(QXAL_AudioGetPlaybackPosition(handle, &position), QXAL_OK);
    // 4,800 frames are 0.1 seconds, added to the offset of 0.25.
    EXPECT_NEAR(position, 0.35, 1e-4);

    log.Take();
    EXPECT_EQ(QXAL_LoopSetEnd(id, 0.0), QXAL_OK);
    EXPECT_TRUE(log.Take().empty()) << "0 is the end of the sound";
    EXPECT_EQ(QXAL_LoopSetEnd(id, -1.0), QXAL_OK);
    // Starting from 5 shows that the clipped 0 was really read back.
    double end = 5;
    ASSERT_EQ(QXAL_LoopGetEnd(id, &end), QXAL_OK);
    EXPECT_EQ(end, 0.0);
    const std::vector<std::string> lines = log.Take();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0],
              "3 Warning: Loop end (-1.000000) was clipped to 0.000000 as it cannot be less than the loop start "
              "(0.000000)\n");

    // A voice of a sound whose length is unknown keeps the loop points it
    // is given rather than clipping them to that unknown length.
    const int32_t voice = Play(unknown);
    // Had these been clipped against a length of -1, neither value could come back as given.
    ASSERT_EQ(QXAL_LoopSetEnd(voice, 0.5), QXAL_OK);
    ASSERT_EQ(QXAL_LoopSetStart(voice, 0.2), QXAL_OK);
    double start = -5;
    ASSERT_EQ(QXAL_LoopGetEnd(voice, &end), QXAL_OK);
    ASSERT_EQ(QXAL_LoopGetStart(voice, &start), QXAL_OK);
    EXPECT_EQ(end, 0.5);
    EXPECT_EQ(start, 0.2);
}

// A voice whose listener mask shares no bit with the device's is not
// heard, yet it advances as a heard one does and ends: it does not hold
// its voice for ever. A looping one stops when asked.
TEST_F(QxalVoices, AVoiceNoListenerHearsPlaysOnInSilenceAndEnds)
{
    Group("audiogroup_default");
    const int32_t id = ConstantSound("tenth", 1000, 4800, 0);
    Init();
    // The device answers to bit 1, as the one voice heard has mask 1. Masks 2 and 6 both lack that
    // bit, so those voices stay silent.
    auto playMasked = [id](uint32_t mask, bool loop) {
        QXAL_PlaybackProperties props;
        props.sound = id;
        props.listenerMask = mask;
        props.loop = loop;
        int32_t handle = -1;
        EXPECT_EQ(QXAL_AudioPlay(&props, &handle), QXAL_OK);
        SetTickTime(0);
        return handle;
    };
    const int32_t heard = playMasked(1, false);
    const int32_t unheard = playMasked(2, false);
    const int32_t looping = playMasked(6, true);
    ASSERT_GT(unheard, 0);
    ASSERT_GT(looping, 0);
    const std::vector<float> out = Render(2400);
    // One voice gives about 0.0216 per channel; a second one let through would double it.
    for (size_t f = 0; f < 2400; ++f) ASSERT_NEAR(out[2 * f], 1000 / 32768.0 * kSpread, 1e-6) << "only one is heard";
    float heardAt = 0, unheardAt = 0;
    ASSERT_EQ(QXAL_AudioGetPlaybackPosition(heard, &heardAt), QXAL_OK);
    ASSERT_EQ(QXAL_AudioGetPlaybackPosition(unheard, &unheardAt), QXAL_OK);
    EXPECT_NEAR(heardAt, 0.05, 1e-4);
    // Compared exactly: the silent voice has to advance by the same frames as the heard one, not
    // just by nearly as many.
    EXPECT_EQ(unheardAt, heardAt);

    // Half of the 4,800 frames were left, so both plain voices run out here, while the looping one
    // is midway through its second round.
    Render(4800);
    Tick();
    // The last field is 0 because these voices ended by themselves; the one stopped further down
    // is reported with 1.
    EXPECT_EQ(PopEnds(), (std::vector<End>{{heard, id, 0}, {unheard, id, 0}}));
    uint8_t playing = 9;
    ASSERT_EQ(QXAL_AudioIsPlaying(unheard, &playing), QXAL_OK);
    EXPECT_EQ(playing, 0);
    ASSERT_EQ(QXAL_AudioIsPlaying(looping, &playing), QXAL_OK);
    EXPECT_EQ(playing, 1) << "a looping voice plays on";

    ASSERT_EQ(QXAL_AudioStop(looping), QXAL_OK);
    // Even unheard, the stopped voice needs rendered audio and a tick before its end is reported;
    // 3,200 frames are about 67 ms.
    Render(3200);
    Tick();
    EXPECT_EQ(PopEnds(), (std::vector<End>{{looping, id, 1}}));
    ASSERT_EQ(QXAL_AudioIsPlaying(looping, &playing), QXAL_OK);
    EXPECT_EQ(playing, 0);
}

}  // namespace
