// The library's hooks, ring buffer, ramps and the checks of its buffer and
// source calls.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "MixFixture.h"
#include "audio/lib/DeviceListener.h"
#include "audio/lib/FileManager.h"
#include "audio/lib/Hooks.h"
#include "audio/lib/RampedParams.h"
#include "audio/lib/RingBuffer.h"

using namespace qxal;

namespace {

// Points into the live LogCapture and owns nothing. While it is null, RecordLog drops its text.
std::vector<std::string>* g_logged = nullptr;
int RecordLog(int level, const char* text)
{
    // Level and text are joined, so level 4 with "abc" is stored as "4:abc". The tests compare
    // that whole form.
    if (g_logged) g_logged->push_back(std::to_string(level) + ":" + text);
    return 0;
}

// Collects the library's log lines while it lives.
struct LogCapture {
    std::vector<std::string> lines;
    LogCapture()
    {
        static const LogFns kFns = {RecordLog};
        // The target is set before the hook goes in, and the destructor takes the hook out before
        // clearing it. Captures must not nest, since the inner one's end would also silence the
        // outer.
        g_logged = &lines;
        QXAL_SetLogFunctions(&kFns);
    }
    ~LogCapture()
    {
        QXAL_SetLogFunctions(nullptr);
        g_logged = nullptr;
    }
};

int g_locks = 0;
void* CountingCreate() { return new int(0); }
void CountingDestroy(void* h) { delete static_cast<int*>(h); }
// Counts calls but excludes nobody, so while this table is installed the mutexes only suit
// single-threaded use.
void CountingLock(void*) { ++g_locks; }
void CountingUnlock(void*) {}
void CountingWait(void*, int64_t) {}
void CountingWake(void*) {}

TEST(AudioLibraryHooks, IncompleteTableIsRefusedAndKeepsThePrevious)
{
    MutexFns counting = {CountingCreate, CountingDestroy, CountingLock, CountingUnlock, CountingWait, CountingWake};
    ASSERT_EQ(QXAL_SetMutexFunctions(&counting), 0);
    // The waits are required as much as the locks they give up.
    for (auto gap : {+[](MutexFns& t) { t.unlock = nullptr; }, +[](MutexFns& t) { t.wait = nullptr; },
                     +[](MutexFns& t) { t.wake = nullptr; }}) {
        MutexFns partial = counting;
        gap(partial);
        SetLastErrorMessage("");
        EXPECT_EQ(QXAL_SetMutexFunctions(&partial), 3);
        EXPECT_STREQ(LastErrorMessage(), "Required mutex function was not supplied\n");
    }
    g_locks = 0;
    {
        // The inner scope ends the mutex before the table is swapped below, so the functions that
        // made its handle also free it. The count would stay 0 if a refusal had fallen back to the
        // default functions.
        mutex m;
        m.lock();
        m.unlock();
    }
    EXPECT_EQ(g_locks, 1) << "the complete table stays installed";
    EXPECT_EQ(QXAL_SetMutexFunctions(nullptr), 0);

    ThreadFns noSleep = ThreadHooks();
    noSleep.sleep = nullptr;
    EXPECT_EQ(QXAL_SetThreadFunctions(&noSleep), 3);
    EXPECT_STREQ(LastErrorMessage(), "Required thread function was not supplied\n");
}

TEST(AudioLibraryHooks, LogCutsLongTextAndThreadJoinIsIdempotent)
{
    {
        LogCapture log;
        std::string longText(2000, 'x');
        log::_prelog(4, "%s", longText.c_str());
        ASSERT_EQ(log.lines.size(), 1u);
        // Of 2000 characters, 1023 get through. The "4:" prefix is added by RecordLog and is not
        // part of that limit.
        EXPECT_EQ(log.lines[0], "4:" + std::string(1023, 'x'));
    }
    thread empty;
    EXPECT_EQ(empty.join(), 0);
    std::atomic<int> ran{0};
    thread worker([](void* arg) { static_cast<std::atomic<int>*>(arg)->store(1); }, &ran);
    EXPECT_EQ(worker.join(), 0);
    EXPECT_EQ(worker.join(), 0);
    EXPECT_EQ(ran.load(), 1);
}

TEST(AudioLibraryHooks, FopenWithoutEngineReportsAnErrorAtOnce)
{
    struct Outcome {
        int loads = 0, errors = 0;
    } outcome;
    // The counters are read right after the call, so the error callback has to run before fopen
    // returns. This needs no file manager to be set, which is why the test clears its own at the
    // end.
    qxal::fopen(
        "/nonexistent", &outcome, [](File*, void* c) { ++static_cast<Outcome*>(c)->loads; },
        [](void* c) { ++static_cast<Outcome*>(c)->errors; });
    EXPECT_EQ(outcome.loads, 0);
    EXPECT_EQ(outcome.errors, 1);

    // Through a file manager the default hooks open real files.
    FileManager files;
    SetEngineFileManager(&files);
    File* opened = nullptr;
    qxal::fopen(
        SOLVANE_SOURCE_DIR "/CMakeLists.txt", &opened, [](File* f, void* c) { *static_cast<File**>(c) = f; },
        [](void*) {});
    ASSERT_NE(opened, nullptr);
    char head[5] = {};
    EXPECT_EQ(qxal::fread(head, 1, 4, opened), 4u);
    EXPECT_EQ(qxal::ftell(opened), 4);
    EXPECT_EQ(qxal::fclose(opened), 0);
    // The manager is a local, so it is unset before it goes out of scope.
    SetEngineFileManager(nullptr);
}

TEST(AudioRingBuffer, HoldsOneByteLessThanItsSizeAndWraps)
{
    QXRingBuffer ring(32000);
    std::vector<uint8_t> data(40000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    // A write that does not fit is cut short, not refused. The one byte kept free lets a full ring
    // be told from an empty one.
    EXPECT_EQ(ring.Write(data.data(), 40000), 31999u);
    std::vector<uint8_t> out(40000);
    EXPECT_EQ(ring.Read(out.data(), 31990), 31990u);
    // Across the end of the storage.
    EXPECT_EQ(ring.Write(data.data(), 100), 100u);
    EXPECT_EQ(ring.LengthUsed(), 109u);
    EXPECT_EQ(ring.Read(out.data(), 200), 109u);
    // The first 9 bytes out are the rest of the earlier write, so the comparison starts at offset
    // 9.
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 9, out.begin() + 109), std::vector<uint8_t>(data.begin(), data.begin() + 100));
    EXPECT_EQ(ring.LengthUsed(), 0u);
}

