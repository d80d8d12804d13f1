// Sync groups, streams and audio groups through the library interface:
// each entry point's answers and refusals by id, a sync group heard as the
// sum of its tracks, streams opened with their file's metadata, and groups
// loaded and unloaded through their queues.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "AudioStreamFixture.h"
#include "QxalApiFixture.h"
#include "audio/qxal/AudioBuffers.h"
#include "audio/qxal/AudioGroupApi.h"
#include "audio/qxal/AudioSounds.h"
#include "audio/qxal/AudioStreams.h"
#include "audio/qxal/SyncGroupApi.h"

using namespace qxal;

namespace {

constexpr double kApiSpread = 0.70710678118654752;

class InterfaceIds : public qxaltest::QxalApiFixture {
protected:
    // A buffer sound of 16-bit mono samples that are all value.
    int32_t Constant(int16_t value, size_t frames)
    {
        // The samples are stored in the fixture, so the pointer handed over stays good for the
        // whole test. Adding more sounds may move the inner vectors, but a moved vector keeps its
        // heap block.
        auto& samples = m_samples.emplace_back(frames, value);
        int32_t id = -1;
        // The length goes over in bytes, two for each frame. A failure is recorded without ending
        // the test, and the caller then gets -1.
        EXPECT_EQ(QXAL_BufferSoundCreate(samples.data(), 0, 2, 48000, 0, static_cast<int32_t>(frames * 2), 0, &id), 0);
        return id;
    }

private:
    std::vector<std::vector<int16_t>> m_samples;
};

// Takes one group through refusals, adding tracks, playing, pausing, resuming, stopping and
// freeing. The steps build on each other: the track indices and the rendered level need exactly
// the two tracks added here.
TEST_F(InterfaceIds, SyncGroupsByIdWithTheirRefusals)
{
    const int32_t a = Constant(8192, 48000);  // 0.25
    const int32_t b = Constant(4096, 48000);  // 0.125
    int32_t group = -1, track = -1;
    ASSERT_EQ(QXAL_SyncGroupCreate(true, &group), 0);
    ASSERT_GE(group, 0);
    float position = -1;
    uint8_t flag = 9;
    const char* kNoGroup = "Index did not map to an existing audio sync group\n";
    // Moving the sound to a group that is not loaded lets it pass the check for an existing asset
    // and fail on its group, which answers 4 and not 5. It is put back below before the sound is
    // really added.
    Audio_GetSound(b)->groupId = 3;
    // The numbers are the results expected: 3 for a null parameter, 4 for a group that is not
    // loaded, 5 for an id that maps to nothing. The id after the only group stands for an unknown
    // one.
    ExpectRefusals({
        {"create null", [] { return QXAL_SyncGroupCreate(false, nullptr); }, 3, "A given parameter was nullptr\n"},
        {"add unknown asset", [&] { return QXAL_SyncGroupAddSound(group, 123, &track); }, 5,
         "Index did not map to an existing audio asset\n"},
        {"add from an unloaded group", [&] { return QXAL_SyncGroupAddSound(group, b, &track); }, 4,
         "Audio group for asset has not been loaded\n"},
        {"add to unknown group", [&] { return QXAL_SyncGroupAddSound(group + 1, a, &track); }, 5, kNoGroup},
        {"add null out", [&] { return QXAL_SyncGroupAddSound(group, a, nullptr); }, 3, "A given parameter was nullptr\n"},
        {"play unknown", [&] { return QXAL_SyncGroupPlay(-1); }, 5, kNoGroup},
        {"stop unknown", [&] { return QXAL_SyncGroupStop(group + 1); }, 5, kNoGroup},
        {"pause unknown", [&] { return QXAL_SyncGroupPause(group + 1); }, 5, kNoGroup},
        {"resume unknown", [&] { return QXAL_SyncGroupResume(group + 1); }, 5, kNoGroup},
        {"free unknown", [&] { return QXAL_SyncGroupFree(group + 1); }, 5, kNoGroup},
        {"position unknown", [&] { return QXAL_SyncGroupGetPlaybackPosition(group + 1, &position); }, 5, kNoGroup},
        {"playing null", [&] { return QXAL_SyncGroupIsPlaying(group, nullptr); }, 3, "A given parameter was nullptr\n"},
        {"paused unknown", [&] { return QXAL_SyncGroupIsPaused(group + 1, &flag); }, 5, kNoGroup},
    });
    // None of the refused calls may touch the caller's output.
    EXPECT_EQ(track, -1);
    Audio_GetSound(b)->groupId = 0;
    ASSERT_EQ(QXAL_SyncGroupAddSound(group, a, &track), 0);
    EXPECT_EQ(track, 0);
    ASSERT_EQ(QXAL_SyncGroupAddSound(group, b, &track), 0);
    EXPECT_EQ(track, 1);

    // Both flags start at 9, so an answer that was never written cannot pass for 0 or 1. The pair
    // holds playing first, then paused.
    auto state = [&] {
        uint8_t playing = 9, paused = 9;
        EXPECT_EQ(QXAL_SyncGroupIsPlaying(group, &playing), 0);
        EXPECT_EQ(QXAL_SyncGroupIsPaused(group, &paused), 0);
        return std::pair<int, int>(playing, paused);
    };
    EXPECT_EQ(state(), std::pair(0, 0));
    ASSERT_EQ(QXAL_SyncGroupPlay(group), 0);
    qxal::SetTickTime(0);
    // The output is interleaved stereo, so index 2 * 1000 is the left sample of frame 1000. The
    // expected level is 0.375 * 0.7071, about 0.265; one track alone would give about 0.177 or
    // 0.088.
    EXPECT_NEAR(Render(1600)[2 * 1000], (0.25 + 0.125) * kApiSpread, 1e-6) << "the tracks sum";
    EXPECT_EQ(state(), std::pair(1, 0));
    EXPECT_EQ(QXAL_SyncGroupGetPlaybackPosition(group, &position), 0);
    // 1600 frames at 48 kHz are about 0.0333 seconds.
    EXPECT_NEAR(position, 1600 / 48000.0, 1e-4);

    ASSERT_EQ(QXAL_SyncGroupPause(group), 0);
    EXPECT_EQ(state(), std::pair(1, 1)) << "a paused group counts as playing too";
    // Paused output has to be exact silence, so no tolerance is given.
    for (float v : Render(1600)) ASSERT_EQ(v, 0.0f);
    // Earlier lines are dropped here, so that the next take holds just the message of the refused
    // add.
    log.Take();
    // Unlike the refusals above, adding to a group that is not stopped returns 0 and tells of the
    // failure in the log alone.
    EXPECT_EQ(QXAL_SyncGroupAddSound(group, a, &track), 0);
    EXPECT_EQ(track, 1) << "the last track's index, though nothing was added";
    EXPECT_EQ(log.Take(), std::vector<std::string>{"2 Error: Cannot add assets to a sync group that isn't stopped\n"});

    ASSERT_EQ(QXAL_SyncGroupResume(group), 0);
    EXPECT_EQ(state(), std::pair(1, 0));
    ASSERT_EQ(QXAL_SyncGroupStop(group), 0);
    // A stop takes effect over time, so audio is rendered and ticks are run until the group
    // reports that it has stopped. Four rounds, about 133 ms of audio, are the limit; the check
    // after the loop fails if that was not enough.
    for (int i = 0; i < 4 && state().first; ++i) {
        Render(1600);
        Tick();
    }
    EXPECT_EQ(state(), std::pair(0, 0)) << "stopped once the fade has ended";
    ASSERT_EQ(QXAL_SyncGroupFree(group), 0);
    // A freed id must be refused like one that never existed.
    EXPECT_EQ(QXAL_SyncGroupIsPlaying(group, &flag), 5);
}

TEST_F(InterfaceIds, StreamsOpenWithTheirFilesMetadata)
{
    audiotest::SoundFolder folder;
    folder.Open("qxal-streams");
    const std::string tone = folder.Path("tone.wav");
    // 24,000 mono frames at 48 kHz give the duration of 0.5 seconds expected below.
    audiotest::WriteBytes(tone, audiotest::WavBuilder()
                                            .Chunk("fmt ", audiotest::WavBuilder::Pcm(1, 48000, 16))
                                            .Chunk("data", audiotest::WavBuilder::Ramp(24000))
                                            .Bytes());
    int32_t id = -1;
    ASSERT_EQ(QXAL_StreamCreate(tone.c_str(), false, &id), 0);
    EXPECT_EQ(id, QXAL_STREAM_BASE);
    const cAudio_Sound* stream = Audio_GetSound(id);
    ASSERT_NE(stream, nullptr);
    EXPECT_DOUBLE_EQ(stream->duration, 0.5);
    EXPECT_EQ(stream->sampleRate, 48000);
    EXPECT_EQ(stream->channels, 1);
    EXPECT_TRUE(stream->fileStream);
    EXPECT_FALSE(stream->compressed);
    EXPECT_EQ(stream->name, tone);
    EXPECT_EQ(stream->fileName, tone);

    // A file that is not there still makes a stream, of unknown length.
    int32_t missing = -1;
    ASSERT_EQ(QXAL_StreamCreate(folder.Path("none.ogg").c_str(), true, &missing), 0);
    EXPECT_EQ(missing, QXAL_STREAM_BASE + 1);
    // A negative duration marks the length as unknown. With no header to read, the stream still
    // reports one channel.
    EXPECT_LT(Audio_GetSound(missing)->duration, 0);
    EXPECT_EQ(Audio_GetSound(missing)->channels, 1);
    EXPECT_TRUE(Audio_GetSound(missing)->compressed);

    // Freed while it plays, its voice stops at once.
    const int32_t voice = PlayId(id);
    ASSERT_GT(voice, 0);
    // These run before the free because they need both streams in place. Id 0 lies below the
    // stream range, and the id after the missing file's stream is one slot past the last. The
    // refused null path must leave the id alone, as it is the one freed next.
    ExpectRefusals({
        {"create null path", [&] { return QXAL_StreamCreate(nullptr, false, &id); }, 3,
         "A given parameter was nullptr\n"},
        {"create null out", [&] { return QXAL_StreamCreate(tone.c_str(), false, nullptr); }, 3,
         "A given parameter was nullptr\n"},
        {"free a sound id", [] { return QXAL_StreamFree(0); }, 5, "Index did not map to an existing audio stream\n"},
        {"free past the table", [&] { return QXAL_StreamFree(missing + 1); }, 5,
         "Index did not map to an existing audio stream\n"},
    });
    ASSERT_EQ(QXAL_StreamFree(id), 0);
    Tick();
    // Only a tick lies between the free and this check, with nothing rendered, so the end cannot
    // have waited for a fade. The last field is true for a voice that was stopped.
    EXPECT_EQ(PopEnds(), (std::vector<voicetest::EndRecord>{{voice, id, true}}));
    EXPECT_EQ(QXAL_StreamFree(id), 5);
    int32_t reused = -1;
    // The second stream still holds the next slot, so getting the first id back shows that the
    // hole is filled before the table grows.
    ASSERT_EQ(QXAL_StreamCreate(tone.c_str(), false, &reused), 0);
    EXPECT_EQ(reused, id) << "the freed slot is taken again";
    folder.Close();
}

TEST_F(InterfaceIds, AudioGroupsLoadAndUnloadThroughTheirQueues)
{
    // Two sounds of group 1 made before the group, one of group 2.
    auto sound = [](const char* name, int32_t group) {
        // The record carries no audio data, just a group number, which may name a group that does
        // not exist yet.
        QXAL_Asset record{name, nullptr, QXAL_ASSET_WAV, 1.0f, group, 0, 1.0f};
        int32_t id = -1;
        EXPECT_EQ(QXAL_AudioCreate(&record, &id), 0);
        return id;
    };
    sound("snd_zero", 0);
    const int32_t m1 = sound("snd_music_a", 1);
    sound("snd_voice", 2);
    const int32_t m2 = sound("snd_music_b", 1);
    int32_t g0 = -1, g1 = -1;
    // Groups get their ids in the order they are made. The sounds above already refer to 0 and 1,
    // so swapping these two calls would break the match.
    ASSERT_EQ(QXAL_GroupCreate("audiogroup_default", "", &g0), 0);
    ASSERT_EQ(QXAL_GroupCreate("music", "audiogroup1.dat", &g1), 0);
    EXPECT_EQ(g0, 0);
    EXPECT_EQ(g1, 1);

    int32_t count = -1, state = -1;
    double progress = -1;
    const char* text = nullptr;
    void* data = nullptr;
    EXPECT_EQ(QXAL_GroupGetCount(&count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(QXAL_GroupGetName(g1, &text), 0);
    EXPECT_STREQ(text, "music");
    EXPECT_EQ(QXAL_GroupGetPath(g1, &text), 0);
    EXPECT_STREQ(text, "audiogroup1.dat");
    // Asking the name of an unknown group succeeds and gives a placeholder text, while most other
    // queries with that id answer 5.
    EXPECT_EQ(QXAL_GroupGetName(7, &text), 0);
    EXPECT_STREQ(text, "<undefined>");
    EXPECT_EQ(QXAL_GroupGetNumAssets(g1, &count), 0);
    ASSERT_EQ(count, 2);
    // One slot more than the group has sounds: the last must still be -1 afterwards, which shows
    // that nothing was written past the two ids.
    int32_t ids[3] = {-1, -1, -1};
    EXPECT_EQ(QXAL_GroupGetAssetIds(g1, ids), 0);
    EXPECT_EQ(std::vector<int32_t>(ids, ids + 3), (std::vector<int32_t>{m1, m2, -1}));
    // Sounds of group 2, which was never made: nothing to size a list by,
    // nothing written.
    EXPECT_EQ(QXAL_GroupGetAssetIds(2, ids), 0);
    EXPECT_EQ(ids[0], m1);

    const char* kNoGroup = "Index did not map to an existing audio group\n";
    float gain = -1;
    // The group has not been loaded at this point, which is what makes its unload fail. Group 0
    // refuses to unload as well. Both must come before the load below.
    ExpectRefusals({
        {"create null out", [] { return QXAL_GroupCreate("x", "", nullptr); }, 3, "A given parameter was nullptr\n"},
        {"state unknown", [&] { return QXAL_GroupGetLoadState(7, &state); }, 5, kNoGroup},
        {"assets unknown", [&] { return QXAL_GroupGetNumAssets(2, &count); }, 5, kNoGroup},
        {"gain unknown", [&] { return QXAL_GroupGetGain(7, &gain); }, 5, kNoGroup},
        {"set gain unknown", [] { return QXAL_GroupSetGain(7, 1.0f, 0); }, 5, kNoGroup},
        {"load unknown", [] { return QXAL_GroupLoad(7, nullptr); }, 4, "Failed to load audio group\n"},
        {"unload not loaded", [&] { return QXAL_GroupUnload(g1); }, 4, "Failed to unload audio group\n"},
        {"unload group 0", [] { return QXAL_GroupUnload(0); }, 4, "Failed to unload audio group\n"},
        {"state null", [&] { return QXAL_GroupGetLoadState(g1, nullptr); }, 3, "A given parameter was nullptr\n"},
        {"pop null", [] { return QXAL_GroupPopUnloadQueue(nullptr); }, 3, "A given parameter was nullptr\n"},
    });
    int32_t popped = -1;
    // Entries left by earlier steps are drained first, so that the one popped after the load can
    // only be this group. The result 8 means an empty queue.
    while (QXAL_GroupPopLoadQueue(&popped) == 0) {
    }
    EXPECT_EQ(QXAL_GroupPopLoadQueue(&popped), 8) << "nothing finished loading";
    EXPECT_EQ(QXAL_GroupPopUnloadQueue(&data), 8);

    // Loaded on the loader thread, finished by a tick.
    int image = 0;
    ASSERT_EQ(QXAL_GroupLoad(g1, &image), 0);
    EXPECT_EQ(QXAL_GroupLoad(g1, &image), 4) << "a loading group takes no second load";
    // The comma expression refreshes the state before comparing it. The tick belongs inside the
    // loop, since the loader thread alone does not finish the load. After 2000 tries the loop
    // gives up and the check below fails, so a stuck load cannot hang the test.
    for (int i = 0; i < 2000 && (QXAL_GroupGetLoadState(g1, &state), state) != QXAL_AGRP_LOADED; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Tick();
    }
    EXPECT_EQ(state, QXAL_AGRP_LOADED);
    EXPECT_EQ(QXAL_GroupGetLoadProgress(g1, &progress), 0);
    EXPECT_EQ(progress, 100.0);
    EXPECT_EQ(QXAL_GroupPopLoadQueue(&popped), 0);
    EXPECT_EQ(popped, g1);
    EXPECT_EQ(QXAL_GroupPopLoadQueue(&popped), 8);

    // Gains by id: set at once, ramped, and below zero or not a number silent.
    EXPECT_EQ(QXAL_GroupSetGain(g1, 0.5f, 0), 0);
    EXPECT_EQ(QXAL_GroupGetGain(g1, &gain), 0);
    EXPECT_EQ(gain, 0.5f);
    // The gain was 0.5 just before, so reading 0 shows that the value was replaced by silence and
    // not merely ignored.
    EXPECT_EQ(QXAL_GroupSetGain(g1, std::numeric_limits<float>::quiet_NaN(), 0), 0);
    EXPECT_EQ(QXAL_GroupGetGain(g1, &gain), 0);
    EXPECT_EQ(gain, 0.0f);

    // Unloaded by the next tick, its data handed back.
    ASSERT_EQ(QXAL_GroupUnload(g1), 0);
    EXPECT_EQ(QXAL_GroupGetLoadState(g1, &state), 0);
    // Unloading only marks the group; the state changes to unloaded, and the data is queued, in
    // the tick that follows.
    EXPECT_EQ(state, QXAL_AGRP_UNLOADING);
    Tick();
    EXPECT_EQ(QXAL_GroupGetLoadState(g1, &state), 0);
    EXPECT_EQ(state, QXAL_AGRP_UNLOADED);
    EXPECT_EQ(QXAL_GroupPopUnloadQueue(&data), 0);
    EXPECT_EQ(data, &image);
    EXPECT_EQ(QXAL_GroupPopUnloadQueue(&data), 8);

    // Stopping a group's voices fades them: group 0 holds the buffer sounds.
    const int32_t id = Constant(8192, 48000);
    // The voice loops, so it cannot end by itself and its end record can come only from the stop.
    const int32_t voice = PlayId(id, true);
    Render(1600);
    EXPECT_EQ(QXAL_GroupStopAll(0), 0);
    // Three rounds give the fade 4,800 frames, or 100 ms, to end and ticks to report it.
    for (int i = 0; i < 3; ++i) {
        Render(1600);
        Tick();
    }
    EXPECT_EQ(PopEnds(), (std::vector<voicetest::EndRecord>{{voice, id, true}}));
}

}  // namespace
