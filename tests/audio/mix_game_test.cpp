// What a packed game's sounds add up to: each case plays one sound of one
// kind of asset (WAV in memory, Ogg decoded at load, Ogg decoded while
// playing, a streamed Ogg file) with chosen gains, pitch, emitter and
// listener placement and a bus effect, turns the debug signal on, and the
// test reads one block of the headless null device's mix. The block must be
// a stretch of the sound (oggdec's decode for the Ogg kinds) scaled by the
// modelled gain and stepped by the pitch, at whatever point the real-time
// mix had reached: each source frame k of the block is sample start +
// pitch × k of the sound, the same on both channels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "AudioStreamFixture.h"
#include "audio/qxal/AudioMain.h"
#include "harness/GameHarness.h"
#include "support/GameScript.h"

namespace {

using testsupport::Script;

struct MixCase {
    const char* what;
    int sound;          // 0 wav, 1 ogg_load, 2 ogg (decoded while playing), 3 stream
    float soundGain;    // the record's gain
    float voiceGain;    // the play's gain
    float groupGain;    // audio_group_set_gain of group 0
    float emitterGain;  // with an emitter (else unused)
    bool onEmitter;     // emitter 3 up and 4 ahead of the listener, falloff 1..100, factor 1
    int pitch;          // a whole step, so that the resampled frames are source frames
    bool busGain;       // a gain effect (its default 0.5) in the main bus's slot 0
};

// The mix of a centred source in a stereo device: equal power.
constexpr float kCentre = 0.70710677f;

// The gain a case should hear, in the library's float order: group ×
// (emitter × (sound × voice)), then the distance falloff (inverse distance,
// clamped: ref / (ref + factor × (distance - ref)), distance 5), the centre
// pan and the bus effect.
float ModelGain(const MixCase& c)
{
    const float emitter = c.onEmitter ? c.emitterGain : 1.0f;
    float g = c.groupGain * (emitter * (c.soundGain * c.voiceGain));
    if (c.onEmitter) g *= 1.0f / (1.0f + 1.0f * (5.0f - 1.0f));
    g *= kCentre;
    if (c.busGain) g *= 0.5f;
    return g;
}

// The smallest worst difference over every start in the source of
// block[k] against gain × source[start + pitch × k] (both channels).
double BestFit(const std::vector<float>& block, const std::vector<double>& source, float gain, int pitch)
{
    const size_t frames = block.size() / 2;
    double best = 1e9;
    for (size_t start = 0; start + pitch * frames <= source.size(); ++start) {
        double worst = 0;
        for (size_t k = 0; k < frames && worst < best; ++k) {
            const double want = gain * source[start + pitch * k];
            worst = std::max({worst, std::fabs(block[2 * k] - want), std::fabs(block[2 * k + 1] - want)});
        }
        best = std::min(best, worst);
    }
    return best;
}

std::vector<double> Normalised(const std::vector<int16_t>& samples)
{
    std::vector<double> out(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) out[i] = samples[i] / 32768.0;
    return out;
}

class MixGame : public ::testing::Test {
protected:
    void SetUp() override { QXAL_Quit(); }
    void TearDown() override
    {
        QXAL_Quit();
        sounds.Close();
    }
    audiotest::SoundFolder sounds;
};

TEST_F(MixGame, EveryKindOfAssetMixesAsModelled)
{
    AUDIO_REQUIRE_TOOLS();
    sounds.Open("solvane-mix-game");
    // A sweep: a stretch of it matches the block at one start only.
    sounds.MakeSound("sweep", "-r 48000 -c 1 -b 16", "3 sine 200-2400 vol 0.5");
    if (HasFatalFailure()) return;
    const std::vector<double> wav = Normalised(audiotest::Samples16(audiotest::ReadBytes(sounds.Path("sweep.wavraw"))));
    const std::vector<double> ogg = Normalised(audiotest::Samples16(audiotest::ReadBytes(sounds.Path("sweep.oggraw"))));
    ASSERT_GT(wav.size(), 100000u);
    ASSERT_GT(ogg.size(), 100000u);

    const MixCase cases[] = {
        {"wav, every gain and the group's", 0, 0.8f, 0.7f, 0.6f, 1.0f, false, 1, false},
        {"ogg decoded at load, pitch 2", 1, 1.0f, 0.9f, 1.0f, 1.0f, false, 2, false},
        {"ogg decoded while playing, on a placed emitter", 2, 1.0f, 0.9f, 1.0f, 0.5f, true, 1, false},
        {"streamed ogg through the main bus's gain effect", 3, 0.8f, 0.75f, 1.0f, 1.0f, false, 1, true},
        {"wav on an emitter, pitch 2, bus effect", 0, 0.5f, 0.9f, 0.8f, 0.7f, true, 2, true},
    };
    for (const MixCase& c : cases) {
        SCOPED_TRACE(c.what);
        Script s;
        s.Long(1).Call("audio_debug", 1).Drop();
        s.Num(0).Num(c.groupGain).Num(0).Call("audio_group_set_gain", 3).Drop();
        s.Num(0).Num(50).Num(100).Call("audio_listener_position", 3).Drop();
        s.Num(2).Call("audio_falloff_set_model", 1).Drop();
        if (c.busGain) {
            // audio_bus_main.effects[0] = audio_effect_create(gain effect)
            s.Num(2).Call("audio_effect_create", 1);
            s.Op("pushbuiltin audio_bus_main").Op("pushi 0").Op("pop.v.v target.effects[]");
        }
        const double pitch = c.pitch;
        if (c.onEmitter) {
            s.Call("audio_emitter_create", 0).Store("e");
            s.Num(4).Num(53).Num(100).Var("e").Call("audio_emitter_position", 4).Drop();
            s.Num(1).Num(100).Num(1).Var("e").Call("audio_emitter_falloff", 4).Drop();
            s.Num(c.emitterGain).Var("e").Call("audio_emitter_gain", 2).Drop();
            // emitter, sound, loop, priority, gain, offset, pitch
            s.Num(pitch).Num(0).Num(c.voiceGain).Num(10).Long(0).Num(c.sound).Var("e").Call("audio_play_sound_on", 7);
        } else {
            s.Num(pitch).Num(0).Num(c.voiceGain).Long(0).Num(10).Num(c.sound).Call("audio_play_sound", 6);
        }
        s.Store("v");
        s.Text("playing").Show();
        s.Var("v").Call("audio_is_playing", 1).Show();

        char gain[32];
        std::snprintf(gain, sizeof gain, "%.9g", double(c.soundGain));
        const std::string g = gain;
        const std::string game = "audio_groups { group \"audiogroup_default\" }\nsounds {\n"
                                 "  sound \"snd_wav\" { type wav; gain " + g + "; data \"" + sounds.Path("sweep.wav") +
                                 "\" }\n  sound \"snd_ogg_load\" { type ogg_load; gain " + g + "; data \"" +
                                 sounds.Path("sweep.ogg") + "\" }\n  sound \"snd_ogg\" { type ogg; gain " + g +
                                 "; data \"" + sounds.Path("sweep.ogg") + "\" }\n  sound \"snd_stream\" { type stream; gain " +
                                 g + "; file \"sweep.ogg\"; data \"" + sounds.Path("sweep.ogg") + "\" }\n}\n" +
                                 testsupport::InitGame(s);
        std::vector<float> block;
        solvane::harness::RunOptions options;
        options.frames = 45;
        options.paced = true;
        // The first block that carries the sound from its first samples to
        // its last, from frame 2 on: the mix keeps real time and a decoder
        // may start late, so on a busy machine a fixed frame can fall before
        // the sound is heard or after it ended (3 s, 1.5 s at pitch 2).
        options.afterTick = [&block](int64_t frame) {
            if (frame < 2 || !block.empty()) return;
            QXAL_DebugSignal signal{};
            if (QXAL_EngineAcquireDebugSignal(&signal) != 0) return;
            if (signal.samples && signal.channels == 2 && signal.frames >= 256) {
                const size_t n = size_t(signal.frames) * 2;
                auto heard = [&](size_t from) {
                    for (size_t i = from; i < from + 64; ++i)
                        if (signal.samples[i] != 0) return true;
                    return false;
                };
                // Heard throughout, not only at its ends: a decoder that
                // fell behind on a loaded machine leaves a silent gap inside.
                bool throughout = true;
                for (size_t from = 0; from + 64 <= n && throughout; from += 32) throughout = heard(from);
                if (throughout && heard(n - 64)) block.assign(signal.samples, signal.samples + n);
            }
            QXAL_EngineReleaseDebugSignal();
        };
        const auto run = solvane::harness::RunDescription(game, options);
        ASSERT_EQ(run.exitStatus, 0) << run.log;
        ASSERT_GE(run.LineOf("playing"), 0) << run.log;
        EXPECT_EQ(run.lines[size_t(run.LineOf("playing")) + 1], "1") << run.log;
        ASSERT_GE(block.size(), 2u * 256) << run.log;
        // A silent block would fit a silent stretch: the block must carry
        // the sound.
        float loudest = 0;
        for (float x : block) loudest = std::max(loudest, std::fabs(x));
        const float model = ModelGain(c);
        EXPECT_GT(loudest, 0.2f * model) << "the block is silent";
        // In-memory samples are exact in float; an Ogg decode is held to
        // oggdec's 16-bit rounding (two steps) scaled by the gain.
        const bool isOgg = c.sound != 0;
        const double tolerance = isOgg ? 2.0 / 32768.0 * model + 1e-6 : 1e-6;
        EXPECT_LE(BestFit(block, isOgg ? ogg : wav, model, c.pitch), tolerance) << "model gain " << model;
    }
}

}  // namespace