TEST(AudioRingBuffer, OneWriterAndOneReaderLoseNothing)
{
    QXRingBuffer ring(1000);
    constexpr int kBytes = 200000;
    std::thread writer([&] {
        uint8_t next = 0;
        for (int sent = 0; sent < kBytes;) {
            uint8_t chunk[97];
            int n = std::min(97, kBytes - sent);
            for (int i = 0; i < n; ++i) chunk[i] = static_cast<uint8_t>(next + i);
            uint32_t written = ring.Write(chunk, n);
            // Only accepted bytes advance the sequence. If 40 of 97 fit, the next chunk begins
            // with the 41st value again; a write of 0 simply retries.
            next = static_cast<uint8_t>(next + written);
            sent += static_cast<int>(written);
        }
    });
    uint8_t expected = 0;
    bool inOrder = true;
    for (int got = 0; got < kBytes;) {
        uint8_t chunk[61];
        uint32_t n = ring.Read(chunk, sizeof chunk);
        // The result goes into a flag because an early return would destroy a joinable
        // std::thread, which terminates the program. The uint8_t counter wraps at 256 just as the
        // writer's does.
        for (uint32_t i = 0; i < n; ++i) inOrder = inOrder && chunk[i] == expected++;
        got += static_cast<int>(n);
    }
    writer.join();
    EXPECT_TRUE(inOrder);
}

