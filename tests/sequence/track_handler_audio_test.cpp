// The audio-track handler on a packed game's sequence, its track evaluated
// at chosen heads: the voice of the keyframe under the head plays on its
// key's emitter at the head's offset into the keyframe, with the track's
// gain times the instance's and the sequence's volume, its pitch and the
// track's position; it keeps playing while the head goes on the same way,
// restarts when the head turns, and stops when the head leaves the
// keyframe, the track is hidden or the instance is paused or finished.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/front/AudioBusStructs.h"
#include "audio/front/AudioEntries.h"
#include "audio/front/AudioFront.h"
#include "runner/LifeGame.h"
#include "sequence/SequenceInstance.h"
#include "sequence/SequenceManager.h"
#include "sequence/SequenceObject.h"
#include "sequence/SequenceTracks.h"
#include "sequence/TrackEval.h"
#include "support/WavImage.h"

namespace {

// A mono 16-bit WAV of eight seconds at 2000 samples a second, as hex.
std::string LongWavHex() { return testsupport::HexOf(testsupport::PcmWav(testsupport::SquareWave(16000, 20), 2000)); }

// "tune" (30 frames a second, volume 0.5) plays sound 0 once over 10..30
// and looping over 40..50, at gain 0.5 and pitch 1.5; "bussed" plays it
// over 10..30 through an effect sub-track.
std::string AudioGame()
{
    return "header { version 17; room_order 0 }\n"
           "audio_groups { group \"audiogroup_default\" }\n"
           "sounds { sound \"tone\" { type wav; hex \"" + LongWavHex() + "\" } }\n" + R"(
sequences {
  sequence "tune" { speed 30; length 60; volume 0.5
    track audio "voice" { key 10 20 { channel 0 0 -1 0 }; key 40 10 { channel 0 0 -1 1 }
      track real "gain" { subtype 5; key 0 60 { channel 0 0.5 -1 } }
      track real "pitch" { subtype 6; key 0 60 { channel 0 1.5 -1 } }
    }
  }
  sequence "bussed" { speed 30; length 60
    track audio "through an effect" { key 10 20 { channel 0 0 -1 0 }
      track audio_effect "echo" { subtype 35; key 0 60 { channel 0 0.5 -1 } }
    }
  }
}
rooms { room "rm" { size 16 16 } }
)";
}

// What a listener could tell of one evaluation.
struct Heard {
    int32_t emitter = -1, voice = -1;  // the node's results
    bool playing = false;
    int32_t sound = -1;
    float offset = -1, gain = 0, pitch = 0, x = 0, y = 0, z = 0;
    bool loops = false;
};

// The headless device mixes in real time on its own thread: held while a
// test reads where voices start, so none has moved on by a block.
struct HeldMixer {
    HeldMixer() { Audio_DevicePause(); }
    ~HeldMixer() { Audio_DeviceResume(); }
};

// Plays the handler as the track walk would: the sequence and the track on
// the path, the track evaluated at the head first.
class AudioRig {
public:
    explicit AudioRig(int32_t index = 0)
    {
        sequence = g_SequenceManager.GetSequenceFromID(index);
        track = static_cast<CSequenceAudioTrack*>(sequence->m_firstTrack);
        instance = g_SequenceManager.GetNewInstance();
        instance->m_sequence = index;
        instance->m_volume = 0.8f;
        SeqStackEntry root(sequence);
        instance->SetupAudioEmitters(sequence->m_firstTrack);
        qxMatrix::Identity(&M);
        M.m[12] = 100;
        M.m[13] = 50;
    }
    ~AudioRig() { g_SequenceManager.FreeInstance(instance); }

