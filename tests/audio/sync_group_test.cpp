// Sync groups: the tracks of a group start on the same sample, pause,
// resume and stop together, end with one record per track, and stay
// aligned when some of them are streamed from files decoded on the
// decoder threads. Mixed blocks are checked against the tracks' own
// samples offset by one common start frame.
#include <chrono>
#include <cmath>
#include <thread>

#include "AudioStreamFixture.h"
#include "VoiceFixture.h"
#include "audio/voice/SyncGroup.h"

using namespace qxal;
using namespace voicetest;

namespace {

constexpr double kSyncSpread = 0.70710678118654752;  // 1/sqrt(2) per channel
constexpr uint32_t kSyncBlock = 1600;

std::vector<float> SyncSine(size_t frames, double hz, double amplitude)
{
    std::vector<float> s(frames);
    for (size_t i = 0; i < frames; ++i) s[i] = static_cast<float>(amplitude * std::sin(2 * M_PI * hz * i / 48000));
    return s;
}

// A track's sample at a played frame; a sound's last frame has no partner
// to blend with, so a sound that does not loop is heard up to the one
// before it.
double TrackSample(const std::vector<float>& s, size_t played, bool loop)
{
    if (loop) return s[played % s.size()];
    return played + 1 < s.size() ? s[played] : 0.0;
}

// The worst difference between out's frames and the tracks' sum, where
// out frame i is frame playedFrom + i of every track.
double WorstAgainstTracks(const std::vector<float>& out, size_t playedFrom,
                          const std::vector<const std::vector<float>*>& tracks, bool loop)
{
    double worst = 0;
    for (size_t i = 0; i < out.size() / 2; ++i) {
        double sum = 0;
        for (const auto* t : tracks) sum += TrackSample(*t, playedFrom + i, loop);
        const double expected = sum * kSyncSpread;
        worst = std::max({worst, std::fabs(out[2 * i] - expected), std::fabs(out[2 * i + 1] - expected)});
    }
    return worst;
}

bool SyncSilent(const std::vector<float>& out)
{
    return std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; });
}

class SyncGroups : public VoiceFixture {
protected:
    SyncGroup& NewGroup(bool loop)
    {
        const int32_t id = Engine::CreateSyncGroup(loop);
        EXPECT_GE(id, 0);
        return *Engine::GetSyncGroup(id);
    }
    // One block mixed, then the frame's tick.
    std::vector<float> Block()
    {
        std::vector<float> out = Render(kSyncBlock);
        Tick();
        return out;
    }
};

TEST_F(SyncGroups, TracksStartPauseResumeAndEndTogether)
{
    const std::vector<float> a = SyncSine(9000, 300, 0.4);
    const std::vector<float> b = SyncSine(5000, 710, 0.3);
    for (const bool loop : {false, true}) {
        SCOPED_TRACE(loop ? "looping" : "once");
        cAudio_Sound& soundA = MonoSound(a, 48000);
        cAudio_Sound& soundB = MonoSound(b, 48000);
        // Something has been mixed before: the group's start is a frame
        // other than the device's first.
        Render(700);
        SyncGroup& group = NewGroup(loop);
        group.Add(&soundA, 3);
        group.Add(&soundB, 5);
        EXPECT_EQ(group.GetSize(), 2);
        const int32_t first = PeekNextVoiceHandle();
        group.Play();
        ASSERT_EQ(group.GetState(), SyncGroup::Playing);

        std::vector<float> out = Block();
        EXPECT_LT(WorstAgainstTracks(out, 0, {&a, &b}, loop), 1e-6);
        group.Pause();
        EXPECT_EQ(group.GetState(), SyncGroup::Paused);
        EXPECT_NEAR(group.GetPlaybackPosition(), kSyncBlock / 48000.0, 1e-5);
        EXPECT_TRUE(SyncSilent(Block()));
        EXPECT_TRUE(SyncSilent(Block()));
        group.Resume();
        // Past the shorter track's end, and for the looping group past
        // both tracks' ends.
        size_t played = kSyncBlock;
        for (int i = 0; i < 7; ++i, played += kSyncBlock) {
            out = Block();
            ASSERT_LT(WorstAgainstTracks(out, played, {&a, &b}, loop), 1e-6) << "block " << i;
        }
        if (!loop) {
            EXPECT_EQ(group.GetState(), SyncGroup::Stopped) << "the longest track has ended";
            EXPECT_EQ(PopEnds(), (std::vector<EndRecord>{{first + 1, 5, false}, {first, 3, false}}));
        } else {
            EXPECT_EQ(group.GetState(), SyncGroup::Playing);
            group.Stop();
            EXPECT_EQ(group.GetState(), SyncGroup::Stopping) << "the sources fade over a block";
            Block();
            EXPECT_EQ(group.GetState(), SyncGroup::Stopped);
            EXPECT_TRUE(SyncSilent(Block()));
            EXPECT_EQ(PopEnds(), (std::vector<EndRecord>{{first, 3, true}, {first + 1, 5, true}}));
        }
        EXPECT_EQ(group.GetPlaybackPosition(), 0.0f);
        // Played again from the start, then stopped at once.
        group.Play();
        out = Block();
        EXPECT_LT(WorstAgainstTracks(out, 0, {&a, &b}, loop), 1e-6);
        group.ForceStop();
        EXPECT_EQ(group.GetState(), SyncGroup::Stopped);
        EXPECT_TRUE(SyncSilent(Block()));
        EXPECT_EQ(PopEnds(), (std::vector<EndRecord>{{first + 2, 3, true}, {first + 3, 5, true}}));
    }
    for (const std::string& line : log.Take()) ADD_FAILURE() << line;
}