TEST(AudioRamps, TimeRampRunsOnceAndEndsOnTarget)
{
    TimeRampedParamLinear ramp(1.0f);
    // The count is shared by all ramps, so the checks are relative to it. Setting the same ramp
    // twice must add one entry, not two.
    int before = TimeRampedParamLinear::RunningCount();
    ramp.Set(0.0f, 40);
    ramp.Set(0.0f, 40);
    EXPECT_EQ(TimeRampedParamLinear::RunningCount(), before + 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    TimeRampedParamLinear::TickAll();
    EXPECT_GT(ramp.Get(), 0.0f);
    EXPECT_LT(ramp.Get(), 1.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // At least 50 ms have now passed for a 40 ms ramp, so this tick lands exactly on the target
    // and takes the ramp off the running list.
    TimeRampedParamLinear::TickAll();
    EXPECT_EQ(ramp.Get(), 0.0f);
    EXPECT_EQ(TimeRampedParamLinear::RunningCount(), before);
    // A length of 0 applies the value at once, with no tick and no entry in the running list.
    ramp.Set(0.5f, 0);
    EXPECT_EQ(ramp.Get(), 0.5f);
    EXPECT_EQ(TimeRampedParamLinear::RunningCount(), before);
}

TEST(AudioRamps, FrameRampSnapsOnTheStepAfterItsLength)
{
    FrameRampedParam p(0.0f);
    p.Set(1.0f);
    for (int i = 1; i <= 720; ++i) {
        p.Step();
        ASSERT_NEAR(p.current, i / 720.0, 1e-4) << i;
    }
    // Step 360 is near 0.5 and step 720 near 1, both with rounding error. Step 721 assigns the
    // target itself, so the comparison can be exact.
    p.Step();
    EXPECT_EQ(p.current, 1.0f);
    OnePoleParam held(0.3);
    for (int i = 0; i < 1000; ++i) held.Step();
    EXPECT_NEAR(held.current, 0.3, 1e-12);
}

using AudioCalls = MixFixture;

TEST_F(AudioCalls, BufferAndSourceChecks)
{
    uint32_t buffer;
    alGenBuffers(1, &buffer);
    std::vector<uint8_t> bytes(192000);
    // A 16-bit stereo frame takes 4 bytes, and 1001 is not a multiple of 4. The next call passes
    // 1000, leaving the format as the only thing to reject.
    alBufferData(buffer, AL_FORMAT_STEREO16, bytes.data(), 1001, 48000);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    EXPECT_EQ(alGetError(), AL_NO_ERROR) << "a code is answered once";
    alBufferData(buffer, 0x1207, bytes.data(), 1000, 48000);
    EXPECT_EQ(alGetError(), AL_INVALID_ENUM);

    // 48,000 frames: loop end never below loop start + 1.
    alBufferData(buffer, AL_FORMAT_STEREO16, bytes.data(), 192000, 48000);
    uint32_t source;
    alGenSources(1, &source);
    alSourcei(source, AL_BUFFER, static_cast<int32_t>(buffer));
    const ALbuffer* b = context->FindBuffer(buffer);
    // An end of 0 seconds comes out as the full 48000 frames. The loop points are set through the
    // source but stored on its buffer.
    qxalSourced(source, QXAL_LOOP_END, 0.0);
    EXPECT_EQ(b->loopEnd, 48000u);
    // 2.0 seconds is frame 96000, past the end, so the start is held at 47999 and the loop keeps
    // one frame.
    qxalSourced(source, QXAL_LOOP_START, 2.0);
    EXPECT_EQ(b->loopStart, 47999u);
    // 0.5 seconds is frame 24000, which lies before the start at 47999, so the end is raised to
    // 48000.
    qxalSourced(source, QXAL_LOOP_END, 0.5);
    EXPECT_EQ(b->loopEnd, 48000u);

    alSourcePlay(source);
    alSourcei(source, AL_BUFFER, 0);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE) << "no buffer change while playing";
    alSourcef(source, AL_GAIN, -1);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);

    // The master and the notifications flag, once set, read back.
    uint32_t other;
    alGenSources(1, &other);
    alSourcei(other, QXAL_MASTER, static_cast<int32_t>(source));
    alSourcei(other, QXAL_BUFFER_NOTIFICATIONS, 1);
    EXPECT_EQ(SourceInt(other, QXAL_MASTER), static_cast<int32_t>(source));
    EXPECT_EQ(SourceInt(other, QXAL_BUFFER_NOTIFICATIONS), 1);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);

    // A deleted source comes back with its id.
    alSourceStop(source);
    alDeleteSources(1, &source);
    uint32_t again;
    alGenSources(1, &again);
    // An id kept after deletion can therefore name a different, newer source.
    EXPECT_EQ(again, source);
}