    Heard Step(float lastHead, float head, float direction)
    {
        SeqStackEntry root(sequence);
        SeqStackEntry trackEntry(track);
        TrackEval eval;
        track->EvaluateTrack(head, sequence->m_length, eval, ~0u);
        g_SequenceManager.HandleAudioTrackUpdate(sequence, instance, &eval, M, track, head, lastHead, direction);
        Heard h;
        h.emitter = eval.results[0];
        h.voice = eval.results[1];
        h.playing = h.voice != -1 && Audio_SoundIsPlaying(h.voice);
        if (!h.playing) return h;
        h.sound = Audio_SoundGetIdFromVoice(h.voice);
        h.offset = Audio_SoundGetPlaybackPosition(h.voice);
        h.gain = Audio_EmitterGetGain(h.emitter);
        h.pitch = Audio_EmitterGetPitch(h.emitter);
        Audio_EmitterGetPosition(h.emitter, &h.x, &h.y, &h.z);
        h.loops = Audio_LoopGetState(h.voice);
        return h;
    }
    // Whether any voice the slots hold still sounds.
    bool AnyPlaying()
    {
        for (auto& e : instance->m_soundMap)
            if (e.v.voice != -1 && Audio_SoundIsPlaying(e.v.voice)) return true;
        return false;
    }

    CSequence* sequence;
    CSequenceAudioTrack* track;
    CSequenceInstance* instance;
    qxMatrix M;
};

