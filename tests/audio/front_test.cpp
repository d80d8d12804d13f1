// The runner's audio front end: the guard every entry point passes, the
// error policy on the library's result codes, the status event, the bus and
// effect structs' parameter clamps, slots, bypass and gain, and the refusals
// of play-request positions, bus arguments and stream names that are not what
// they claim.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cstring>
#include <thread>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "audio/front/AudioBusStructs.h"
#include "audio/front/AudioEntries.h"
#include "audio/front/AudioFront.h"
#include "audio/lib/Hooks.h"
#include "audio/lib/Records.h"
#include "audio/voice/Voice.h"
#include "audio/voice/VoicePlayback.h"
#include "audio/qxal/QxalTypes.h"
#include "core/Array.h"
#include "core/Error.h"
#include "core/ErrorRecord.h"
#include "core/RValue.h"
#include "core/RefString.h"
#include "core/RunSwitches.h"
#include "core/ScriptErrorLog.h"
#include "data/DsAsyncMap.h"
#include "data/DsAsyncMapEvents.h"
#include "data/BufferTable.h"
#include "data/DsMap.h"
#include "support/CaptureConsole.h"
#include "support/TempFileAreas.h"
#include "vm/StructRuntime.h"

namespace {

// Captures the consoles and script errors of one test, and leaves the
// library's hooks and the front end as a fresh program has them.
class AudioFront : public ::testing::Test {
protected:
    // Both console pointers are redirected to one capture, so release and debug output land in a
    // single text in the order printed. The old pointers are saved before they are overwritten,
    // since TearDown needs them back. Clearing the event queue keeps events left by an earlier
    // test out of this one's counts.
    void SetUp() override
    {
        m_release = g_pReleaseConsole;
        m_debug = g_pDebugConsole;
        g_pReleaseConsole = &m_console;
        g_pDebugConsole = &m_console;
        Audio_ThrowOnError(true);
        ClearAsyncMapEvents();
    }
    // The order matters: the front end quits first, while the hooks and consoles the test ran with
    // are still in place, and the consoles come back last so that output from the shutdown stays
    // in the capture. A test that already quit, or never started, skips the quit because the state
    // is then not kAudioReady.
    void TearDown() override
    {
        if (Audio_GetFrontState() == kAudioReady) Audio_Quit();
        ClearAsyncMapEvents();
        g_Switches.noAudio = false;
        Audio_ThrowOnError(true);
        QXAL_SetAllocatorFunctions(nullptr);
        QXAL_SetFilesystemFunctions(nullptr);
        QXAL_SetLogFunctions(nullptr);
        QXAL_SetMutexFunctions(nullptr);
        QXAL_SetThreadFunctions(nullptr);
        // The frame's tick time outlives the library: a later play must not
        // start against it.
        qxal::SetTickTime(0);
        g_pReleaseConsole = m_release;
        g_pDebugConsole = m_debug;
    }
    // Runs an access; a script error it throws joins Errors().
    void Run(const std::function<void()>& access)
    {
        try {
            access();
        } catch (const QXQBLException& e) {
            // A thrown value that carries no error record still leaves an entry, so a test
            // expecting no errors fails on it too.
            m_thrown.push_back(e.Error() ? e.Error()->message : "thrown value");
        }
    }
    // Logged errors come first and thrown ones after them, whatever order they happened in, so
    // tests should not read a time order from the result. Thrown messages are dropped once
    // returned; the next call reports later ones.
    std::vector<std::string> Errors()
    {
        std::vector<std::string> all = m_log.Take();
        all.insert(all.end(), m_thrown.begin(), m_thrown.end());
        m_thrown.clear();
        return all;
    }
    // Reading empties the capture: each call returns what was printed since the previous one. A
    // bare call is how a test discards output it does not want to judge.
    std::string Console() { return std::exchange(m_console.text, {}); }