TEST_F(AudioCalls, StatesOfPlayPauseStopAndFade)
{
    std::vector<float> samples(48000, 0.5f);
    uint32_t source = Source(AL_FORMAT_MONO_FLOAT32, samples.data(), 48000 * 4, 48000);
    alSourcePlay(source);
    // Play only queues the source; the first rendered block moves it to playing. Pause, by
    // contrast, shows at once.
    EXPECT_EQ(SourceInt(source, AL_SOURCE_STATE), QXAL_WAITING);
    Render(100);
    EXPECT_EQ(SourceInt(source, AL_SOURCE_STATE), AL_PLAYING);
    alSourcePause(source);
    EXPECT_EQ(SourceInt(source, AL_SOURCE_STATE), AL_PAUSED);
    // 9 is neither answer, so the check proves the call wrote its result. A paused source has
    // nothing to fade and stops immediately, reporting 1.
    uint8_t stopped = 9;
    qxalSourceFade(source, &stopped);
    EXPECT_EQ(stopped, 1);
    EXPECT_EQ(SourceInt(source, AL_SOURCE_STATE), AL_STOPPED);

    // A fade ramps both channels to silence over one block, then stops.
    alSourcei(source, AL_BUFFER, static_cast<int32_t>(context->buffers.begin()->first));
    alSourcePlay(source);
    Render(100);
    qxalSourceFade(source, &stopped);
    // 0 means the source is still sounding and needs a further render to finish its fade.
    EXPECT_EQ(stopped, 0);
    std::vector<float> out = Render(400, 400);
    // Mono 0.5 reaches each side scaled by the square root of 0.5, about 0.354. Frame i of the 400
    // is scaled by (400 - i) / 400: full at 0, half at 200, 1/400 at 399.
    EXPECT_NEAR(out[0], 0.5f * std::sqrt(0.5f), 1e-5);
    EXPECT_NEAR(out[2 * 200], 0.5f * std::sqrt(0.5f) / 2, 1e-5);
    EXPECT_NEAR(out[2 * 399 + 1], 0.5f * std::sqrt(0.5f) / 400, 1e-5);
    EXPECT_EQ(SourceInt(source, AL_SOURCE_STATE), AL_STOPPED);
}

TEST_F(AudioCalls, WithoutBusMixerTheOutputIsSilence)
{
    SetBusMixer(nullptr);
    // Filled with a non-zero value so that the zeros must have been written by the mixer. 1600
    // stereo frames make 3200 floats.
    std::vector<float> out(3200, 7.0f);
    aluMixData(device, out.data(), 1600, true);
    for (float v : out) ASSERT_EQ(v, 0.0f);
}

TEST_F(AudioCalls, UnmixableFormatIsLoggedByTheTickNotTheMixer)
{
    LogCapture log;
    std::vector<double> samples(100, 0.5);
    uint32_t source = Source(AL_FORMAT_MONO_DOUBLE, samples.data(), 800, 48000);
    alSourcePlay(source);
    Render(64);
    // Rendering only notes the problem; the text reaches the log hook when FlushMixerNotes runs.
    EXPECT_TRUE(log.lines.empty());
    FlushMixerNotes();
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "2:no mixing function for 1 source channels 8 source bytes\n");
}

} // namespace
