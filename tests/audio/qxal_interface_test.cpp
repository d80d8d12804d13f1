// The audio library's flat interface as a whole: its id space, the result
// codes and the last-error message, start, stop and restart, and the order
// of the frame tick (voices that ended, and decoding that failed, become
// end-of-playback events).
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "QxalFixture.h"

using namespace qxal;
using namespace qxaltest;

namespace {

class QxalInterface : public QxalFixture {};

// Ids come in ranges of 100,000, and what is left after the range's base is the index: 3 and
// 500003 both give sounds[3], 100000 gives bufferSounds[0] and 200000 gives queues[0]. The id
// 300000 maps to no sound, and an index past the end of its table, such as 4 or 100001, gives
// null.
TEST_F(QxalInterface, IdsNameTheirTables)
{
    Group("audiogroup_default");
    ConstantSound("a", 1000, 480, 0);
    for (const char* name : {"b", "c", "d"}) AddSound(name, QXAL_ASSET_WAV);
    // Bare sounds pushed straight into the tables, since only the mapping from id to pointer is
    // checked for them. This one has no name, which the name lookup further down relies on.
    Qxal().bufferSounds.push_back(new cAudio_Sound());
    Qxal().queues.push_back(new cAudio_Sound());
    const std::vector<cAudio_Sound*>& s = Qxal().sounds;
    const struct {
        int32_t id;
        cAudio_Sound* sound;
    } cases[] = {{-1, nullptr},       {0, s[0]},          {3, s[3]},
                 {4, nullptr},        {100000, Qxal().bufferSounds[0]}, {100001, nullptr},
                 {200000, Qxal().queues[0]}, {300000, nullptr}, {400000, s[0]},
                 {500003, s[3]}};
    for (const auto& c : cases) EXPECT_EQ(Audio_GetSound(c.id), c.sound) << c.id;

    Init();
    int32_t type = -1;
    EXPECT_EQ(QXAL_AudioGetType(500003, &type), QXAL_OK) << "asset-only entry points read the sound table";
    EXPECT_EQ(QXAL_AudioPause(500003), QXAL_BAD_VOICE) << "asset-or-voice entry points see a voice handle";
    // Starts as a non-null string, so the null expected below shows that the call wrote it and did
    // not merely leave it alone.
    const char* name = "x";
    EXPECT_EQ(QXAL_AudioGetName(100000, &name), QXAL_OK);
    EXPECT_EQ(name, nullptr);
    EXPECT_GT(Play(0), QXAL_VOICE_BASE);
}

// Runs one table of calls against a single started library and checks both the returned code and
// the last-error message of each. The lambdas capture the locals by reference, so what they wrote,
// or left alone, can be checked after the loop.
TEST_F(QxalInterface, ResultCodesAndMessages)
{
    Group("audiogroup_default");
    AddSound("snd", QXAL_ASSET_WAV, 0, 0, PcmWav(std::vector<int16_t>(480, 100), 48000), 1.0f);
    AddSound("unknown_length", QXAL_ASSET_WAV, 0, 1, {}, -1.0f);
    Init();
    int32_t i32 = 0;
    // 77 must survive its call and the 9 below must be overwritten with 0, so neither starts at a
    // value that would hide a wrong result.
    uint32_t u32 = 77;
    uint8_t u8 = 9;
    float f = 0;
    double d = 0;
    QXAL_DebugSignal signal{};
    QXAL_EndOfPlaybackEvent event{};
    const uint8_t block[8] = {4, 0, 0, 0, 1, 2, 3, 4};
    // A null message in a row means that the call must leave the last error as it was, even where
    // its code is not 0, as for the empty event queue.
    const char* kUnchanged = nullptr;
    const struct {
        const char* what;
        std::function<qxal_result_t()> call;
        qxal_result_t code;
        const char* message;
    } cases[] = {
        {"name lookup", [&] { return QXAL_AudioGetIdFromName("missing", &i32); }, 7,
         "Name did not map to an existing audio asset\n"},
        {"null out", [&] { return QXAL_AudioGetIdFromName("snd", nullptr); }, 3, "A given parameter was nullptr\n"},
        {"pause unknown voice", [&] { return QXAL_AudioPause(499999); }, 6,
         "Index did not map to an existing sound instance\n"},
        {"stop unknown voice", [&] { return QXAL_AudioStop(499999); }, 0, kUnchanged},
        {"duration of unknown asset", [&] { return QXAL_AudioGetDuration(77, &f); }, 5,
         "Index did not map to an existing audio asset\n"},
        {"position past duration", [&] { return QXAL_AudioSetPlaybackPosition(0, 1.0f); }, 7,
         "Audio playback position cannot be greater than its duration\n"},
        {"position of unknown length", [&] { return QXAL_AudioSetPlaybackPosition(1, 0.0f); }, 7,
         "Audio playback position cannot be greater than its duration\n"},
        {"loop without duration", [&] { return QXAL_LoopSetStart(1, 0.5); }, 1,
         "Audio asset did not have a valid duration\n"},
        {"emitter -1", [&] { return QXAL_EmitterSetGain(-1, 1.0, 0); }, 5,
         "Index did not map to an existing audio emitter\n"},
        {"emitter exists -1", [&] { return QXAL_EmitterExists(-1, &u8); }, 0, kUnchanged},
        {"listener 1", [&] { return QXAL_ListenerSetGain(1, 1.0f); }, 5,
         "Index did not map to an existing audio listener\n"},
        {"falloff model 9", [&] { return QXAL_EngineSetFalloffModel(9); }, 7,
         "Value does not map to an audio falloff model\n"},
        {"debug signal off", [&] { return QXAL_EngineAcquireDebugSignal(&signal); }, 4, "Debug mode is not enabled\n"},
        {"debug release off", [&] { return QXAL_EngineReleaseDebugSignal(); }, 4, "Debug mode is not enabled\n"},
        {"empty event queue", [&] { return QXAL_PopEndOfPlaybackEvent(&event); }, 8, kUnchanged},
        {"mask of an asset", [&] { return QXAL_AudioSetListenerMask(0, 2); }, 6,
         "Index did not map to an existing sound instance\n"},
        {"mask read of an asset", [&] { return QXAL_AudioGetListenerMask(0, &u32); }, 0, kUnchanged},
        {"data for no sound", [&] { return QXAL_WADLoadAssetAudioData(0, 99, block); }, 5,
         "An audio asset from the given audio group with the given index could not be found\n"},
        {"create without record", [&] { return QXAL_AudioCreate(nullptr, &i32); }, 3,
         "A given parameter was nullptr\n"},
        {"dB without out", [&] { return QXAL_LinToDb(nullptr, 1.0); }, 3, "A given parameter was nullptr\n"},
    };
    for (const auto& c : cases) {
        // Set afresh for each row, so a message left by the row before cannot pass for this row's
        // own.
        SetLastErrorMessage("before\n");
        EXPECT_EQ(c.call(), c.code) << c.what;
        EXPECT_STREQ(QXAL_GetErrorMsg(), c.message ? c.message : "before\n") << c.what;
    }
    EXPECT_EQ(u32, 77u) << "an asset's listener mask is not written";
    EXPECT_EQ(u8, 0) << "emitter -1 does not exist";

    // A gain of 1 is 0 dB exactly, so the result is compared without a tolerance.
    ASSERT_EQ(QXAL_LinToDb(&d, 1.0), QXAL_OK);
    EXPECT_EQ(d, 0.0);
    ASSERT_EQ(QXAL_DbToLin(&d, -6.0), QXAL_OK);
    EXPECT_NEAR(d, 0.5011872336272722, 1e-15);  // 10 ** -0.3
}

// Quit empties the sound and group tables but not the voice handle counter, so a handle kept from
// before a restart cannot name a new voice. The later steps change the voice count and the output
// device of the running library.
TEST_F(QxalInterface, RestartKeepsHandlesCountingAndStartsGroupsAgain)
{
    Group("audiogroup_default");
    ConstantSound("snd", 1000, 4800, 0);
    Init();
    const int32_t first = Play(0);
    ASSERT_GT(first, QXAL_VOICE_BASE);
    QXAL_Quit();
    int32_t count = -1;
    ASSERT_EQ(QXAL_AudioGetCount(&count), QXAL_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(AudioGroups().GetGroup(0), nullptr);

    ASSERT_EQ(Group("audiogroup_default")->id, 0) << "group ids count from 0 again";
    ConstantSound("snd", 1000, 4800, 0);
    Init();
    EXPECT_EQ(Play(0), first + 1) << "voice handles are never given twice";
    int32_t sources = 0;
    ASSERT_EQ(QXAL_EngineGetNumSources(&sources), QXAL_OK);
    EXPECT_EQ(sources, 128);

    // The same count changes nothing; a negative one leaves no voice.
    log.Take();
    EXPECT_EQ(QXAL_EngineSetNumVoices(128), QXAL_OK);
    EXPECT_TRUE(log.Take().empty());
    EXPECT_NE(Audio_GetNoiseFromHandle(first + 1), nullptr) << "nothing was stopped";
    // A negative count is taken as 0, as the log line shows; with no voices the next play is
    // refused with -1.
    EXPECT_EQ(QXAL_EngineSetNumVoices(-5), QXAL_OK);
    EXPECT_EQ(log.Take(), std::vector<std::string>{"4 Setting audio channel count to 0\n"});
    EXPECT_EQ(Play(0), -1);
    ASSERT_EQ(QXAL_EngineGetNumSources(&sources), QXAL_OK);
    EXPECT_EQ(sources, 0);
    // Gives the library voices again, without which the play below would be refused too.
    QXAL_EngineSetNumVoices(128);

    // A new output device: the voices go on being mixed into it.
    const int32_t handle = Play(0);
    QXAL_ReInit();
    int32_t rate = 0;
    ASSERT_EQ(QXAL_DeviceGetSampleRate(&rate), QXAL_OK);
    EXPECT_EQ(rate, 48000);
    const std::vector<float> out = Render(1600);
    // The output is interleaved stereo, so 2 * 100 is the left sample of frame 100, well inside
    // the 4,800-frame sound. The value is 1000 / 32768 times the centre pan, about 0.0216.
    EXPECT_NEAR(out[2 * 100], 1000.0 / 32768.0 * 0.70710678118654752, 1e-6) << handle;
}

// A voice ends in two steps: the mix plays it out, then a tick frees it and posts its event. The
// 800-frame sound runs out halfway through a 1,600-frame render.
TEST_F(QxalInterface, TickFreesEndedVoicesAndSkipsWhileSuspended)
{
    Group("audiogroup_default");
    const int32_t id = ConstantSound("short", 1000, 800, 0);
    Init();
    const int32_t a = Play(id);
    Render(1600);
    EXPECT_NE(Audio_GetNoiseFromHandle(a), nullptr) << "ended in the mix, not yet seen by a tick";
    Tick();
    EXPECT_EQ(Audio_GetNoiseFromHandle(a), nullptr);
    // The last field is 0 for a voice that played to its end; the failed decoding test expects 1
    // for one that was stopped.
    EXPECT_EQ(PopEnds(), (std::vector<End>{{a, id, 0}}));

    const int32_t b = Play(id);
    QXAL_Suspend();
    // The mix still plays the voice out while suspended: there is no other render before the tick
    // after resuming, and that tick finds it ended.
    Render(1600);
    Tick();
    EXPECT_TRUE(PopEnds().empty()) << "a suspended library does not tick";
    EXPECT_NE(Audio_GetNoiseFromHandle(b), nullptr);
    QXAL_Unsuspend();
    Tick();
    EXPECT_EQ(Audio_GetNoiseFromHandle(b), nullptr);
    EXPECT_EQ(PopEnds(), (std::vector<End>{{b, id, 0}}));
}

// The play itself succeeds and hands out a handle although the file does not exist; the failure
// only shows in a later tick, which stops the voice.
TEST_F(QxalInterface, FailedDecodingStopsItsVoiceWithAStoppedEvent)
{
    Group("audiogroup_default");
    const int32_t id = AddSound("lost", QXAL_ASSET_STREAMED, 0, 0, {}, 1.0f, "no/such/file.ogg");
    Init();
    const int32_t handle = Play(id);
    ASSERT_GT(handle, QXAL_VOICE_BASE);
    std::vector<End> ends;
    // Decoding fails on another thread at no fixed moment, so this polls up to 500 times with 10
    // ms between rounds, about 5 s, and leaves as soon as an event arrives.
    for (int i = 0; i < 500 && ends.empty(); ++i) {
        QXAL_SubTick();
        Tick();
        ends = PopEnds();
        if (ends.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The stoppage is registered in the tick that sees the failure; the
    // event follows on the next.
    if (ends.empty()) {
        Tick();
        ends = PopEnds();
    }
    EXPECT_EQ(ends, (std::vector<End>{{handle, id, 1}}));
    EXPECT_EQ(Audio_GetNoiseFromHandle(handle), nullptr);
    const std::vector<std::string> lines = log.Take();
    // rfind with position 0 tests for a prefix, so the rest of the error's wording is left open.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("2 Error: ", 0) == 0; }));
}

}  // namespace

namespace {

TEST_F(QxalInterface, DebugRecordsAndSignal)
{
    Group("audiogroup_default");
    // 16384 is half of full scale, so each sample is 0.5 before gain and pan.
    const int32_t id = ConstantSound("dbg", 16384, 48000, 0);
    Init();
    const int32_t handle = Play(id, 0.0, 0.5);
    int32_t count = 0;
    ASSERT_EQ(QXAL_EngineGetNumSources(&count), QXAL_OK);
    // The call below takes a bare pointer with no length, so the array must hold one record for
    // each source.
    std::vector<QXAL_SourceDebugInfo> info(static_cast<size_t>(count));
    ASSERT_EQ(QXAL_EngineGetDebugInfo(info.data()), QXAL_OK);
    const QXAL_SourceDebugInfo& first = info[0];
    EXPECT_EQ(static_cast<uint32_t>(first.sourceName), VoiceSourceName(Audio_GetNoiseFromHandle(handle)->sourceIndex));
    EXPECT_STREQ(first.bufferDebugName, "dbg");
    EXPECT_EQ(first.state, QXAL_SOURCE_DEBUG_PENDING);
    EXPECT_EQ(first.gain, 32767) << "0.5 × 65535, truncated";
    EXPECT_STREQ(info[1].bufferDebugName, "none");
    EXPECT_EQ(info[1].bufferName, -1);

    // Must come before the render, as the signal acquired afterwards is the block mixed in debug
    // mode.
    ASSERT_EQ(QXAL_EngineSetDebugMode(true), QXAL_OK);
    Render(1600);
    QXAL_DebugSignal signal{};
    ASSERT_EQ(QXAL_EngineAcquireDebugSignal(&signal), QXAL_OK);
    EXPECT_EQ(signal.channels, 2);
    EXPECT_EQ(signal.frames, 1600);
    ASSERT_NE(signal.samples, nullptr);
    // Left sample of frame 800: 0.5 from the sound, 0.5 from the play's gain, then the centre pan,
    // about 0.1768.
    EXPECT_NEAR(signal.samples[2 * 800], 0.5 * 0.5 * 0.70710678118654752, 1e-6);
    // Released while debug mode is still on; with it off the call is refused.
    EXPECT_EQ(QXAL_EngineReleaseDebugSignal(), QXAL_OK);
    QXAL_EngineSetDebugMode(false);
    ASSERT_EQ(QXAL_EngineGetDebugInfo(info.data()), QXAL_OK);
    EXPECT_EQ(info[0].state, QXAL_SOURCE_DEBUG_PLAYING);
    EXPECT_EQ(info[0].positionSamples, 1600u);
    EXPECT_FLOAT_EQ(info[0].positionSeconds, 1600.0f / 48000.0f);
}

}  // namespace

namespace {

// The last tick of a closed library is no reference for the next one: a
// play made before the restarted library's first tick starts with the
// first mixed frame, not late by the time between the old mix and tick.
TEST_F(QxalInterface, ARestartedLibraryStartsItsFirstPlayAtOnce)
{
    Group("audiogroup_default");
    ConstantSound("before", 16384, 4800, 0);
    Init();
    Render(1600);
    // Opens a gap between the last mix and the last tick. At 48,000 Hz, 5 ms is 240 frames, the
    // delay that would show if the old times were carried over.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    QXAL_Tick();
    ASSERT_EQ(QXAL_Quit(), QXAL_OK);

    Group("audiogroup_default");
    const int32_t id = ConstantSound("after", 16384, 4800, 0);
    // No tick may come between this start and the play, since the case under test is a play made
    // before the first one.
    ASSERT_EQ(QXAL_Init(), QXAL_OK);
    QXAL_PlaybackProperties props;
    props.kind = QXAL_PLAY_PLAIN;
    props.sound = id;
    int32_t handle = -2;
    ASSERT_EQ(QXAL_AudioPlay(&props, &handle), QXAL_OK);
    ASSERT_GT(handle, QXAL_VOICE_BASE);
    const std::vector<float> out = Render(1600);
    // 0.5 × the centre pan.
    EXPECT_NEAR(out[0], 0.5 * 0.70710678118654752, 1e-6) << "the first frame is silent: the play started late";
}

}  // namespace

namespace {

// Atomic because the library's own threads may allocate at the same time as the test. Only malloc
// and realloc are counted, as frees take no memory.
std::atomic<int> g_mixAllocations{0};
void* MixCountAlloc(size_t size) { ++g_mixAllocations; return std::malloc(size); }
void* MixCountRealloc(void* p, size_t size) { ++g_mixAllocations; return std::realloc(p, size); }
void MixCountFree(void* p) { std::free(p); }

// The device's thread mixes in real time, so its buffers are sized when the
// library starts, for the device's blocks: mixing a block takes no memory.
TEST_F(QxalInterface, MixingTheDevicesBlocksTakesNoMemory)
{
    static const AllocatorFns kCounting = {MixCountAlloc, MixCountRealloc, MixCountFree};
    // Set before the group and the start, so the memory taken for them goes through the counting
    // table as well.
    ASSERT_EQ(QXAL_SetAllocatorFunctions(&kCounting), kResultOk);
    Group("audiogroup_default");
    ConstantSound("a", 1000, 48000, 0);
    Init();
    Play(0);
    const uint32_t block = alcGetContextsDevice(CurrentContext())->updateSize;
    // Read after the start and the play, which may allocate; only the four blocks rendered below
    // must not.
    const int before = g_mixAllocations.load();
    const std::vector<float> out = Render(block * 4, block);
    EXPECT_EQ(g_mixAllocations.load() - before, 0);
    // The middle of the output is the left sample that opens the third of the four blocks. A
    // silent mix would pass the allocation check without proving anything.
    EXPECT_NE(out[out.size() / 2], 0.0f) << "the voice was heard";
    // The library stops while the counting table is still set, and only then is the table taken
    // away.
    QXAL_Quit();
    QXAL_SetAllocatorFunctions(nullptr);
}

} // namespace