TEST(TrackHandlerAudio, TheKeyframeUnderTheHeadPlaysFromTheHeadsOffset)
{
    struct Row {
        const char* what;
        float lastHead, head, direction;
        bool playing;
        const char* voice;  // "new", "same" as the row before, or "-"
        float offsetFrames;  // into the sound, in frames of 1/30 s
        bool loops;
    };
    // Frames forwards: head - key; backwards: key + length - 1 - head.
    const std::vector<Row> rows = {
        {"enters forwards", 14, 15, 1, true, "new", 15 - 10, false},
        {"goes on forwards", 15, 16, 1, true, "same", 0, false},
        {"turns back", 16, 15, -1, true, "new", 10 + 20 - 1 - 15, false},
        {"goes on backwards", 15, 14, -1, true, "same", 0, false},
        {"leaves", 14, 35, 1, false, "-", 0, false},
        {"enters the looping keyframe", 44, 46, 1, true, "new", 46 - 40, true},
        {"jumps back facing forwards", 46, 45, 1, true, "new", 45 - 40, true},
        {"faces back moving forwards", 45, 45.5f, -1, true, "new", 40 + 10 - 1 - 45.5f, true},
    };
    std::vector<Heard> heard;
    int32_t firstEmitter = -1, secondEmitter = -1;
    const auto run = lifetest::Run(AudioGame(), 1, {}, [&](int64_t frame) {
        if (frame != 1) return;
        HeldMixer held;
        AudioRig rig;
        for (const Row& row : rows) heard.push_back(rig.Step(row.lastHead, row.head, row.direction));
        // Each key has its own emitter.
        SeqStackEntry root(rig.sequence), track(rig.track);
        auto* store = rig.track->Keyframes();
        for (int k = 0; k < 2; ++k) {
            SeqStackEntry keyframe(store->At(k));
            SeqStackEntry key((*store->At(k)->m_channels->Find(0)));
            (k == 0 ? firstEmitter : secondEmitter) = rig.instance->m_soundMap.Find(SeqStack::View())->emitter;
        }
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    ASSERT_EQ(heard.size(), rows.size()) << run.log;
    EXPECT_NE(firstEmitter, secondEmitter);
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const Heard& h = heard[i];
        SCOPED_TRACE(row.what);
        EXPECT_EQ(h.playing, row.playing);
        if (!row.playing) {
            EXPECT_EQ(h.emitter, -1);
            EXPECT_EQ(h.voice, -1);
            continue;
        }
        EXPECT_EQ(h.emitter, row.head < 40 ? firstEmitter : secondEmitter);
        EXPECT_EQ(h.sound, 0);
        EXPECT_EQ(h.loops, row.loops);
        if (std::string(row.voice) == "same") {
            EXPECT_EQ(h.voice, heard[i - 1].voice);
        } else {
            EXPECT_NE(h.voice, heard[i - 1].voice);
            EXPECT_NEAR(h.offset, row.offsetFrames / 30.0f, 0.002f);
        }
        // Track gain 0.5 x instance volume 0.8 x sequence volume 0.5.
        EXPECT_NEAR(h.gain, 0.2f, 1e-6);
        EXPECT_NEAR(h.pitch, 1.5f, 1e-6);
        EXPECT_EQ(h.x, 100.0f);
        EXPECT_EQ(h.y, 50.0f);
        EXPECT_EQ(h.z, 0.0f);
    }
}

TEST(TrackHandlerAudio, HidingPausingOrFinishingStopsTheVoice)
{
    struct Row {
        const char* what;
        void (*silence)(AudioRig&);
    };
    const std::vector<Row> rows = {
        {"hidden", [](AudioRig& r) { r.track->setVisible(false); }},
        {"paused", [](AudioRig& r) { r.instance->m_paused = true; }},
        {"finished", [](AudioRig& r) { r.instance->m_finished = true; }},
    };
    std::vector<std::string> seen;
    const auto run = lifetest::Run(AudioGame(), 1, {}, [&](int64_t frame) {
        if (frame != 1) return;
        for (const Row& row : rows) {
            AudioRig rig;
            const bool before = rig.Step(14, 15, 1).playing;
            row.silence(rig);
            const Heard h = rig.Step(15, 16, 1);
            seen.push_back(std::string(row.what) + ": " + (before ? "played" : "silent") + ", then " +
                           (rig.AnyPlaying() ? "playing" : "stopped") + " " + std::to_string(h.voice));
            rig.track->setVisible(true);
        }
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(seen, (std::vector<std::string>{"hidden: played, then stopped -1", "paused: played, then stopped -1",
                                              "finished: played, then stopped -1"}));
}

TEST(TrackHandlerAudio, AnEffectSubTrackRoutesTheVoiceThroughTheTracksBus)
{
    std::vector<std::string> seen;
    const auto run = lifetest::Run(AudioGame(), 1, {}, [&](int64_t frame) {
        if (frame != 1) return;
        AudioRig rig(1);
        const auto state = [&](const char* when, int32_t emitter) {
            AudioBusStruct* bus = rig.track->m_busStruct;
            const auto* effect = static_cast<CSequenceAudioEffectTrack*>(rig.track->m_firstChild)->m_effectStruct;
            std::string line = std::string(when) + ":";
            line += bus && bus->GetEffect(7) == effect && effect ? " effect in slot 7" : " no effect";
            line += bus && Audio_EmitterGetBus(emitter) == bus ? ", emitter on the bus" : ", emitter elsewhere";
            const std::vector<int32_t> ids = bus ? Audio_BusGetEmitterIds(bus) : std::vector<int32_t>{};
            line += ", bus holds " + std::to_string(ids.size());
            seen.push_back(line);
        };
        const Heard playing = rig.Step(14, 15, 1);
        state("playing", playing.emitter);
        rig.Step(15, 35, 1);
        state("left", playing.emitter);
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(seen, (std::vector<std::string>{"playing: effect in slot 7, emitter on the bus, bus holds 1",
                                              "left: effect in slot 7, emitter elsewhere, bus holds 0"}));
}

TEST(TrackHandlerAudio, OffsetsCountInSecondsOfTheScaledSpeed)
{
    struct Row {
        float speed, speedScale, head;
        float wantSeconds;
    };
    // 6 frames into the keyframe; a speed that stands still counts frames.
    const std::vector<Row> rows = {
        {30, 1, 16, 6.0f / 30},
        {30, 2, 16, 6.0f / 60},
        {60, 0.5f, 16, 6.0f / 30},
        {30, 0, 16, 6.0f},
        {0, 1, 16, 6.0f},
    };
    std::vector<float> seen;
    const auto run = lifetest::Run(AudioGame(), 1, {}, [&](int64_t frame) {
        if (frame != 1) return;
        HeldMixer held;
        for (const Row& row : rows) {
            AudioRig rig;
            rig.sequence->m_playbackSpeed = row.speed;
            rig.instance->m_speedScale = row.speedScale;
            seen.push_back(rig.Step(row.head - 1, row.head, 1).offset);
        }
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    ASSERT_EQ(seen.size(), rows.size()) << run.log;
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_NEAR(seen[i], rows[i].wantSeconds, 0.002f) << i;
}

} // namespace