TEST_F(SyncGroups, CallsOutOfTurnAreRefusedWithTheirMessage)
{
    cAudio_Sound& sound = MonoSound(SyncSine(48000, 300, 0.4), 48000);
    SyncGroup& group = NewGroup(true);
    group.Play();
    group.Pause();
    group.Resume();
    group.Stop();
    group.ForceStop();
    group.Add(&sound, 1);
    group.Play();
    group.Play();
    group.Add(&sound, 1);
    group.Resume();
    EXPECT_EQ(group.GetSize(), 1);
    EXPECT_EQ(group.GetState(), SyncGroup::Playing);
    EXPECT_EQ(log.Take(), (std::vector<std::string>{
                              "2 Error: Cannot play a sync group that contains no tracks\n",
                              "2 Error: Cannot pause a sync group that isn't playing\n",
                              "2 Error: Cannot resume a sync group that isn't paused\n",
                              "2 Error: Cannot stop a sync group that isn't playing\n",
                              "2 Error: Cannot force stop a sync group that is already stopped\n",
                              "2 Error: Cannot play a sync group that isn't stopped\n",
                              "2 Error: Cannot add assets to a sync group that isn't stopped\n",
                              "2 Error: Cannot resume a sync group that isn't paused\n",
                          }));
    // A stopping group takes tracks and plays again after a forced stop.
    Block();
    group.Stop();
    ASSERT_EQ(group.GetState(), SyncGroup::Stopping);
    group.Add(&sound, 1);
    group.Play();
    EXPECT_EQ(group.GetState(), SyncGroup::Playing);
    EXPECT_EQ(group.GetSize(), 2);
    for (const std::string& line : log.Take()) ADD_FAILURE() << line;
}

TEST_F(SyncGroups, APlayThatCannotHaveEveryVoiceLeavesNoVoiceTaken)
{
    Engine::SetVoiceCount(1);
    const std::vector<float> tone = SyncSine(48000, 440, 0.5);
    cAudio_Sound& sound = MonoSound(tone, 48000);
    SyncGroup& group = NewGroup(false);
    group.Add(&sound, 1);
    group.Add(&sound, 2);
    group.Play();
    EXPECT_EQ(group.GetState(), SyncGroup::Stopped);
    EXPECT_EQ(log.Take(), (std::vector<std::string>{
                              "2 Error: Failed to play sync group - could not acquire voice for channel\n"}));
    // The one voice plays a sound of its own, heard from its first frame.
    const int32_t handle = Play(sound, 7);
    ASSERT_NE(handle, -1);
    EXPECT_LT(WorstAgainstTracks(Block(), 0, {&tone}, false), 1e-6);
    EXPECT_TRUE(PopEnds().empty()) << "nothing was played for the group";
    for (const std::string& line : log.Take()) ADD_FAILURE() << line;
}

TEST_F(SyncGroups, AVoiceHandedOnAfterItsTrackEndedIsLeftToItsNewPlayback)
{
    const std::vector<float> longTone = SyncSine(48000, 300, 0.4);
    const std::vector<float> shortTone = SyncSine(1000, 900, 0.3);
    const std::vector<float> other = SyncSine(24000, 520, 0.25);
    cAudio_Sound& longSound = MonoSound(longTone, 48000);
    cAudio_Sound& shortSound = MonoSound(shortTone, 48000);
    cAudio_Sound& otherSound = MonoSound(other, 48000);
    SyncGroup& group = NewGroup(false);
    group.Add(&longSound, 1);
    group.Add(&shortSound, 2);
    const int32_t first = PeekNextVoiceHandle();
    group.Play();
    Block();
    EXPECT_EQ(PopEnds(), (std::vector<EndRecord>{{first + 1, 2, false}}));
    // The short track's voice is free again and carries another sound.
    const int32_t handle = Play(otherSound, 9);
    ASSERT_NE(handle, -1);
    group.Pause();
    std::vector<float> out = Block();
    EXPECT_LT(WorstAgainstTracks(out, 0, {&other}, false), 1e-6) << "the other sound is not paused";
    group.Stop();
    Block();
    EXPECT_EQ(group.GetState(), SyncGroup::Stopped);
    out = Block();
    EXPECT_LT(WorstAgainstTracks(out, 2 * kSyncBlock, {&other}, false), 1e-6) << "nor stopped";
    EXPECT_EQ(PopEnds(), (std::vector<EndRecord>{{first, 1, true}}));
    for (int i = 0; i < 14; ++i) Block();
    EXPECT_EQ(PopEnds(), (std::vector<EndRecord>{{handle, 9, false}}));
    for (const std::string& line : log.Take()) ADD_FAILURE() << line;
}

