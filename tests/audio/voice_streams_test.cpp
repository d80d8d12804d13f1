// Streamed voices: a decoding task fills AL buffers that are queued on the
// voice's own library source and mixed, sample for sample as the file
// holds them; damaged sound data ends the playback with the stream's
// message; and 64 streamed voices started, sought, paused and stopped at
// random while the null device mixes on its own thread end in exactly one
// record per playback and leave every queue and AL buffer behind them.
// SOLVANE_VOICE_SOAK_SECONDS sets the random run's length (3 by default).
#include <chrono>
#include <cstdlib>
#include <map>
#include <random>
#include <thread>

#include "AudioStreamFixture.h"
#include "VoiceFixture.h"
#include "audio/voice/StreamQueueLink.h"

using namespace qxal;
using namespace voicetest;
using namespace audiotest;

namespace {

// Tests streamed playback at three levels. The StreamedVoices tests do the mixer's work on the
// test thread, block by block, so output can be compared with the file's samples; the
// StreamedVoiceMixerSide tests use a bare queue pool with no voice or device; the soak test leaves
// mixing to the device's thread and acts as the game. A playback counts as over only when its
// queue is back in the pool as well, because the decoder side may let go later than the voice.
// Allocation counts are kept per thread and switched on just around mixer work.
constexpr double kSpread = 0.70710678118654752;  // 1/sqrt(2) per channel

// Allocations counted on this thread while it does the mixer's work,
// through the sanitizers' allocation hooks (absent from a plain build).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*)) __attribute__((weak));
// The hook sees allocations from the whole process; being per thread, this flag keeps those of the
// decoder threads out of the count.
thread_local bool t_countAllocations = false;
// Adds up until StreamedVoices::TearDown sets it back to 0. The pool test below reads it without
// resetting it, so it relies on finding 0 at its start.
thread_local size_t t_allocations = 0;
// Runs inside the allocator, so it must not allocate anything itself.
void CountAllocation(const volatile void*, size_t)
{
    if (t_countAllocations) ++t_allocations;
}
void IgnoreFree(const volatile void*) {}
bool CountingAllocations()
{
    // The weak symbol's address is null when no sanitizer is linked in, which is tested before the
    // call. The static keeps the hooks to one installation; a second would count each allocation
    // twice.
    static const bool hooked = __sanitizer_install_malloc_and_free_hooks &&
                               __sanitizer_install_malloc_and_free_hooks(CountAllocation, IgnoreFree) != 0;
    return hooked;
}

bool AllQueuesFree()
{
    // Without a pool the answer is false, so a caller waiting on this runs to its deadline instead
    // of taking a missing pool for a finished playback.
    BufferQueuePool* pool = Engine::GetBufferQueuePool();
    return pool && pool->FreeQueueCount() == pool->QueueCount();
}

class StreamedVoices : public VoiceFixture {
protected:
    void SetUp() override
    {
        // The folder is opened after the base fixture and closed after it in TearDown, so the
        // files exist for as long as the library may be streaming from them.
        VoiceFixture::SetUp();
        folder.Open("solvane-voices");
    }
    cAudio_Sound& StreamSound(const std::string& name, bool fileStream, bool compressed, const std::string& path,
                              const std::vector<uint8_t>* bytes = nullptr)
    {
        // Each sound is allocated on its own, so the reference returned stays valid when later
        // sounds are added to the list.
        auto& sound = sounds.emplace_back(std::make_unique<cAudio_Sound>());
        sound->name = name;
        sound->fileStream = fileStream;
        sound->compressed = compressed;
        sound->fileName = path;
        if (bytes) {
            // Only the pointer is kept: the caller's vector must outlive the playback and must not
            // be resized meanwhile.
            sound->data = bytes->data();
            sound->length = static_cast<uint32_t>(bytes->size());
        }
        return *sound;
    }

