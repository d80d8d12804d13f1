// What sequence instances do with audio in a running packed game: one
// emitter per audio key and path of nested sequences, made once and freed
// with the instance, and the bus slots an audio track's effect sub-tracks
// take, from slot 7 down, with the errors of a ninth effect.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "audio/front/AudioBusStructs.h"
#include "audio/front/AudioEntries.h"
#include "audio/qxal/QxalTypes.h"
#include "core/Error.h"
#include "core/ErrorRecord.h"
#include "runner/LifeGame.h"
#include "sequence/SequenceInstance.h"
#include "sequence/SequenceManager.h"
#include "sequence/SequenceObject.h"
#include "sequence/SequenceTracks.h"
#include "support/WavImage.h"

namespace {

// "music" plays sound 0 once itself and holds "voice" (two audio keys, one
// without a sound) twice through one sequence track.
const std::string kAudioGame = R"(header { version 17; room_order 0 }
sequences {
  sequence "music" { length 20
    track audio "own" { key 0 20 { channel 0 0 0 0 } }
    track sequence "nests voice" { key 0 10 { channel 0 1 }; key 10 10 { channel 0 1 } }
  }
  sequence "voice" { length 10
    track audio "speech" { key 0 10 { channel 0 0 0 0; channel 1 -1 0 0 } }
  }
}
rooms { room "rm" { size 16 16 } }
)";

// A mono 16-bit WAV of 64 samples, as hex for the packer.
std::string ShortWavHex() { return testsupport::HexOf(testsupport::PcmWav(testsupport::SquareWave(64, 16), 8000)); }

// A looping voice of sound 0.
int32_t PlayLooping()
{
    QXAL_PlaybackProperties request = Audio_PlaybackPropsCreate();
    request.sound = 0;
    request.loop = true;
    return Audio_SoundPlay(request);
}

std::string VoiceState(int32_t voice)
{
    if (!Audio_SoundIsPlaying(voice) && !Audio_SoundIsPaused(voice)) return "stopped";
    return Audio_SoundIsPaused(voice) ? "paused" : "playing";
}

// Pausing pauses the instance's voices and playing resumes them, each only
// when the instance changes state: a voice script resumed while the
// instance is paused, or paused while it plays, is left as it is. A
// finished sequence stops its voices but keeps the emitters.
TEST(SequenceInstanceAudio, PauseAndPlaySwitchVoicesOnlyWhenTheStateChanges)
{
    const std::string game = "header { version 17; room_order 0 }\n"
                             "audio_groups { group \"audiogroup_default\" }\n"
                             "sounds { sound \"blip\" { type wav; hex \"" + ShortWavHex() + "\" } }\n"
                             "rooms { room \"rm\" { size 16 16 } }\n";
    std::vector<std::string> seen;
    const auto run = lifetest::Run(game, 1, {}, [&](int64_t frame) {
        if (frame != 1) return;
        CSequenceInstance* si = g_SequenceManager.GetNewInstance();
        const int32_t a = PlayLooping(), b = PlayLooping();
        const int32_t emitter = Audio_EmitterCreate();
        int32_t paths[2] = {};
        for (int32_t voice : {a, b}) {
            SeqStackEntry path(&paths[voice == a ? 0 : 1]);
            si->m_soundMap.Insert(SeqStack::Snapshot(), SoundSlot{voice, 1, voice == a ? emitter : -1});
        }
        const auto note = [&](const char* when) { seen.push_back(std::string(when) + ": " + VoiceState(a) + " " + VoiceState(b)); };
        note("started");
        si->Pause();
        note("paused");
        Audio_SoundResume(a);
        si->Pause();
        note("paused again after a was resumed");
        si->Play();
        note("played");
        Audio_SoundPause(b);
        si->Play();
        note("played again after b was paused");
        si->StopAllSoundsAndKeepEmitters();
        note("finished");
        seen.push_back(std::string("emitter ") + (Audio_EmitterExists(emitter) ? "kept" : "gone"));
        g_SequenceManager.FreeInstance(si);
        seen.push_back(std::string("emitter ") + (Audio_EmitterExists(emitter) ? "kept" : "gone"));
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "started: playing playing",
                        "paused: paused paused",
                        "paused again after a was resumed: playing paused",
                        "played: playing playing",
                        "played again after b was paused: playing paused",
                        "finished: stopped stopped",
                        "emitter kept",
                        "emitter gone",
                    }));
}

std::vector<int32_t> Emitters(CSequenceInstance* si)
{
    std::vector<int32_t> out;
    for (auto& e : si->m_soundMap) out.push_back(e.v.emitter);
    return out;
}

int32_t LiveEmitters(const std::vector<int32_t>& emitters)
{
    int32_t live = 0;
    for (int32_t e : emitters) live += Audio_EmitterExists(e) ? 1 : 0;
    return live;
}