class StreamedSyncGroups : public SyncGroups {
protected:
    void SetUp() override
    {
        SyncGroups::SetUp();
        folder.Open("solvane-syncgroups");
    }
    void TearDown() override
    {
        SyncGroups::TearDown();
        folder.Close();
    }
    cAudio_Sound& Streamed(const std::string& path, bool compressed, const std::vector<uint8_t>* bytes)
    {
        auto& sound = sounds.emplace_back(std::make_unique<cAudio_Sound>());
        sound->name = "snd_stem";
        sound->fileStream = bytes == nullptr;
        sound->compressed = compressed;
        sound->fileName = path;
        if (bytes) {
            sound->data = bytes->data();
            sound->length = static_cast<uint32_t>(bytes->size());
        }
        return *sound;
    }
    // Takes what the decoders have made for the group's sources, as the
    // mix does first, until each has both of its buffers or its stream has
    // no more: the next block cannot run dry, however slow the decoder
    // threads are today.
    void WaitForGroupData(int32_t firstHandle, int count)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (int k = 0; k < count; ++k) {
            CNoise* voice = Audio_GetNoiseFromHandle(firstHandle + k);
            if (!voice) continue;
            ALsource* source = context->FindSource(VoiceSourceName(voice->sourceIndex));
            while (std::chrono::steady_clock::now() < deadline) {
                {
                    lock_guard guard(context->lock);
                    if (source->state == AL_STOPPED || !source->bufferQueue) break;
                    source->BufferNewData(context);
                    if (source->queuedCount >= 2 || !source->bufferQueue ||
                        (source->bufferQueue->GetFlags() & (kQueueStreamEnded | kQueueDecodingDone)))
                        break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }
    audiotest::SoundFolder folder;
};

TEST_F(StreamedSyncGroups, StreamedAndInMemoryTracksStayOnTheSameSample)
{
    AUDIO_REQUIRE_TOOLS();
    folder.MakeSound("stem1", "-r 48000 -c 1 -b 16", "1.0 sine 440");
    folder.MakeSound("stem2", "-r 48000 -c 1 -b 16", "0.7 sine 650 sine 230");
    const std::vector<uint8_t> ogg = audiotest::ReadBytes(folder.Path("stem2.ogg"));
    auto asFloats = [](const std::vector<int16_t>& s) {
        std::vector<float> f(s.size());
        for (size_t i = 0; i < s.size(); ++i) f[i] = static_cast<float>(s[i] / 32768.0);
        return f;
    };
    const std::vector<float> wavRef = asFloats(audiotest::Samples16(audiotest::ReadBytes(folder.Path("stem1.wavraw"))));
    const std::vector<float> oggRef = asFloats(audiotest::Samples16(audiotest::ReadBytes(folder.Path("stem2.oggraw"))));
    const std::vector<float> tone = SyncSine(20000, 170, 0.2);
    cAudio_Sound& inMemory = MonoSound(tone, 48000);

    SyncGroup& group = NewGroup(false);
    group.Add(&Streamed(folder.Path("stem1.wav"), false, nullptr), 1);
    group.Add(&inMemory, 2);
    group.Add(&Streamed("", true, &ogg), 3);
    const int32_t first = PeekNextVoiceHandle();
    group.Play();
    ASSERT_EQ(group.GetState(), SyncGroup::Playing);

    std::vector<float> out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The first block is mixed before the decoders have been waited for:
    // the in-memory track waits with the streams until all have data.
    for (bool waited = false; group.GetState() != SyncGroup::Stopped && std::chrono::steady_clock::now() < deadline;
         waited = true) {
        if (waited) WaitForGroupData(first, 3);
        const std::vector<float> block = Block();
        out.insert(out.end(), block.begin(), block.end());
    }
    ASSERT_EQ(group.GetState(), SyncGroup::Stopped);
    // The decoders' output is the files' samples: the references are what
    // sox wrote and what oggdec decodes.
    // One start frame for all: the block where the first sample is heard.
    const size_t heard = static_cast<size_t>(
        std::find_if(out.begin(), out.end(), [](float v) { return v != 0.0f; }) - out.begin()) / 2;
    const size_t start = heard / kSyncBlock * kSyncBlock;
    ASSERT_GE(out.size() / 2, start + wavRef.size());
    EXPECT_LT(WorstAgainstTracks(std::vector<float>(out.begin() + 2 * start, out.end()), 0, {&wavRef, &tone, &oggRef},
                                 false),
              1e-5);
    EXPECT_EQ(PopEnds(), (std::vector<EndRecord>{{first + 1, 2, false}, {first + 2, 3, false}, {first, 1, false}}));
    for (const std::string& line : log.Take()) ADD_FAILURE() << line;
}

}  // namespace