    // Takes the decoded buffers the source is offered, as the mix does
    // first, until both of the queue's buffers are on the source or the
    // stream has no more: the next block then cannot run dry, however slow
    // the decoder threads are today.
    void WaitForData(int32_t handle)
    {
        // A handle whose voice has already ended has nothing to wait for.
        CNoise* voice = Audio_GetNoiseFromHandle(handle);
        if (!voice) return;
        ALsource* source = context->FindSource(VoiceSourceName(voice->sourceIndex));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            {
                // The lock lives in this inner block so that it is released before the sleep; the
                // source's state and queue are read only while it is held.
                lock_guard guard(context->lock);
                if (source->state == AL_STOPPED || !source->bufferQueue) return;
                source->BufferNewData(context);
                // State and queue are looked at again because taking new data may have changed
                // them. Two queued buffers are all a queue has, and either flag means that no more
                // will come.
                if (source->queuedCount >= 2 || source->state == AL_STOPPED || !source->bufferQueue ||
                    (source->bufferQueue->GetFlags() & (kQueueStreamEnded | kQueueDecodingDone)))
                    return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Mixes blocks and ticks until the voice has ended and its queue is
    // back in the pool.
    std::vector<float> PlayOut(int32_t handle, std::vector<EndRecord>& ends)
    {
        std::vector<float> out;
        // On a timeout the blocks mixed so far are returned without an error; the callers notice
        // through the missing end record or the queue that is still out.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::vector<float> block(2 * 1600);
        bool first = true;
        while (std::chrono::steady_clock::now() < deadline) {
            // Comes before counting is switched on, so allocations made while waiting are not put
            // down to the mix.
            WaitForData(handle);
            // The mix of every block after the first (which sizes the mix
            // buffers) allocates nothing, whatever the source meets.
            t_countAllocations = !first && CountingAllocations();
            qxal::aluMixData(device, block.data(), 1600, true);
            qxal::aluAdvanceSource(device, 1600);
            // Switched off before the insert below, which allocates as the output grows.
            t_countAllocations = first = false;
            out.insert(out.end(), block.begin(), block.end());
            Tick();
            for (const EndRecord& r : PopEnds()) ends.push_back(r);
            // The voice can be gone and its record popped while the decoder side still holds the
            // queue. Blocks mixed in that time are silence at the end of the output.
            if (!Audio_GetNoiseFromHandle(handle) && !ends.empty() && AllQueuesFree()) break;
        }
        return out;
    }

    void TearDown() override
    {
        EXPECT_EQ(t_allocations, 0u) << "allocations in the mixer's work";
        // Reset even after a failure, so one test's allocations are not reported again by the next
        // one on this thread.
        t_allocations = 0;
        VoiceFixture::TearDown();
        folder.Close();
    }

    SoundFolder folder;
};

TEST_F(StreamedVoices, DecodedBuffersAreQueuedOnTheVoicesSourceAndMixed)
{
    AUDIO_REQUIRE_TOOLS();
    // Mono at the device's rate: the mix reads the file's samples one for
    // one. Long enough to pass through many refills of the two buffers.
    folder.MakeSound("tone", "-r 48000 -c 1 -b 16", "1.2 sine 440 sine 700");
    const std::vector<uint8_t> ogg = ReadBytes(folder.Path("tone.ogg"));
    const std::vector<int16_t> wavSamples = Samples16(ReadBytes(folder.Path("tone.wavraw")));
    // Vorbis is lossy, so the Ogg cases need the decoded Ogg as their reference; the WAV's samples
    // would differ by far more than the tolerance.
    const std::vector<int16_t> oggSamples = Samples16(ReadBytes(folder.Path("tone.oggraw")));
    struct Case {
        const char* label;
        cAudio_Sound* sound;
        const std::vector<int16_t>* reference;
    } cases[] = {
        {"wav file", &StreamSound("snd_tone", true, false, folder.Path("tone.wav")), &wavSamples},
        {"ogg file", &StreamSound("snd_tone", true, true, folder.Path("tone.ogg")), &oggSamples},
        {"ogg in memory", &StreamSound("snd_tone", false, true, "", &ogg), &oggSamples},
    };
    for (const Case& c : cases) {
        const int32_t handle = Play(*c.sound, 12);
        ASSERT_NE(handle, -1) << c.label;
        CNoise* voice = Audio_GetNoiseFromHandle(handle);
        ASSERT_NE(voice, nullptr);
        // Makes sure the case goes through a decoding queue; a voice playing straight from memory
        // could pass the sample comparison too.
        EXPECT_TRUE(voice->streamed);
        std::vector<EndRecord> ends;
        const std::vector<float> out = PlayOut(handle, ends);

        // PlayOut waits for data before its first block, so the file's first sample is expected in
        // the very first output frame.
        const size_t start = 0;
        const std::vector<int16_t>& ref = *c.reference;
        // Guards the indexing below. The 1.2 s tone is 57600 frames, or 36 blocks of 1600.
        ASSERT_GE(out.size() / 2, start + ref.size()) << c.label;
        double worst = 0;
        // Leaves out the last sample, which has no following sample to blend with.
        for (size_t i = 0; i + 1 < ref.size(); ++i) {
            // A sample of 16384 becomes 0.5, and 0.35355 is then expected in both the left and the
            // right channel.
            const double expected = ref[i] / 32768.0 * kSpread;
            worst = std::max({worst, std::fabs(out[2 * (start + i)] - expected),
                              std::fabs(out[2 * (start + i) + 1] - expected)});
        }
        EXPECT_LT(worst, 1e-6) << c.label;
        for (size_t i = start + ref.size(); i < out.size() / 2; ++i) ASSERT_EQ(out[2 * i], 0.0f) << c.label << " " << i;
        EXPECT_EQ(ends, (std::vector<EndRecord>{{handle, 12, false}})) << c.label;
        EXPECT_TRUE(AllQueuesFree()) << c.label;
    }
    for (const std::string& line : log.Take()) ADD_FAILURE() << line;
}

TEST_F(StreamedVoices, DamagedSoundDataEndsThePlaybackWithTheStreamsMessage)
{
    std::vector<uint8_t> garbage(4000);
    std::mt19937 random(7);
    // The fixed seed gives the same bytes on every run. The four letters written over the start
    // are Ogg's page marker, so the data looks like an Ogg page up to there.
    for (uint8_t& b : garbage) b = static_cast<uint8_t>(random());
    garbage[0] = 'O', garbage[1] = 'g', garbage[2] = 'g', garbage[3] = 'S';
    WriteBytes(folder.Path("rate.wav"),
               WavBuilder().Chunk("fmt ", WavBuilder::Pcm(1, 8000, 16)).Chunk("data", WavBuilder::Ramp(4000)).Bytes());
    // A data chunk that claims far more than the file holds: the samples
    // there are played, nothing past them is read.
    WriteBytes(folder.Path("short.wav"), WavBuilder()
                                             .Chunk("fmt ", WavBuilder::Pcm(1, 48000, 16))
                                             .LyingChunk("data", 1u << 30, WavBuilder::Ramp(3000))
                                             .Bytes());
    struct Case {
        const char* label;
        cAudio_Sound* sound;
        const char* error;  // the tick's line, or nullptr when the sound plays what it has
    } cases[] = {
        {"not vorbis", &StreamSound("snd_bad", false, true, "", &garbage),
         "2 Error: Bitstream/page/packet is not Vorbis data.\n"},
        {"unsupported rate", &StreamSound("snd_bad", true, false, folder.Path("rate.wav")),
         "2 Error: Invalid 'fmt' subchunk: Sample rate is not supported\n"},
        {"missing file", &StreamSound("snd_bad", true, false, folder.Path("none.wav")),
         "2 Error: Failed to open file stream\n"},
        {"short data", &StreamSound("snd_bad", true, false, folder.Path("short.wav")), nullptr},
    };
    for (const Case& c : cases) {
        const int32_t handle = Play(*c.sound, 5);
        // Even the missing file gets a handle: a bad stream does not make the play call fail, but
        // shows up as an end record and a log line.
        ASSERT_NE(handle, -1) << c.label;
        std::vector<EndRecord> ends;
        PlayOut(handle, ends);
        // Stops here on a wrong count, since the next line reads the first record.
        ASSERT_EQ(ends.size(), 1u) << c.label;
        EXPECT_EQ(ends[0].voice, handle) << c.label;
        EXPECT_EQ(Audio_GetNoiseFromHandle(handle), nullptr) << c.label;
        EXPECT_TRUE(AllQueuesFree()) << c.label;
        std::vector<std::string> expected;
        if (c.error) expected.push_back(c.error);
        // Compares the whole log, so a second message for the same fault fails too, and the short
        // file must leave no message at all.
        EXPECT_EQ(log.Take(), expected) << c.label;
    }
}

TEST(StreamedVoiceMixerSide, BuffersAndQueuesGoBackWithoutAllocating)
{
    // In a plain build the counter would stay at 0 and the test would pass without having checked
    // anything.
    if (!CountingAllocations()) GTEST_SKIP() << "allocations are counted only in a sanitizer build";
    BufferQueuePool pool;
    size_t mixerAllocations = 0;
    // Many rounds of a playback: the decoder fills both buffers, the source
    // takes them, plays them and hands them back, and at the end the
    // queue returns to the pool from the source's side.
    for (int round = 0; round < 300; ++round) {
        BufferQueue* queue = pool.GetQueue();
        StreamQueueLink link(*queue);
        // The second and third fills can only reach two buffers if those of the fill before were
        // handed back properly.
        for (int fill = 0; fill < 3; ++fill) {
            // Ends when the queue has no free buffer left. Each gets 64 bytes of mono 16-bit
            // sound, which is 32 frames.
            while (DecodingBuffer* buffer = queue->GetFreeBuffer()) {
                buffer->SetAttributes(48000, 1, 2);
                buffer->WroteBytes(64);
                queue->ReturnFilledBuffer(buffer);
            }
            // Counting covers just the calls made from the source's side; filling the buffers
            // above is the decoder's work.
            t_countAllocations = true;
            DecodedBlock block;
            uint32_t taken[2];
            size_t count = 0;
            while (count < 2 && link.GetFilledBuffer(block)) taken[count++] = block.bufferId;
            for (size_t i = 0; i < count; ++i) link.ReturnFreeBuffer(taken[i]);
            t_countAllocations = false;
            // Checked with counting off, as the test framework may allocate.
            EXPECT_EQ(count, 2u);
        }
        // The decoder's flag goes first, so that it is the link's flag, set while counting, that
        // completes the pair and sends the queue back to the pool.
        queue->SetFlag(BufferQueue::DecodingDone);
        t_countAllocations = true;
        link.SetFlag(kQueuePlaybackDone);
        t_countAllocations = false;
    }
    mixerAllocations = t_allocations;
    EXPECT_EQ(mixerAllocations, 0u);
    EXPECT_EQ(pool.FreeQueueCount(), pool.QueueCount());
}

TEST(StreamedVoiceMixerSide, BuffersTheStreamCouldNotDescribeAreHandedBackUnplayed)
{
    BufferQueuePool pool;
    BufferQueue* queue = pool.GetQueue();
    StreamQueueLink link(*queue);
    // With 2 bytes to a mono frame, 3 bytes are one and a half frames and are refused, while 64
    // bytes make 32 frames and are played.
    struct Case {
        const char* label;
        int32_t channels;
        int64_t bytes;
        bool played;
    } cases[] = {{"no AL format", 3, 64, false}, {"nothing decoded", 1, 0, false}, {"half a frame", 1, 3, false},
                 {"whole frames", 1, 64, true}};
    for (const Case& c : cases) {
        DecodingBuffer* buffer = queue->GetFreeBuffer();
        // The queue has two buffers, so if a refused one were lost each time, the third case would
        // find none here.
        ASSERT_NE(buffer, nullptr) << c.label;
        buffer->SetAttributes(48000, c.channels, 2);
        buffer->WroteBytes(c.bytes);
        queue->ReturnFilledBuffer(buffer);
        DecodedBlock block{};
        EXPECT_EQ(link.GetFilledBuffer(block), c.played) << c.label;
        if (c.played) {
            EXPECT_EQ(block.bufferId, buffer->GetId());
            EXPECT_EQ(block.usedSize, 64);
            // Handed back twice, as a confused source might: listed once.
            link.ReturnFreeBuffer(block.bufferId);
            link.ReturnFreeBuffer(block.bufferId);
        }
    }
    // Both buffers are taken out to count them: had the double return listed one twice, the two
    // would be the same or a third would come out.
    DecodingBuffer* first = queue->GetFreeBuffer();
    DecodingBuffer* second = queue->GetFreeBuffer();
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(queue->GetFreeBuffer(), nullptr) << "two buffers, each listed once";
    // Both buffers go back before the two flags are set, after which the queue is no longer
    // touched and should be in the pool.
    queue->ReturnFreeBuffer(first);
    queue->ReturnFreeBuffer(second);
    queue->SetFlag(BufferQueue::DecodingDone);
    queue->SetFlag(BufferQueue::PlaybackDone);
    EXPECT_EQ(pool.FreeQueueCount(), pool.QueueCount());
}

// The null device mixes on its own thread, as it does when no output
// opens; the test is the game thread.
class StreamedVoiceSoak : public testing::Test {
protected:
    void SetUp() override
    {
        folder.Open("solvane-soak");
        device = new ALCdevice_null();
        device->initPanning();
        // Set before playback starts, so the device's thread finds the bus mixer in place from its
        // first block.
        SetBusMixer(&mixer);
        context = alcCreateContext(device, nullptr);
        alcMakeContextCurrent(context);
        // Reading the error clears it, so one left by the setup is not taken for one of the
        // library's.
        alGetError();
        device->startPlayback();
        ASSERT_TRUE(VoiceLibrary_Open());
    }
    void TearDown() override
    {
        VoiceLibrary_Close();
        SetTickTime(0);
        // Has to come after the library is closed, which gives its buffers back, and before the
        // context that lists them is destroyed.
        EXPECT_TRUE(context->buffers.empty()) << context->buffers.size() << " AL buffers left";
        alcCloseDevice(device);
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        // The mixer is a member of this fixture, so the pointer to it is withdrawn before the
        // fixture goes.
        SetBusMixer(nullptr);
        folder.Close();
    }

    LibraryLog log;
    SoundFolder folder;
    AudioMixer mixer;
    ALCdevice_null* device = nullptr;
    ALCcontext* context = nullptr;
};

double SoakSeconds()
{
    // An unset variable, text that is not a number, zero and negative values all give 3 seconds;
    // "10" gives 10.
    const char* text = std::getenv("SOLVANE_VOICE_SOAK_SECONDS");
    const double seconds = text ? std::atof(text) : 0.0;
    return seconds > 0 ? seconds : 3.0;
}

TEST_F(StreamedVoiceSoak, SixtyFourStreamsStartedSoughtAndStoppedAtRandom)
{
    AUDIO_REQUIRE_TOOLS();
    folder.MakeSound("music", "-r 44100 -c 2 -b 16", "2 sine 200-900 sine 500");
    folder.MakeSound("blip", "-r 22050 -c 1 -b 16", "0.3 sine 1000");
    const std::vector<uint8_t> ogg = ReadBytes(folder.Path("music.ogg"));
    // Sized once and never grown: voices keep pointers to these sounds, and a sound's number is
    // worked out from its address.
    std::vector<cAudio_Sound> sounds(5);
    const auto stream = [](cAudio_Sound& s, bool file, bool compressed, std::string path, float duration) {
        s.name = "snd_stream";
        s.fileStream = file;
        s.compressed = compressed;
        s.fileName = std::move(path);
        s.duration = duration;
    };
    stream(sounds[0], true, false, folder.Path("music.wav"), 2.0f);
    stream(sounds[1], true, true, folder.Path("music.ogg"), 2.0f);
    stream(sounds[2], false, true, "", 2.0f);
    sounds[2].data = ogg.data();
    sounds[2].length = static_cast<uint32_t>(ogg.size());
    stream(sounds[3], true, false, folder.Path("blip.wav"), 0.3f);
    stream(sounds[4], true, true, folder.Path("blip.ogg"), 0.3f);
    sounds[1].loopStart = 0.5;
    sounds[1].loopEnd = 1.5;

    // The seed repeats the choices, not the run: how many are made and how they meet the other
    // threads depends on the clock.
    std::mt19937 random(20261216);
    std::map<int32_t, int> started;  // handle: records seen
    size_t unknownEnds = 0, plays = 0, seeks = 0, stops = 0;
    const auto takeEnds = [&] {
        EndOfPlaybackData record(0, 0);
        // Pops until no record is left. Ends are counted per handle, so a lost record stays at 0
        // and a doubled one reaches 2; a handle that was never started is counted apart.
        while (VoiceLibrary_PopEndOfPlayback(&record) == 0) {
            auto it = started.find(record.GetVoiceHandle());
            if (it == started.end()) ++unknownEnds;
            else ++it->second;
        }
    };
    const auto randomLive = [&]() -> CNoise* {
        std::vector<CNoise*> live;
        for (CNoise* v : VoiceList())
            if (v->IsLive()) live.push_back(v);
        // Returns null with no live voice, which also avoids a remainder by zero; each caller
        // checks for it.
        return live.empty() ? nullptr : live[random() % live.size()];
    };
    const auto activeCount = [] {
        return std::count_if(VoiceList().begin(), VoiceList().end(), [](CNoise* v) { return v->active != 0; });
    };
    long mostVoices = 0;

    const double seconds = SoakSeconds();
    RecordProperty("soak_seconds", std::to_string(seconds));
    const auto start = std::chrono::steady_clock::now();
    const auto until = start + std::chrono::duration<double>(seconds);
    auto nextTick = start;
    while (std::chrono::steady_clock::now() < until) {
        // Of 16 values, 0 to 4 start a sound, 5 and 6 seek, 7 and 8 stop, 9 pauses or resumes, 10
        // changes the loop, 11 rarely suspends the engine and 12 to 15 do nothing.
        const int action = static_cast<int>(random() % 16);
        // At 64 active voices this condition fails and the values 0 to 4 fall through to the seek
        // branch, so a full run seeks more often.
        if (action < 5 && activeCount() < 64) {
            cAudio_Sound& sound = sounds[random() % sounds.size()];
            AudioPlaybackProperties props(&sound, 20 + static_cast<int32_t>(&sound - sounds.data()), 1.0f,
                                          random() % 3 == 0);
            // Positions inside the sound: a seek past an Ogg stream's end
            // fails that stream.
            props.offset = (random() % 2) ? -1.0f : static_cast<float>(random() % 10) * sound.duration / 10;
            // From 0.5 to 2.25 in steps of 0.25.
            props.pitch = 0.5f + (random() % 8) * 0.25f;
            const int32_t handle = Audio_SoundPlay(props);
            if (handle != -1) {
                // Entered before the next takeEnds on this same thread, so even a playback that
                // ends at once is found there and not counted as unknown.
                started[handle] = 0;
                ++plays;
            }
        } else if (action < 7) {
            if (CNoise* v = randomLive()) {
                Audio_SetNoisePosition(v, static_cast<float>(random() % 10) * v->sound->duration / 10);
                ++seeks;
            }
        } else if (action < 9) {
            if (CNoise* v = randomLive()) {
                Audio_StopSoundNoise(v, random() % 2 == 0);
                ++stops;
            }
        } else if (action == 9) {
            if (CNoise* v = randomLive()) {
                if (Audio_NoiseIsPaused(v)) Audio_ResumeSoundNoise(v);
                else Audio_PauseSoundNoise(v);
            }
        } else if (action == 10) {
            if (CNoise* v = randomLive()) {
                v->SetLoopState(random() % 2 == 0);
                // 0.2 lies inside the 0.3 s sounds as well as the 2 s ones.
                v->SetLoopStart(0.2);
                v->SetLoopEnd(0.0);
            }
        } else if (action == 11 && random() % 200 == 0) {
            Engine::Suspend();
            // Read straight after Suspend with no waiting, so Suspend must not return before all
            // four decoder threads are parked.
            EXPECT_EQ(Engine::GetDecodingThreadPool()->SuspendedCount(), 4u);
            Engine::Unsuspend();
        }
        mostVoices = std::max(mostVoices, static_cast<long>(activeCount()));
        if (std::chrono::steady_clock::now() >= nextTick) {
            VoiceLibrary_Tick();
            takeEnds();
            // Moves on from the planned time, not from now, so a late pass is followed by ticks
            // that catch up.
            nextTick += std::chrono::milliseconds(16);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    for (CNoise* v : VoiceList())
        if (v->active) Audio_StopSoundNoise(v, true);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Waits for the queues as well as the voices, since decoder threads may still hold a queue
    // after its voice has ended.
    while (std::chrono::steady_clock::now() < deadline && (activeCount() > 0 || !AllQueuesFree())) {
        VoiceLibrary_Tick();
        takeEnds();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One more tick and pop, for records that came in after the loop last looked.
    VoiceLibrary_Tick();
    takeEnds();

    EXPECT_EQ(activeCount(), 0);
    EXPECT_TRUE(AllQueuesFree());
    EXPECT_GT(plays, 64u);
    EXPECT_EQ(unknownEnds, 0u);
    size_t wrong = 0;
    // All wrong counts are added up, but only the first ten are printed.
    for (const auto& [handle, count] : started)
        if (count != 1 && ++wrong <= 10) ADD_FAILURE() << "voice " << handle << " ended " << count << " times";
    EXPECT_EQ(wrong, 0u);
    RecordProperty("plays", std::to_string(plays));
    RecordProperty("most_voices", std::to_string(mostVoices));
    // The cap on starting makes 64 the most there can be. Reaching it takes at least 64 passes
    // that each sleep 500 microseconds, so a run set to under about 32 ms fails here.
    EXPECT_EQ(mostVoices, 64) << "the run reaches 64 voices at once";
    RecordProperty("seeks", std::to_string(seeks));
    RecordProperty("stops", std::to_string(stops));
    // A message for a task that has already ended is reported and dropped;
    // anything else in the log is a fault.
    for (const std::string& line : log.Take()) {
        // Searching backwards from position 0 can only match at the start of the line, which makes
        // this a prefix test whatever id follows.
        if (line.rfind("3 Warning: Message for sound with id ", 0) == 0) continue;
        if (line.rfind("2 Error: Could not find decoding task for sound with id ", 0) == 0) continue;
        ADD_FAILURE() << line;
    }
}

}  // namespace