    CaptureConsole m_console;
    TConsole* m_release = nullptr;
    TConsole* m_debug = nullptr;
    ScriptErrorLog m_log;
    std::vector<std::string> m_thrown;
};

// Entry points with the value each gives while the front end refuses.
struct GuardedCall {
    // Must be spelt exactly as the guard prints it, because the expected warning is built from
    // this string.
    const char* name;
    // Integer, boolean and real results are all widened to double so that one comparison serves
    // the whole table.
    std::function<double()> call;
    double failure;
};

// The refusal value differs by entry: 0 for gains and progress, 1 for a pitch or a mask, -1 for
// handles and lookups, minus infinity for a level in decibels. Audio_Tick returns nothing, so its
// row supplies a constant 0 and what is really tested there is the warning.
std::vector<GuardedCall> GuardedCalls()
{
    return {
        {"Audio_ListenerGetGain", [] { return double(Audio_ListenerGetGain(0)); }, 0},
        {"Audio_EmitterCreate", [] { return double(Audio_EmitterCreate()); }, -1},
        {"Audio_EmitterGetPitch", [] { return double(Audio_EmitterGetPitch(0)); }, 1},
        {"Audio_EmitterGetListenerMask", [] { return double(Audio_EmitterGetListenerMask(0)); }, 1},
        {"Audio_SoundGetDuration", [] { return double(Audio_SoundGetDuration(0)); }, -1},
        {"Audio_SoundGetType", [] { return double(Audio_SoundGetType(0)); }, -1},
        {"Audio_SoundIsPlaying", [] { return double(Audio_SoundIsPlaying(0)); }, 0},
        {"Audio_Find", [] { return double(Audio_Find("snd")); }, -1},
        {"Audio_GroupGetLoadProgress", [] { return Audio_GroupGetLoadProgress(0); }, 0},
        {"Audio_QueueCreate", [] { return double(Audio_QueueCreate(4, 44100, 0, false)); }, -1},
        {"Audio_StreamFree", [] { return double(Audio_StreamFree(300000)); }, -1},
        {"Audio_InputStop", [] { return double(Audio_InputStop(0)); }, -1},
        {"Audio_SyncGroupCreate", [] { return double(Audio_SyncGroupCreate(false)); }, -1},
        {"Audio_DbToLin", [] { return Audio_DbToLin(-6); }, 0},
        {"Audio_LinToDb", [] { return Audio_LinToDb(1); }, -std::numeric_limits<double>::infinity()},
        {"Audio_Tick", [] { Audio_Tick(); return 0.0; }, 0},
    };
}

// Each phase puts the front end into a refusing state, then makes every call of the table and
// checks both the returned value and the text printed. The two states give the same values and
// differ in whether a warning appears.
TEST_F(AudioFront, GuardRefusesBeforeStartAfterQuitAndSilentlyWithNoAudio)
{
    const std::string prevented = "Warning: Prevented call into an uninitialised qxal from ";
    const struct {
        const char* when;
        std::function<void()> enter;
        bool warns;
    } phases[] = {
        {"after quit", [] { Audio_Init(); Audio_Quit(); }, true},
        {"with -noaudio", [] { g_Switches.noAudio = true; }, false},
    };
    for (const auto& phase : phases) {
        phase.enter();
        // Drops whatever entering the phase printed, so the first call is judged on its own text.
        Console();
        for (const GuardedCall& c : GuardedCalls()) {
            // Zero is also the refusal value of several rows, so a call that threw would pass the
            // comparison. The check of Errors() after the loop is what catches that.
            double value = 0;
            Run([&] { value = c.call(); });
            EXPECT_EQ(value, c.failure) << c.name << " " << phase.when;
            // Read once per call, so a missing warning cannot be covered by the one from the call
            // before.
            const std::string text = Console();
            if (phase.warns) { EXPECT_NE(text.find(prevented + c.name + "\n"), std::string::npos) << text; }
            else { EXPECT_EQ(text, "") << c.name << " " << phase.when; }
        }
        EXPECT_EQ(Errors(), std::vector<std::string>{}) << phase.when;
        // The switch must be off again before the checks below, since -noaudio silences the guard
        // by itself and their silence would then prove nothing.
        g_Switches.noAudio = false;
    }
    // After quit the late bus destruction and a second quit say nothing.
    Audio_BusDestroy(nullptr);
    Audio_Quit();
    EXPECT_EQ(Console(), "");
    // With -noaudio nothing starts.
    g_Switches.noAudio = true;
    // The state is left not ready, so TearDown has no library to quit.
    Audio_Init();
    EXPECT_NE(Audio_GetFrontState(), kAudioReady);
}

// Three groups come out of the table: 0 and 8 are silent, 1, 2, 3 and 6 warn even when throwing is
// on, and 4, 5 and 7 follow the switch. Code 4 raises a script error with throwing on and prints
// an "Error: " line with it off. Codes outside the known set follow the switch as well, but with a
// fixed text in place of the library's message.
TEST_F(AudioFront, ErrorPolicyOnEveryResultCode)
{
    // code, throw-on-error, what the game sees: a warning line, a script
    // error, or nothing.
    const struct {
        int32_t code;
        bool throwOnError;
        const char* warning;
        const char* error;
    } cases[] = {
        {0, true, nullptr, nullptr},
        {8, true, nullptr, nullptr},
        {1, true, "Error: library 50%s said\n", nullptr},
        {2, true, "Error: library 50%s said\n", nullptr},
        {3, true, "Error: library 50%s said\n", nullptr},
        {6, true, "Error: library 50%s said\n", nullptr},
        {4, true, nullptr, "library 50%s said\n"},
        {5, true, nullptr, "library 50%s said\n"},
        {7, true, nullptr, "library 50%s said\n"},
        {4, false, "Error: library 50%s said\n", nullptr},
        {7, false, "Error: library 50%s said\n", nullptr},
        {9, true, nullptr, "Unknown qxal error - please report this as a bug!\n"},
        {-1, false, "Error: Unknown qxal error - please report this as a bug!\n", nullptr},
    };
    for (const auto& c : cases) {
        // A '%' in the library's text is data, not a format.
        qxal::SetLastErrorMessage("library 50%s said\n");
        // Set for each row, as the switch keeps its value between calls; TearDown turns it on
        // again for the next test.
        Audio_ThrowOnError(c.throwOnError);
        // No row uses -100, so a call that never returned a code cannot be mistaken for one that
        // did.
        int32_t answered = -100;
        Run([&] { answered = CheckQXAL(c.code); });
        // A row that expects a script error skips this check, because the throw leaves the
        // assignment undone.
        if (!c.error) { EXPECT_EQ(answered, c.code); }
        // Console text and script errors are joined into one string, with each error marked by the
        // same prefix. A row then passes whether its error was thrown, logged or printed, and a
        // row without an error fails if the marker turns up by either route.
        std::string text = Console();
        for (const std::string& e : Errors()) text += "ERROR!!! " + e;
        if (c.warning) { EXPECT_NE(text.find(c.warning), std::string::npos) << c.code << ": " << text; }
        if (c.error) {
            EXPECT_NE(text.find("ERROR!!! "), std::string::npos) << c.code << ": " << text;
            EXPECT_NE(text.find(c.error), std::string::npos) << c.code << ": " << text;
        } else {
            EXPECT_EQ(text.find("ERROR!!! "), std::string::npos) << c.code << ": " << text;
        }
        // The silent codes must print nothing at all, which is stricter than finding no marker.
        if (!c.warning && !c.error) { EXPECT_EQ(text, "") << c.code; }
    }
}

// The map of the one queued asynchronous event, as "subtype key=value ...".
std::vector<std::string> QueuedEvents(const std::vector<const char*>& keys)
{
    // The handler below captures nothing, so it reaches the result and the key list through these
    // statics. They point at this call's locals and are set again on each call; nothing may use
    // them once the function has returned.
    static std::vector<std::string>* seen;
    static const std::vector<const char*>* names;
    std::vector<std::string> out;
    seen = &out;
    names = &keys;
    ProcessAsyncMapEvents([](int subtype) {
        std::string line = std::to_string(subtype);
        // Looked up inside the handler, because g_AsyncLoadMap names the map of the event being
        // delivered at that moment.
        CDS_Map* map = GetDsMap(g_AsyncLoadMap);
        for (const char* key : *names) {
            RValue k;
            k.pRefString = RefString_Create(key);
            k.flags = 0;
            k.kind = VALUE_STRING;
            line += std::string(" ") + key + "=";
            // Find answers with the stored key, and its value sits in the next RValue, hence
            // entry[1]. That pointer leads into the map and not into k, so releasing k on the line
            // after next leaves it usable.
            const RValue* entry = map ? map->Find(&k) : nullptr;
            const RValue* v = entry ? &entry[1] : nullptr;
            RELEASE_RValue(&k);
            // A missing key shows as "-", so it can be told from an empty string. Numbers are cut
            // to integers: a stored 1.0 reads as "1".
            if (!v) line += "-";
            else if (v->Kind() == VALUE_STRING) line += v->pRefString->m_thing;
            else line += std::to_string(int(v->val));
        }
        seen->push_back(line);
    });
    return out;
}

TEST_F(AudioFront, StatusEventTellsWhetherAudioRuns)
{
    // Both reports are queued before either is read, so the test also shows that quitting leaves
    // an already queued event alone and that events come out in the order they went in.
    Audio_Init();
    Audio_EngineReportStatus();
    Audio_Quit();
    g_Switches.noAudio = true;
    Audio_EngineReportStatus();
    EXPECT_EQ(QueuedEvents({"event_type", "status"}),
              (std::vector<std::string>{"75 event_type=audio_system_status status=available",
                                        "75 event_type=audio_system_status status=unavailable"}));
}

// A capture device whose samples the test pushes.
struct FrontFedCapture : qxal::ALCdevice_struct {
    // A first-in, first-out store: the test assigns it and getRecordingData takes from the front,
    // so samples that do not fit into one read stay for the next.
    std::vector<int16_t> waiting;
    void startRecording() override {}
    void stopRecording() override {}
    int getRecordingData(void* buffer, int samples) override
    {
        // Counts are in samples while memcpy needs bytes, hence the factor of two for 16-bit data.
        // Asking for more than is waiting gives what there is, down to 0.
        const int n = std::min(samples, int(waiting.size()));
        std::memcpy(buffer, waiting.data(), size_t(n) * 2);
        waiting.erase(waiting.begin(), waiting.begin() + n);
        return n;
    }
    int getRecordingDataLen() override { return int(waiting.size()); }
};
// Points at the device opened last. The first session's device is replaced by the second's, so the
// pointer has to be read after the later Audio_InputStart.
FrontFedCapture* g_frontCapture = nullptr;
qxal::ALCdevice* OpenFrontCapture(const char*) { return g_frontCapture = new FrontFedCapture(); }

TEST_F(AudioFront, RecordedSoundReachesItsEventInABufferTheEventOwns)
{
    qxal::SetCaptureDeviceFactory(OpenFrontCapture);
    // A game before this one used an input: the library's handles go on
    // counting, so this game's input is not the first in its table.
    Audio_Init();
    ASSERT_GE(Audio_InputStart(0), 0);
    Audio_Quit();
    Audio_Init();
    const int32_t input = Audio_InputStart(0);
    ASSERT_GE(input, 0);
    ASSERT_NE(g_frontCapture, nullptr);
    Audio_Tick();  // nothing recorded yet: no event
    // Five samples, ten bytes, with both ends of the 16-bit range among them, so a conversion that
    // clips or changes sign on the way to the buffer would show.
    g_frontCapture->waiting = {1, -2, 300, -32768, 32767};
    Audio_Tick();
    // Static because the handler captures nothing. The vector is cleared since statics outlive the
    // test body and would carry old samples into a repeated run.
    static std::vector<int16_t> samples;
    static int32_t bufferIndex = -1;
    samples.clear();
    ProcessAsyncMapEvents([](int subtype) {
        CDS_Map* map = GetDsMap(g_AsyncLoadMap);
        ASSERT_EQ(subtype, 73);
        RValue key;
        key.pRefString = RefString_Create("buffer_id");
        key.flags = 0;
        key.kind = VALUE_STRING;
        bufferIndex = int32_t(map->Find(&key)[1].val);
        RELEASE_RValue(&key);
        // The samples are copied out here, while the event is being delivered, because the buffer
        // no longer exists once ProcessAsyncMapEvents returns.
        IBuffer* buffer = GetIBuffer(bufferIndex);
        ASSERT_NE(buffer, nullptr);
        // UsedSize counts bytes, so half of it is the number of 16-bit samples; five recorded
        // samples give 10 / 2 = 5.
        samples.resize(buffer->UsedSize() / 2);
        std::memcpy(samples.data(), buffer->Data(), samples.size() * 2);
    });
    EXPECT_EQ(samples, (std::vector<int16_t>{1, -2, 300, -32768, 32767}));
    // The event owned the buffer.
    EXPECT_EQ(GetIBuffer(bufferIndex), nullptr);
    // A paused input has nothing to hand over, and says nothing each frame.
    Audio_InputPause();
    Audio_Tick();
    Audio_InputResume();
    EXPECT_EQ(Errors(), std::vector<std::string>{});
    // The console has not been read since the test began, so this covers the starts, the empty
    // tick and the paused tick together.
    EXPECT_EQ(Console().find("Error"), std::string::npos);
    Audio_Quit();
    // TearDown does not touch the capture factory, so the test puts it back itself, after the quit
    // has finished with the device.
    qxal::SetCaptureDeviceFactory(nullptr);
    g_frontCapture = nullptr;
}

TEST_F(AudioFront, EndedVoicesReachTheirEventsInTheLibrarysOrder)
{
    Audio_Init();
    // Two tones the library plays on its null device: the first stopped at
    // once, the second left to end (a fiftieth of a second).
    std::vector<float> tone(960, 0.25f);
    uint32_t buffers[2] = {};
    qxal::alGenBuffers(2, buffers);
    // The size is in bytes, four to a float sample. 960 samples at 48000 per second last 0.02 s,
    // which is the duration given to both sounds below.
    qxal::alBufferData(buffers[0], qxal::AL_FORMAT_MONO_FLOAT32, tone.data(), int32_t(tone.size() * 4), 48000);
    qxal::alBufferData(buffers[1], qxal::AL_FORMAT_MONO_FLOAT32, tone.data(), int32_t(tone.size() * 4), 48000);
    qxal::cAudio_Sound held, brief;
    held.bufferName = int32_t(buffers[0]);
    held.duration = 0.02f;
    brief.bufferName = int32_t(buffers[1]);
    brief.duration = 0.02f;
    const int32_t stopped = qxal::Audio_SoundPlay(qxal::AudioPlaybackProperties(&held, 7, 1.0f, true));
    // Voice handles are handed out from above 400000, so this tells a real voice from a failed
    // play. The later check that the second handle is larger shows that they count upwards.
    ASSERT_GT(stopped, 400000);
    qxal::Audio_StopSoundNoise(qxal::Audio_GetNoiseFromHandle(stopped), true);
    const int32_t ended = qxal::Audio_SoundPlay(qxal::AudioPlaybackProperties(&brief, 9, 1.0f, false));
    ASSERT_GT(ended, stopped);
    std::vector<std::string> events;
    // The second tone ends in real time, so the loop polls: up to 200 passes with 10 ms between
    // them, about two seconds, and it stops as soon as both events are in. Events are gathered on
    // each pass because the two ends may arrive on different ticks.
    for (int i = 0; i < 200 && events.size() < 2; ++i) {
        Audio_Tick();
        for (const std::string& e : QueuedEvents({"sound_id", "asset_id", "was_stopped"})) events.push_back(e);
        if (events.size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The asset numbers 7 and 9 tell the voices apart, and the stopped one must come first as its
    // end was known first.
    EXPECT_EQ(events, (std::vector<std::string>{
                          "80 sound_id=" + std::to_string(stopped) + " asset_id=7 was_stopped=1",
                          "80 sound_id=" + std::to_string(ended) + " asset_id=9 was_stopped=0",
                      }));
    // The buffers are deleted after the quit, when no voice is left to play from them.
    Audio_Quit();
    qxal::alDeleteBuffers(2, buffers);
}

// The parameter tables as this test knows them: class, name, minimum,
// maximum, default, integer.
struct Row {
    int32_t type;  // -1 the bus
    const char* name;
    double minimum, maximum, defaultValue;
    bool integer;
};
// The largest finite double stands for "no upper limit", so an infinity is still clamped to a
// finite number.
constexpr double kMax = DBL_MAX;
// Within one type the rows must stand in the order of the parameters' indices, because the tests
// take the n-th row of a type as parameter n. A new row also changes the total checked in the test
// below.
const Row kRows[] = {
    {-1, "bypass", 0, 1, 0, true},      {-1, "gain", 0, kMax, 1, false},
    {0, "bypass", 0, 1, 0, true},       {0, "gain", 0, kMax, 1, false},        {0, "factor", 1, 100, 20, true},
    {0, "resolution", 2, 16, 8, true},  {0, "mix", 0, 1, 0.8, false},          {1, "bypass", 0, 1, 0, true},
    {1, "time", 0, 5, 0.2, false},      {1, "feedback", 0, 1, 0.5, false},     {1, "mix", 0, 1, 0.35, false},
    {2, "bypass", 0, 1, 0, true},       {2, "gain", 0, kMax, 0.5, false},      {3, "bypass", 0, 1, 0, true},
    {3, "cutoff", 10, 21600, 1500, false}, {3, "q", 1, 100, 1.5, false},       {4, "bypass", 0, 1, 0, true},
    {4, "cutoff", 10, 21600, 500, false}, {4, "q", 1, 100, 1.5, false},        {5, "bypass", 0, 1, 0, true},
    {5, "size", 0, 1, 0.7, false},      {5, "damp", 0, 1, 0.1, false},         {5, "mix", 0, 1, 0.35, false},
    {6, "bypass", 0, 1, 0, true},       {6, "rate", 0, 20, 5, false},          {6, "intensity", 0, 1, 1, false},
    {6, "offset", 0, 1, 0, false},      {6, "shape", 0, 4, 0, true},           {7, "bypass", 0, 1, 0, true},
    {7, "freq", 10, 21600, 1500, false}, {7, "q", 1, 100, 1, false},           {7, "gain", 1e-6, kMax, 0.01, false},
    {8, "bypass", 0, 1, 0, true},       {8, "freq", 10, 21600, 5000, false},   {8, "q", 1, 100, 1, false},
    {8, "gain", 1e-6, kMax, 0.01, false}, {9, "bypass", 0, 1, 0, true},        {9, "freq", 10, 21600, 500, false},
    {9, "q", 1, 100, 1, false},         {9, "gain", 1e-6, kMax, 0.01, false},  {10, "bypass", 0, 1, 0, true},
    {11, "bypass", 0, 1, 0, true},      {11, "ingain", 0, kMax, 1, false},     {11, "threshold", 0.001, 1, 0.125, false},
    {11, "ratio", 1, kMax, 4, false},   {11, "attack", 0.001, 0.1, 0.05, false}, {11, "release", 0.01, 1, 0.25, false},
    {11, "outgain", 0, kMax, 1, false},
};

TEST_F(AudioFront, ParameterTablesHaveEveryRowAndClampAsTheyState)
{
    ASSERT_EQ(std::size(kRows), 48u);
    int32_t busCount = 0;
    const AudioParamDescriptor* bus = AudioBus_ParamDescriptors(&busCount);
    // Rows met so far for each type. It gives the index of the next row, and at the end it is
    // compared with the table's own count, so a parameter this test does not know about fails too.
    std::vector<int32_t> seen(kAudioEffectTypeCount, 0);
    for (const Row& r : kRows) {
        int32_t count = 0;
        const AudioParamDescriptor* table = r.type < 0 ? bus : AudioEffect_ParamDescriptors(r.type, &count);
        // The bus has two parameters and its index is taken from the name; effects use the running
        // count. The second row of type 0, "gain", is therefore looked up at index 1.
        const int32_t index = r.type < 0 ? (std::string(r.name) == "gain" ? 1 : 0) : seen[size_t(r.type)]++;
        ASSERT_NE(table, nullptr) << r.type;
        const AudioParamDescriptor& d = table[index];
        EXPECT_STREQ(d.name, r.name) << r.type << " " << index;
        EXPECT_EQ(d.minimum, r.minimum) << r.name;
        EXPECT_EQ(d.maximum, r.maximum) << r.name;
        EXPECT_EQ(d.defaultValue, r.defaultValue) << r.name;
        EXPECT_EQ(d.integer, r.integer) << r.name;
    }
    for (int32_t type = 0; type < kAudioEffectTypeCount; ++type) {
        int32_t count = 0;
        AudioEffect_ParamDescriptors(type, &count);
        EXPECT_EQ(count, seen[size_t(type)]) << type;
    }
    EXPECT_EQ(busCount, 2);
    EXPECT_EQ(AudioEffect_ParamDescriptors(12, nullptr), nullptr);

    // Every effect row: made without the library, set below, above, to a
    // NaN and inside the range; the stored value against the row.
    for (int32_t type = 0; type < kAudioEffectTypeCount; ++type) {
        // The equaliser is made of bands, each an effect with parameters of its own; a separate
        // test covers it.
        if (type == kAudioEffectEQ) continue;
        AudioEffectStruct* effect = AudioEffectStructManager::CreateStruct(type, nullptr);
        ASSERT_NE(effect, nullptr);
        int32_t count = 0;
        const AudioParamDescriptor* table = AudioEffect_ParamDescriptors(type, &count);
        for (int32_t i = 0; i < count; ++i) {
            const Row* row = nullptr;
            int32_t k = 0;
            // k moves on only when the type matches, since && stops before k++ otherwise. For type
            // 3 and i = 2 the third row of that type is found, "q", wherever it stands in the
            // table.
            for (const Row& r : kRows)
                if (r.type == type && k++ == i) row = &r;
            ASSERT_NE(row, nullptr);
            // Defaults arrive through a 32-bit float.
            EXPECT_EQ(effect->GetParams()[size_t(i)], double(float(row->defaultValue))) << table[i].name;
            // For an integer the value lies between two steps, so flooring must show: a factor of
            // 1.75 is stored as 1. For the others it is a midpoint with the maximum capped at 50,
            // which keeps an unlimited range workable: q gives (1 + 50) / 2 = 25.5.
            const double inside = row->integer ? row->minimum + 0.75 : (row->minimum + std::min(row->maximum, 50.0)) / 2;
            const struct {
                double set, stored;
            } sets[] = {
                {row->minimum - 5, row->minimum},
                {std::numeric_limits<double>::infinity(), row->integer ? std::floor(row->maximum) : row->maximum},
                {std::nan(""), row->minimum},
                {inside, row->integer ? std::floor(inside) : inside},
            };
            // Values set here are compared as doubles: an attack of 0.0505 must come back exactly,
            // without the rounding through a float that the defaults show.
            for (const auto& s : sets) {
                effect->SetParam(i, s.set);
                EXPECT_EQ(effect->GetParams()[size_t(i)], s.stored) << table[i].name << " set " << s.set;
            }
        }
    }
}

// Takes over the values passed in: each is released once it has been added, so the caller must not
// release them again. The returned struct is the caller's to release.
RValue StructWith(std::vector<std::pair<const char*, RValue>> keys)
{
    RValue v;
    QXObjectBase* object = JS_NewPlainStruct(&v);
    for (auto& [name, value] : keys) {
        object->Add(name, value, ERV_ENUMERABLE | ERV_CONFIGURABLE | ERV_WRITABLE);
        RELEASE_RValue(&value);
    }
    return v;
}

RValue Number(double d)
{
    RValue v;
    SetReal(&v, d);
    return v;
}

TEST_F(AudioFront, EffectStructsFromInitStructsAndTheEqualiser)
{
    Audio_Init();
    // Two of the four delay parameters are given. The NaN ends at the minimum of mix, 0, and
    // bypass and feedback keep their defaults.
    RValue init = StructWith({{"time", Number(0.1)}, {"mix", Number(std::nan(""))}});
    AudioEffectStruct* delay = AudioEffectStructManager::CreateStruct(1, init.pObj);
    ASSERT_NE(delay, nullptr);
    EXPECT_EQ(delay->GetParams(), (std::vector<double>{0, double(0.1f), double(0.5f), 0}));
    EXPECT_STREQ(delay->m_class, "DelayEffect");

    // Index 3 is the gain of a band, after bypass, freq and q.
    const auto gains = [](AudioEffectStruct* eq) {
        std::vector<double> out;
        for (int band : {1, 2, 6}) out.push_back(static_cast<EQEffectStruct*>(eq)->m_bands[band]->GetParams()[3]);
        return out;
    };
    AudioEffectStruct* plain = AudioEffectStructManager::CreateStruct(10, nullptr);
    // Made without an init struct, the equaliser starts from a curve that is not flat: 12, -24 and
    // 18 decibels, or factors of about 3.98, 0.063 and 7.94.
    const std::vector<double> expected = {std::pow(10.0, 12.0 / 20), std::pow(10.0, -24.0 / 20), std::pow(10.0, 18.0 / 20)};
    const std::vector<double> got = gains(plain);
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1e-12) << i;
    RValue empty = StructWith({});
    // An init struct with no keys is not the same as none: the same three bands then start at a
    // gain of 1.
    EXPECT_EQ(gains(AudioEffectStructManager::CreateStruct(10, empty.pObj)), (std::vector<double>{1, 1, 1}));
    // The high cut is limited to 0.45 of the device's rate.
    EXPECT_EQ(static_cast<EQEffectStruct*>(plain)->m_bands[7]->GetParams()[1], 0.45 * 48000);
    EXPECT_EQ(AudioEffectStructManager::CreateStruct(12, nullptr), nullptr);
    RELEASE_RValue(&init);
    RELEASE_RValue(&empty);
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(AudioFront, BusStructsGainBypassAndSlots)
{
    Audio_Init();
    AudioBusStruct* bus = Audio_BusCreate();
    ASSERT_NE(bus, nullptr);
    EXPECT_STREQ(bus->m_class, "AudioBus");
    EXPECT_NE(bus->GetHandle(), 0);
    EXPECT_EQ(AudioBusStructManager::GetMainBusStruct()->GetHandle(), 0);
    EXPECT_EQ(AudioBusStructManager::GetStruct(bus->GetHandle()), bus);

    // Gain: clamped, a NaN to 0, and read back from the library's float.
    const struct {
        double set, stored, read;
    } gains[] = {{-3, 0, 0}, {std::nan(""), 0, 0}, {0.1, 0.1, double(0.1f)}, {2.5, 2.5, 2.5}};
    // The struct keeps the clamped double while the library keeps a float, so 0.1 is stored as 0.1
    // but read back as the nearest float.
    for (const auto& g : gains) {
        bus->SetParam(1, g.set);
        EXPECT_EQ(bus->GetParams()[1], g.stored) << g.set;
        EXPECT_EQ(Audio_BusGetParameter(bus, 1), g.read) << g.set;
    }
    // Bypass is an integer parameter, so SetParam floors 0.7 to 0 and the bus stays active. The
    // property written by a game treats the same number as true, as the next test shows.
    bus->SetParam(0, 0.7);
    EXPECT_EQ(bus->GetParams()[0], 0);
    bus->SetParam(0, 1);
    EXPECT_EQ(Audio_BusGetParameter(bus, 0), 1);

    // One reverb in two slots has two instances; clearing one frees one.
    AudioEffectStruct* reverb = AudioEffectStructManager::CreateStruct(5, nullptr);
    bus->SetEffect(0, reverb);
    bus->SetEffect(3, reverb);
    EXPECT_EQ(reverb->m_instances.size(), 2u);
    EXPECT_EQ(bus->GetEffect(3), reverb);
    bus->SetEffect(0, nullptr);
    EXPECT_EQ(reverb->m_instances.size(), 1u);
    EXPECT_EQ(bus->GetEffect(0), nullptr);
    // Slots run from 0 to 7. Reading past them here gives null and raises nothing, unlike the
    // "effects" property, which reports index 8.
    EXPECT_EQ(bus->GetEffect(8), nullptr);
    EXPECT_EQ(Errors(), std::vector<std::string>{});

    // An effect the library cannot make (here: the library has stopped) is
    // not left in the slot.
    AudioEffectStruct* gain = AudioEffectStructManager::CreateStruct(2, nullptr);
    Audio_Quit();
    // Constructed directly, because the library has stopped and the entry point that makes buses
    // is refused by then.
    AudioBusStruct* loose = new AudioBusStruct(5);
    loose->SetEffect(1, gain);
    EXPECT_EQ(loose->GetEffect(1), nullptr);
    EXPECT_EQ(gain->m_instances.size(), 0u);
    // The old library's buses are gone with it.
    bus->SetEffect(2, reverb);
    EXPECT_EQ(bus->GetEffect(2), nullptr);
}

// What a game's property reads and writes do: through the prototype's
// accessors, as the interpreter calls them.
TEST_F(AudioFront, BusAndEffectPropertiesAsGamesUseThem)
{
    Audio_Init();
    AudioBusStruct* bus = Audio_BusCreate();
    ASSERT_NE(bus, nullptr);
    AudioEffectStruct* reverb = AudioEffectStructManager::CreateStruct(5, nullptr);
    const auto cell = [](QXObjectBase* object, const char* name) { return object->m_prototype->FindValue(name); };
    // The result starts as undefined, so a read that throws hands back a defined value and its
    // error is collected by Run.
    const auto read = [&](QXObjectBase* object, const char* name, int32_t index) {
        RValue out;
        SetUndefined(&out);
        Run([&] { GET_RValue_Property(&out, cell(object, name), object, index); });
        return out;
    };
    // Releases the value after the write, whether or not it was accepted, so callers pass a value
    // and forget it.
    const auto write = [&](QXObjectBase* object, const char* name, RValue value, int32_t index) {
        Run([&] { SET_RValue_Property(cell(object, name), &value, object, index); });
        RELEASE_RValue(&value);
    };
    const int32_t whole = ARRAY_INDEX_NO_INDEX;

    write(bus, "gain", Number(0.1), whole);
    RValue gain = read(bus, "gain", whole);
    EXPECT_EQ(gain.val, double(0.1f));
    write(bus, "bypass", Number(0.7), whole);
    RValue bypass = read(bus, "bypass", whole);
    EXPECT_EQ(bypass.Kind(), VALUE_BOOL);
    // 0.7 is true as a boolean and is stored as 1, not floored to 0 as SetParam would do.
    EXPECT_EQ(bypass.val, 1.0);
    EXPECT_EQ(bus->GetParams()[0], 1.0);
    write(reverb, "mix", Number(0.2), whole);
    EXPECT_EQ(reverb->GetParams()[3], double(0.2f));
    RValue type = read(reverb, "type", whole);
    EXPECT_EQ(INT32_RValue(&type), 5);
    // Checked before the deliberate misuse below, so that errors from the valid reads and writes
    // are not lost among the expected ones.
    EXPECT_EQ(Errors(), std::vector<std::string>{});

    RValue element;
    SetObject(&element, reverb);
    write(bus, "effects", element, 2);
    EXPECT_EQ(bus->GetEffect(2), reverb);
    RValue atTwo = read(bus, "effects", 2);
    EXPECT_EQ(atTwo.pObj, reverb);
    RValue all = read(bus, "effects", whole);
    EXPECT_EQ(all.Kind(), VALUE_ARRAY);
    RELEASE_RValue(&all);
    RValue belowZero = read(bus, "effects", -1);
    EXPECT_EQ(belowZero.Kind(), VALUE_UNDEFINED);
    read(bus, "effects", 8);
    // Three refused writes follow: the whole array, a number in a slot, and a struct that is no
    // effect. Then undefined, the accepted way to empty a slot, removes the reverb and its one
    // instance.
    write(bus, "effects", Number(1), whole);
    write(bus, "effects", Number(1), 0);
    RValue plain = StructWith({});
    write(bus, "effects", plain, 0);
    RValue undefined;
    SetUndefined(&undefined);
    write(bus, "effects", undefined, 2);
    EXPECT_EQ(bus->GetEffect(2), nullptr);
    EXPECT_EQ(reverb->m_instances.size(), 0u);
    // An error may reach the console or be thrown, so both are joined before the search.
    std::string raised = Console();
    for (const std::string& e : Errors()) raised += e;
    for (const char* text : {"Invalid index 8 for array of size 8.",
                             "Cannot overwrite Struct.AudioBus.effects - access elements by index.",
                             "Elements in AudioBus.effects must be either of type Struct.AudioEffect or undefined."})
        EXPECT_NE(raised.find(text), std::string::npos) << text << "\n" << raised;
}

TEST_F(AudioFront, ObjectsOfTheWrongKindAreRefusedNotReinterpreted)
{
    Audio_Init();
    // The struct has a "gain" of its own, as a bus does, so having the right member must not be
    // enough to pass as one.
    RValue notABus = StructWith({{"gain", Number(1)}});
    Run([&] { Audio_BusSetParameter(notABus.pObj, 1, 0.5); });
    std::string raised = Console();
    for (const std::string& e : Errors()) raised += e;
    EXPECT_NE(raised.find("Audio_BusSetParameter: the bus must be an AudioBus struct\n"), std::string::npos) << raised;
    // With throwing off the same refusal turns into a warning line, and the call goes on to return
    // an empty list.
    Audio_ThrowOnError(false);
    EXPECT_EQ(Audio_BusGetEmitterIds(notABus.pObj), std::vector<int32_t>{});
    EXPECT_NE(Console().find("Error: Audio_BusGetEmitterIds: the bus must be an AudioBus struct\n"), std::string::npos);

    // A play request's "position" that is no struct positions nothing.
    RValue request = StructWith({{"sound", Number(3)}, {"position", Number(12)}, {"gain", Number(-3)},
                                 {"pitch", Number(0)}, {"offset", Number(-1)}});
    QXAL_PlaybackProperties props{};
    // Throwing is still off, so the bad position is a console line and the rest of the request is
    // used. Gain -3 is raised to 0 and pitch 0 to the smallest normal positive double, which keeps
    // it above zero, while offset -1 passes through unchanged.
    Run([&] { props = Audio_PlaybackPropsCreateFromObj(request.pObj); });
    EXPECT_EQ(props.kind, QXAL_PLAY_PLAIN);
    EXPECT_EQ(props.sound, 3);
    EXPECT_EQ(props.gain, 0);
    EXPECT_EQ(props.pitch, DBL_MIN);
    EXPECT_EQ(props.offset, -1);
    EXPECT_EQ(Errors(), std::vector<std::string>{});
    EXPECT_NE(Console().find("Error: audio_play_sound_ext: \"position\" must be a struct\n"), std::string::npos);
    RValue at = StructWith({{"x", Number(4)}, {"falloff_max", Number(90)}});
    // The inner struct is taken over by StructWith, which is why the releases at the end name the
    // outer one and not "at".
    RValue positioned = StructWith({{"position", at}});
    props = Audio_PlaybackPropsCreateFromObj(positioned.pObj);
    EXPECT_EQ(props.kind, QXAL_PLAY_AT_POINT);
    EXPECT_EQ(props.x, 4.0f);
    EXPECT_EQ(props.falloffMaximum, 90.0f);
    RELEASE_RValue(&notABus);
    RELEASE_RValue(&request);
    RELEASE_RValue(&positioned);
}

TEST_F(AudioFront, StreamNamesStayInsideTheSaveAreaAndTheBundle)
{
    testsupport::TempFileAreas areas;
    areas.Open("solvane-audio-front");
    Audio_Init();
    Audio_ThrowOnError(false);
    // Three ways out of the permitted areas: climbing straight up, climbing after naming a folder
    // on the way, and an absolute path. Each must give -1 and a message that repeats the name as
    // the game wrote it.
    for (const char* name : {"../outside.ogg", "../../save/../../etc/hostname", "/etc/hostname"}) {
        EXPECT_EQ(Audio_StreamCreate(name), -1) << name;
        EXPECT_NE(Console().find(std::string("Error: audio_create_stream: could not find file '") + name + "'"),
                  std::string::npos)
            << name << "\n" << Console();
    }
    // The front end stops before the temporary areas close, so it is not running when they go.
    Audio_Quit();
    areas.Close();
}

} // namespace