TEST(SequenceInstanceAudio, EachAudioKeyPathGetsOneEmitterFreedWithTheInstance)
{
    std::vector<int32_t> first, second;
    int32_t liveBefore = -1, liveAfter = -1, slotsAfterStop = -1;
    const auto run = lifetest::Run(kAudioGame, 1, {}, [&](int64_t frame) {
        if (frame != 1) return;
        CSequenceInstance* si = g_SequenceManager.GetNewInstance();
        si->m_sequence = 0;
        CSequence* music = g_SequenceManager.GetSequenceFromID(0);
        {
            SeqStackEntry root(music);
            si->SetupAudioEmitters(music->m_firstTrack);
            first = Emitters(si);
            si->SetupAudioEmitters(music->m_firstTrack);
            second = Emitters(si);
        }
        liveBefore = LiveEmitters(first);
        si->StopAllSoundsAndKeepEmitters();
        g_SequenceManager.FreeInstance(si);
        liveAfter = LiveEmitters(first);
        slotsAfterStop = si->m_soundMap.GetCount();
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    // The own key, and the sounding key of "voice" through each of the two
    // keyframes: three paths.
    ASSERT_EQ(first.size(), 3u) << run.log;
    EXPECT_EQ(second, first) << "a second pass makes no emitter";
    EXPECT_EQ(liveBefore, 3);
    EXPECT_EQ(liveAfter, 0);
    EXPECT_EQ(slotsAfterStop, 3) << "freeing keeps the slots; the collector's free empties them";
    for (size_t i = 0; i < first.size(); ++i)
        for (size_t j = i + 1; j < first.size(); ++j) EXPECT_NE(first[i], first[j]);
}

// Bus slots 0..7 as the effects they hold: the index of the effect in
// `effects`, or -1.
std::vector<int32_t> SlotOrder(CSequenceAudioTrack* track, const std::vector<AudioEffectStruct*>& effects)
{
    std::vector<int32_t> out;
    for (int32_t s = 0; s < 8; ++s) {
        AudioEffectStruct* held = track->m_busStruct ? track->m_busStruct->GetEffect(s) : nullptr;
        int32_t index = -1;
        for (size_t i = 0; i < effects.size(); ++i)
            if (effects[i] == held) index = int32_t(i);
        out.push_back(held ? index : -1);
    }
    return out;
}

// The layout a track's effect sub-tracks should get: the n-th sub-track
// with an effect in slot 7 - n, every other slot empty.
std::vector<int32_t> ModelLayout(const std::vector<int32_t>& subTrackEffects)
{
    std::vector<int32_t> slots(8, -1);
    int32_t next = 7;
    for (int32_t e : subTrackEffects)
        if (e != -1 && next >= 0) slots[size_t(next--)] = e;
    return slots;
}

std::string Raised(const std::function<void()>& call)
{
    try {
        call();
    } catch (const QXQBLException& e) {
        return e.Error() ? e.Error()->message : "thrown";
    }
    return "";
}

TEST(SequenceInstanceAudio, EffectSubTracksFillTheBusFromSlotSevenDown)
{
    struct Row {
        const char* what;
        std::vector<int32_t> subTracks;  // effect index per sub-track, -1 none
    };
    const std::vector<Row> rows = {
        {"three", {0, 1, 2}},
        {"the middle one lost its effect", {0, -1, 2}},
        {"none", {}},
        {"eight", {0, 1, 2, 3, 4, 5, 6, 7}},
        {"nine", {0, 1, 2, 3, 4, 5, 6, 7, 8}},
    };
    std::vector<std::vector<int32_t>> laid;
    std::vector<std::string> errors;
    std::vector<int32_t> pushed;
    std::string pushError;
    const auto run = lifetest::Run(kAudioGame, 1, {}, [&](int64_t frame) {
        if (frame != 1) return;
        std::vector<AudioEffectStruct*> effects;
        for (int i = 0; i < 9; ++i) effects.push_back(AudioEffectStructManager::CreateStruct(2, nullptr));
        // One track throughout: a later layout replaces an earlier one.
        auto* track = static_cast<CSequenceAudioTrack*>(SequenceTrack_Create(kSeqTrackAudio));
        for (const Row& row : rows) {
            while (track->m_firstChild) track->m_firstChild = track->m_firstChild->m_next;
            track->m_lastChild = nullptr;
            for (int32_t e : row.subTracks) {
                auto* sub = static_cast<CSequenceAudioEffectTrack*>(SequenceTrack_Create(kSeqTrackAudioEffect));
                sub->m_effectStruct = e == -1 ? nullptr : effects[size_t(e)];
                track->AddTrack(sub, true);
            }
            errors.push_back(Raised([&] { track->UpdateBusLayout(); }));
            laid.push_back(SlotOrder(track, effects));
        }
        auto* pushing = static_cast<CSequenceAudioTrack*>(SequenceTrack_Create(kSeqTrackAudio));
        for (int i = 0; i < 8; ++i) pushing->PushEffectStruct(effects[size_t(i)]);
        pushed = SlotOrder(pushing, effects);
        pushError = Raised([&] { pushing->PushEffectStruct(effects[8]); });
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    ASSERT_EQ(laid.size(), rows.size()) << run.log;
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].what);
        EXPECT_EQ(laid[i], ModelLayout(rows[i].subTracks));
        EXPECT_EQ(errors[i], rows[i].subTracks.size() > 8 ? "Failed to assign effect to bus. Audio tracks cannot hold "
                                                            "more than 8 audio effect tracks\n"
                                                          : "");
    }
    // Pushed effects take the highest free slot: the first in slot 7.
    EXPECT_EQ(pushed, (std::vector<int32_t>{7, 6, 5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(pushError, "Failed to push effect to bus. Audio tracks cannot hold more than 8 audio effect tracks\n");
}

} // namespace
