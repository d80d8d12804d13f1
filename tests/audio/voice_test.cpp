// Voices played through the library: play, pause, resume, stop, gain,
// pitch and loops judged against a model of the mix (a mono voice heard
// everywhere reaches both stereo channels at 1/sqrt(2) of its gain, read
// at its pitch with linear interpolation), the warnings of the loop
// setters and the pitch limit, the source a plain request leaves, and one
// end-of-playback record per playback.
#include <cfloat>
#include <chrono>
#include <cmath>
#include <thread>

#include "VoiceFixture.h"

using namespace qxal;
using namespace voicetest;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSpread = 0.70710678118654752;  // 1/sqrt(2) per channel

// The phase starts from a double, so i / rate is never cut to a whole number. Samples are narrowed
// to float here, and the model later reads these same floats, so this rounding does not count as a
// mix error.
std::vector<float> Sine(size_t frames, double hz, double amplitude, int rate = 48000)
{
    std::vector<float> s(frames);
    for (size_t i = 0; i < frames; ++i) s[i] = static_cast<float>(amplitude * std::sin(2 * kPi * hz * i / rate));
    return s;
}

// The sample at a fractional position; a sound's last frame has no partner
// to blend with, so the mix ends before it.
double At(const std::vector<float>& s, double position)
{
    // The cast drops the fraction, which equals rounding down only for positions of 0 or more.
    // Position 2.25 gives frame 2 and t = 0.25, so three quarters of frame 2 and one quarter of
    // frame 3.
    const size_t whole = static_cast<size_t>(position);
    // For 6400 frames the last position heard is just below 6399; from 6399 on the model is
    // silent. Adding 1 to whole instead of subtracting from the size keeps an empty sound from
    // wrapping around.
    if (whole + 1 >= s.size()) return 0.0;
    const double t = position - whole;
    return s[whole] * (1 - t) + s[whole + 1] * t;
}

// Compares the two channels of out[from, from + frames) with the model,
// position(i) and gain(i) given per frame; answers the worst difference.
template <typename Position, typename Gain>
double Worst(const std::vector<float>& out, size_t from, size_t frames, const std::vector<float>& s, Position position,
             Gain gain)
{
    double worst = 0;
    for (size_t i = 0; i < frames; ++i) {
        const double expected = At(s, position(i)) * gain(i) * kSpread;
        // Frames are interleaved, left at 2n and right at 2n + 1, so out must hold at least 2 *
        // (from + frames) floats. Nothing here checks that.
        worst = std::max({worst, std::fabs(out[2 * (from + i)] - expected), std::fabs(out[2 * (from + i) + 1] - expected)});
    }
    return worst;
}

// The comparison is exact, with no tolerance: a faint rest of a fade fails it. An empty block
// counts as silent.
bool Silent(const std::vector<float>& out)
{
    return std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; });
}

class Voices : public VoiceFixture {};

// One voice goes through two playbacks. The first is paused, resumed and cut off, the second runs
// out by itself, so both kinds of end record are seen.
TEST_F(Voices, PlayPauseResumeStopAndPlayOutFollowTheModel)
{
    const std::vector<float> tone = Sine(6400, 440, 0.5);
    cAudio_Sound& sound = MonoSound(tone, 48000);
    const int32_t first = Play(sound, 7, 0.5f);
    ASSERT_NE(first, -1);
    CNoise* voice = Audio_GetNoiseFromHandle(first);
    ASSERT_NE(voice, nullptr);
    EXPECT_TRUE(Audio_NoiseIsPlaying(voice));

    std::vector<float> out = Render(1600);
    // Play's third argument is the gain, so the model uses 0.5 on top of the tone's own amplitude
    // of 0.5. The largest value expected per channel is about 0.5 * 0.5 * 0.707 = 0.177.
    EXPECT_LT(Worst(out, 0, 1600, tone, [](size_t i) { return double(i); }, [](size_t) { return 0.5; }), 1e-6);

    Audio_PauseSoundNoise(voice);
    EXPECT_TRUE(Audio_NoiseIsPaused(voice));
    EXPECT_TRUE(Silent(Render(1600))) << "a paused voice is not mixed";
    Audio_ResumeSoundNoise(voice);
    SetTickTime(0);
    out = Render(1600);
    // The position continues at 1600, not 3200: the block rendered during the pause used up none
    // of the sound.
    EXPECT_LT(Worst(out, 0, 1600, tone, [](size_t i) { return 1600.0 + i; }, [](size_t) { return 0.5; }), 1e-6)
        << "resumed where it paused";

    Audio_StopSoundNoise(voice, true);
    // A stop with true takes effect at once: the handle no longer finds the voice, although
    // neither a render nor a tick has run since. The end record still waits for the tick.
    EXPECT_EQ(Audio_GetNoiseFromHandle(first), nullptr);
    EXPECT_TRUE(Silent(Render(1600)));
    Tick();
    // A record holds the handle, the second argument given to Play, and whether the playback was
    // stopped (true) or played out (false, as for the second playback below).
    EXPECT_EQ(PopEnds(), (std::vector<EndRecord>{{first, 7, true}}));

    // The next playback gets the next handle, on the same voice, and plays
    // to its end: 6400 frames, then silence.
    const int32_t second = Play(sound, 7);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(Audio_GetNoiseFromHandle(second), voice);
    out = Render(8000);
    // The block is longer than the sound on purpose. At answers 0 from position 6399 on, so this
    // one comparison also checks the silence after the end.
    EXPECT_LT(Worst(out, 0, 8000, tone, [](size_t i) { return double(i); }, [](size_t) { return 1.0; }), 1e-6);
    EXPECT_TRUE(PopEnds().empty()) << "records come out at the tick";
    Tick();
    EXPECT_EQ(PopEnds(), (std::vector<EndRecord>{{second, 7, false}}));
    EXPECT_FALSE(voice->active);
    Tick();
    EXPECT_TRUE(PopEnds().empty()) << "one record per playback";
    // Take hands over the collected log lines, and each one left becomes a failure: an ordinary
    // playback must log nothing.
    for (const std::string& line : log.Take()) ADD_FAILURE() << line;
}

TEST_F(Voices, GainAndPitchChangesReachTheMix)
{
    const std::vector<float> tone = Sine(12000, 300, 0.8);
    cAudio_Sound& sound = MonoSound(tone, 48000);
    const int32_t handle = Play(sound, 3, 0.25f, 2.0f);
    CNoise* voice = Audio_GetNoiseFromHandle(handle);
    ASSERT_NE(voice, nullptr);
    std::vector<float> out = Render(1600);
    // At pitch 2 the 1600 output frames read 3200 frames of the tone, which is where the next
    // block has to pick up.
    EXPECT_LT(Worst(out, 0, 1600, tone, [](size_t i) { return 2.0 * i; }, [](size_t) { return 0.25; }), 1e-6);

    // A new gain ramps over the next block from the old one; a new pitch
    // moves from where the old one left the voice.
    Audio_SetNoiseGain(voice, 1.0f, 0);
    Audio_SetNoisePitch(voice, 0.5f);
    out = Render(1600);
    // The model's gain is 0.25 at frame 0, 0.625 at frame 800 and just short of 1 at frame 1599,
    // while the position moves only 800 frames, from 3200 to 4000. The tolerance is ten times
    // wider than for a constant gain.
    EXPECT_LT(Worst(out, 0, 1600, tone, [](size_t i) { return 3200 + 0.5 * i; },
                    [](size_t i) { return 0.25 + 0.75 * double(i) / 1600; }),
              1e-5);
    // A gain ramped over time reaches the source at the ticks.
    Audio_SetNoiseGain(voice, 0.0f, 1);
    // Real time has to pass here: the wait outlasts the ramp asked for above, so the single tick
    // that follows already hands the final gain of 0 to the source.
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    Tick();
    Render(1600);  // ramps down to 0 over this block
    // Only the second block after the tick can be wholly silent, since the first still ramps down
    // from the old gain.
    EXPECT_TRUE(Silent(Render(1600)));
    for (const std::string& line : log.Take()) ADD_FAILURE() << line;

    // Pitch limits: 1/256 to 256, and 4 for a streamed sound.
    cAudio_Sound streamedSound;
    streamedSound.compressed = true;
    struct Case {
        cAudio_Sound* sound;
        float pitch;
        float expected;
        // The exact lines expected in the log, in order; an empty list means the pitch is accepted
        // without a word.
        std::vector<std::string> lines;
    } cases[] = {
        {&sound, 1000.0f, 256.0f, {"3 Warning: Source pitch was clipped to 256.000000\n"}},
        {&sound, 0.0f, 1.0f / 256, {"3 Warning: Source pitch was clipped to 0.003906\n"}},
        {&sound, 3.0f, 3.0f, {}},
        {&streamedSound, 5.0f, 4.0f,
         {"3 Warning: Source pitch was clipped to 4.000000\n",
          "4 Note: Compressed sounds have a lower pitch limit than uncompressed sounds\n"}},
        {&streamedSound, 4.0f, 4.0f, {}},
    };
    // A pitch of 1000 comes back as 256, and 0 is raised to 1/256 = 0.00390625, which the log
    // prints as 0.003906. A limit itself is allowed: 4 on the streamed sound gives no warning,
    // while 5 gives the warning and the note.
    for (const Case& c : cases) {
        // CalcPitch works on a bare CNoise with just its sound and pitch set, so no playback or
        // source is needed for these cases.
        CNoise probe;
        probe.sound = c.sound;
        probe.pitch = c.pitch;
        EXPECT_FLOAT_EQ(AudioPropsCalc::CalcPitch(probe), c.expected) << c.pitch;
        EXPECT_EQ(log.Take(), c.lines) << c.pitch;
    }
}

TEST_F(Voices, LoopedVoiceWrapsAtItsLoopPointsUntilTheLoopIsTurnedOff)
{
    // Sample i holds i / 1000; the loop runs over frames 100 to 200.
    std::vector<float> ramp(1000);
    // A ramp gives every frame its own value, so a voice that wraps to the wrong frame shows up as
    // a wrong level. A periodic tone could hide such a slip.
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = i / 1000.0f;
    cAudio_Sound& sound = MonoSound(ramp, 48000);
    // The half frame keeps the step from seconds to frames away from a frame boundary, where
    // floating-point error could turn 100 into 99. The fraction is dropped, so the loop starts at
    // 100 and ends at 200.
    sound.loopStart = 100.5 / 48000;
    sound.loopEnd = 200.5 / 48000;
    const int32_t handle = Play(sound, 4, 1.0f, 1.0f, true);
    CNoise* voice = Audio_GetNoiseFromHandle(handle);
    ASSERT_NE(voice, nullptr);
    EXPECT_TRUE(voice->GetLoopState());
    EXPECT_DOUBLE_EQ(voice->GetLoopEnd(), 200.5 / 48000);
    // The loop is 100 frames long and frame 200 itself is not played: 199 stays 199, 200 becomes
    // 100 and 250 becomes 150. At pitch 1 all positions are whole, so no blending across the seam
    // enters the model.
    const auto wrap = [](double p) { return p < 200 ? p : 100 + std::fmod(p - 200, 100.0); };
    std::vector<float> out = Render(3200);
    EXPECT_LT(Worst(out, 0, 3200, ramp, [&](size_t i) { return wrap(double(i)); }, [](size_t) { return 1.0; }), 1e-6);

    // Off: the voice plays on from its place in the loop to the sound's end.
    voice->SetLoopState(false);
    EXPECT_FALSE(voice->GetLoopState());
    // wrap(3200) = 100 + fmod(3000, 100) = 100, so the voice leaves the loop at frame 100. It
    // sounds until frame 999, about 900 frames, and the 1600 rendered below are enough to reach
    // the end and earn a record.
    const double at = wrap(3200);
    out = Render(1600);
    EXPECT_LT(Worst(out, 0, 1600, ramp, [&](size_t i) { return at + i; }, [](size_t) { return 1.0; }), 1e-6);
    Tick();
    EXPECT_EQ(PopEnds(), (std::vector<EndRecord>{{handle, 4, false}}));
    EXPECT_FALSE(voice->GetLoopState()) << "not live";
    for (const std::string& line : log.Take()) ADD_FAILURE() << line;
}

TEST_F(Voices, LoopPointsAreClippedWithWarningsOnLiveVoicesOnly)
{
    cAudio_Sound& sound = MonoSound(std::vector<float>(3 * 48000, 0.1f), 48000);  // 3 seconds
    CNoise* voice = Audio_GetNoiseFromHandle(Play(sound, 1));
    ASSERT_NE(voice, nullptr);
    struct Step {
        bool start;  // which setter
        double value;
        // The values the getters must answer after the step. A stored end of 0 means that no end
        // is set and the sound's duration limits the start: a start of 5 is then clipped to 3.
        // Setting the end to 0 is therefore accepted without a warning even while the start is 2.
        double storedStart, storedEnd;
        const char* warning;  // nullptr: none
    } steps[] = {
        {true, -1, 0, 0, "3 Warning: Loop start was clipped to 0.000000 as it cannot be negative (-1.000000)\n"},
        {true, 5, 3, 0,
         "3 Warning: Loop start (5.000000) was clipped to 3.000000 as it cannot be greater than the loop end (3.000000)\n"},
        {true, 0, 0, 0, nullptr},
        {false, 2, 0, 2, nullptr},
        {true, 5, 2, 2,
         "3 Warning: Loop start (5.000000) was clipped to 2.000000 as it cannot be greater than the loop end (2.000000)\n"},
        {false, 0, 2, 0, nullptr},
        {false, -1, 2, 0,
         "3 Warning: Loop end (-1.000000) was clipped to 0.000000 as it cannot be less than the loop start (0.000000)\n"},
        {true, 1.5, 1.5, 0, nullptr},
        {false, 1, 1.5, 1.5,
         "3 Warning: Loop end (1.000000) was clipped to 1.500000 as it cannot be less than the loop start (1.500000)\n"},
        {false, 1.5, 1.5, 1.5, nullptr},
        {false, 10, 1.5, 3,
         "3 Warning: Loop end (10.000000) was clipped to 3.000000 as it cannot be greater than the duration\n"},
        {true, std::nan(""), 0, 3,
         "3 Warning: Loop start was clipped to 0.000000 as it cannot be negative (nan)\n"},
    };
    // The loop points reach the buffer in frames, so the buffer is looked up here to compare them
    // after the last step.
    ALbuffer* buffer = context->FindBuffer(static_cast<uint32_t>(sound.bufferName));
    ASSERT_NE(buffer, nullptr);
    // The order of the steps matters, as each works on the points left by the one before. An end
    // of 1 is raised to 1.5 only because the previous step put the start there; an equal start and
    // end are accepted.
    for (const Step& s : steps) {
        if (s.start) voice->SetLoopStart(s.value);
        else voice->SetLoopEnd(s.value);
        EXPECT_DOUBLE_EQ(voice->GetLoopStart(), s.storedStart) << s.value;
        EXPECT_DOUBLE_EQ(voice->GetLoopEnd(), s.storedEnd) << s.value;
        std::vector<std::string> expected;
        if (s.warning) expected.push_back(s.warning);
        // The log is emptied at every step, so a warning can't be credited to a later one.
        EXPECT_EQ(log.Take(), expected) << s.value;
    }
    // The source follows: its buffer's loop runs from the start to the end.
    EXPECT_EQ(buffer->loopStart, 0u);
    // The last two steps leave the end at 3 seconds and the start at 0, the latter because
    // not-a-number is treated like a negative start. At 48000 frames per second the end is frame
    // 144000.
    EXPECT_EQ(buffer->loopEnd, 3u * 48000);

    // A stopping voice is not live: its getters answer nothing and its
    // setters change nothing.
    Render(1600);
    Audio_StopSoundNoise(voice, false);
    // Stopping with false fades the voice out instead of cutting it off, so it still exists here
    // but counts as stopping.
    ASSERT_TRUE(voice->stopping);
    voice->SetLoopStart(1.0);
    voice->SetLoopEnd(2.0);
    voice->SetLoopState(true);
    // The fields are read directly because the getters answer 0 for a stopping voice, which would
    // hide a change. The stored end is still 3 although GetLoopEnd answers 0.
    EXPECT_EQ(voice->loopStart, 0.0);
    EXPECT_EQ(voice->loopEnd, 3.0);
    EXPECT_FALSE(voice->loop);
    EXPECT_EQ(voice->GetLoopEnd(), 0.0);
    EXPECT_TRUE(log.Take().empty());
}

// A step the source refuses is logged with its name, and the playback starts all the same: the
// handle still finds a voice and the other settings are in place.
TEST_F(Voices, PlainRequestLeavesTheSourceHeardEverywhereAndFailedStepsAreNamed)
{
    cAudio_Sound& sound = MonoSound(std::vector<float>(4800, 0.1f), 48000);
    AudioPlaybackProperties props(&sound, 2, 1.0f, false);
    props.gain = -1.0f;  // the source refuses it
    const int32_t handle = Audio_SoundPlay(props);
    CNoise* voice = Audio_GetNoiseFromHandle(handle);
    ASSERT_NE(voice, nullptr);
    const uint32_t source = VoiceSourceName(voice->sourceIndex);
    ALsource* s = context->FindSource(source);
    ASSERT_NE(s, nullptr);
    // A relative source is placed from the listener, so with position 0 it stays at the listener
    // wherever that moves.
    EXPECT_TRUE(s->relative);
    EXPECT_EQ(s->maxDistance, 100000.0f);
    EXPECT_EQ(std::vector<float>(s->position, s->position + 3), std::vector<float>(3, 0.0f));
    // 1 is OpenAL's default reference distance, and the clamped inverse model below is its default
    // too, so both show that the request left them alone.
    EXPECT_EQ(s->referenceDistance, 1.0f) << "a plain request sets no reference distance";
    EXPECT_EQ(s->distanceModel, AL_INVERSE_DISTANCE_CLAMPED) << "nor a distance model";
    EXPECT_EQ(s->sourceType, AL_STATIC);
    EXPECT_EQ(s->bus, mixer.GetMainBus());
    const std::vector<std::string> lines = log.Take();
    // Exactly one line shows that the refused gain disturbed no other step. It also has to hold
    // before lines[0] is read.
    ASSERT_EQ(lines.size(), 1u);
    const std::string expected = "2 OpenAL Error: 40963 (Invalid value)\n    After: Setting source gain\n"
                                 "    In file: QXAL/src/Audio_Noise\n    In function: ConfigureSource\n    On line: ";
    // Only the beginning is compared, up to the number after "On line: ", so moving code within
    // ConfigureSource's file does not break the test.
    EXPECT_EQ(lines[0].substr(0, expected.size()), expected);

    // An audio queue never loops.
    cAudio_Sound queue;
    queue.audioQueue = true;
    CNoise loose;
    loose.LoadProps(AudioPlaybackProperties(&queue, 200001, 1.0f, true));
    EXPECT_FALSE(loose.loop);
    // LoadProps draws the next handle itself, even for a CNoise that was never handed out as a
    // voice.
    EXPECT_EQ(loose.voiceHandle, handle + 1);
    log.Take();
}

TEST_F(Voices, FadedStopGivesOneStoppedRecordAndFreesTheVoiceWhenSilent)
{
    cAudio_Sound& sound = MonoSound(Sine(48000, 200, 0.5), 48000);
    const int32_t a = Play(sound, 9);
    // The second playback keeps its voice busy throughout, so when the third play gets voiceA
    // back, it is because the fade has freed it.
    const int32_t b = Play(sound, 9);
    CNoise* voiceA = Audio_GetNoiseFromHandle(a);
    ASSERT_NE(voiceA, nullptr);
    Render(1600);
    Audio_StopSoundNoise(voiceA, false);
    EXPECT_TRUE(voiceA->stopping);
    // The lowest finite float puts a fading voice below any ordinary request, which makes it the
    // first choice when a voice has to be stolen.
    EXPECT_EQ(voiceA->priority, -FLT_MAX);
    Audio_StopSoundNoise(voiceA, false);  // again: nothing more
    Render(3200);                         // the fade ends and the mixer reports the source
    Tick();
    EXPECT_FALSE(voiceA->active);
    // A new play reuses the faded voice; its source's old end is not
    // counted for it.
    const int32_t c = Play(sound, 9);
    EXPECT_EQ(Audio_GetNoiseFromHandle(c), voiceA);
    Audio_StopSoundNoise(Audio_GetNoiseFromHandle(b), true);
    Render(1600);
    Tick();
    // Two stops of the first playback still give one record, and the records come in the order of
    // the stops. A third one for the new playback here would mean that the old end was charged to
    // it.
    EXPECT_EQ(PopEnds(), (std::vector<EndRecord>{{a, 9, true}, {b, 9, true}}));
    Audio_StopSoundNoise(voiceA, true);
    Tick();
    // No block is rendered between this stop and the tick: an immediate stop gets its record
    // without the mixer's help.
    EXPECT_EQ(PopEnds(), (std::vector<EndRecord>{{c, 9, true}}));
    for (const std::string& line : log.Take()) ADD_FAILURE() << line;
}

TEST_F(Voices, PlaybackStartedRightAfterAStopIsNotEndedByIt)
{
    cAudio_Sound& sound = MonoSound(Sine(48000, 200, 0.5), 48000);
    const int32_t a = Play(sound, 6);
    CNoise* voice = Audio_GetNoiseFromHandle(a);
    Render(1600);
    // Stopped and handed out again within one frame: the same voice and
    // source carry the next playback before the mixer has run.
    Audio_StopSoundNoise(voice, true);
    const int32_t b = Play(sound, 6);
    // The old and new playbacks differ only by handle; the CNoise is the same object. Code that
    // keeps the pointer over a stop can't tell them apart without asking for the handle.
    ASSERT_EQ(Audio_GetNoiseFromHandle(b), voice);
    Render(1600);
    Tick();
    // Only the first handle may appear. Its source was stopped and started again before a block
    // was mixed, so an end noticed late must not be taken for the end of the second playback.
    EXPECT_EQ(PopEnds(), (std::vector<EndRecord>{{a, 6, true}}));
    EXPECT_TRUE(Audio_NoiseIsPlaying(voice)) << "the new playback goes on";
    Audio_StopSoundNoise(voice, true);
    Render(1600);
    Tick();
    EXPECT_EQ(PopEnds(), (std::vector<EndRecord>{{b, 6, true}}));
    for (const std::string& line : log.Take()) ADD_FAILURE() << line;
}

TEST_F(Voices, WhenEveryVoiceIsTakenTheLowestPriorityBelowTheRequestIsStolen)
{
    Engine::SetVoiceCount(2);
    cAudio_Sound& sound = MonoSound(Sine(48000, 300, 0.5), 48000);
    CEmitter emitter;
    // The third argument is the priority: 2 for this voice and 5 for the next, which fill both
    // places.
    AudioPlaybackProperties onEmitter(&sound, 1, 2.0f, false);
    onEmitter.kind = AudioPlaybackProperties::OnEmitter;
    onEmitter.emitter = &emitter;
    const int32_t a = Audio_SoundPlay(onEmitter);
    ASSERT_EQ(emitter.voices.size(), 1u);
    const int32_t b = Audio_SoundPlay(AudioPlaybackProperties(&sound, 1, 5.0f, false));
    // The lowest priority playing is 2, which is not below 1, so the request is refused with -1
    // and nothing is stopped for it.
    EXPECT_EQ(Audio_SoundPlay(AudioPlaybackProperties(&sound, 1, 1.0f, false)), -1) << "nothing below priority 1";
    // With priority 3 the voice at 2 can be taken, while the one at 5 stays. The number of voices
    // remains 2.
    const int32_t c = Audio_SoundPlay(AudioPlaybackProperties(&sound, 1, 3.0f, false));
    ASSERT_NE(c, -1);
    EXPECT_EQ(VoiceList().size(), 2u);
    EXPECT_EQ(Audio_GetNoiseFromHandle(a), nullptr);
    EXPECT_NE(Audio_GetNoiseFromHandle(b), nullptr);
    EXPECT_EQ(std::count(emitter.voices.begin(), emitter.voices.end(), nullptr), 1)
        << "the stolen voice left its emitter, which keeps the empty slot";
    Render(1600);
    Tick();
    // A stolen playback ends like a stopped one, with a single record. The refused request never
    // started and leaves none.
    EXPECT_EQ(PopEnds(), (std::vector<EndRecord>{{a, 1, true}}));
    for (const std::string& line : log.Take()) ADD_FAILURE() << line;
}

TEST_F(Voices, DebugModeKeepsACopyOfTheLastMix)
{
    cAudio_Sound& sound = MonoSound(Sine(4800, 500, 0.5), 48000);
    Play(sound, 1);
    Render(1600);
    EXPECT_EQ(Engine::AcquireDebugSignal().GetNumFrames(), 0) << "nothing is copied while the mode is off";
    // Each acquire is paired with a release, even when the copy was empty, and the reference must
    // not be used after it.
    Engine::ReleaseDebugSignal();
    Engine::SetDebugMode(true);
    const std::vector<float> out = Render(1600);
    const SignalBuffer& copy = Engine::AcquireDebugSignal();
    ASSERT_EQ(copy.GetNumChannels(), 2);
    ASSERT_EQ(copy.GetNumFrames(), 1600);
    // The copy is interleaved like the rendered block and equal to it bit for bit, so no tolerance
    // is needed.
    EXPECT_EQ(std::vector<float>(copy.GetData(), copy.GetData() + out.size()), out);
    Engine::ReleaseDebugSignal();
}

TEST(VoiceEngine, EveryCallAnswersNeutrallyWithoutAnEngine)
{
    // The case depends on earlier tests having freed their engine, which is why the tests below
    // end with FreeInst.
    ASSERT_FALSE(Engine::HasInst());
    Engine::Suspend();
    Engine::Unsuspend();
    Engine::SetVoiceCount(10);
    Engine::TickSyncGroups();
    Engine::SetDebugMode(true);
    // A null signal with a claimed 10 frames is harmless here, because without an engine the
    // samples are never read.
    Engine::StoreDebugSignal(nullptr, 2, 10);
    Engine::ReleaseDebugSignal();
    Engine::PushDecodingTaskMessage(400001, {DecodingTask::Stop, 1.0});
    EXPECT_FALSE(Engine::IsSuspended());
    EXPECT_EQ(Engine::GetVoiceCount(), 0u);
    EXPECT_EQ(Engine::GetBufferQueue(), nullptr);
    EXPECT_EQ(Engine::GetDecodingThreadPool(), nullptr);
    EXPECT_EQ(Engine::GetFileManager(), nullptr);
    EXPECT_EQ(Engine::CreateSyncGroup(true), -1);
    EXPECT_FALSE(Engine::DestroySyncGroup(0));
    EXPECT_EQ(Engine::GetSyncGroup(0), nullptr);
    EXPECT_TRUE(Engine::GetSyncGroups().empty());
    EXPECT_FALSE(Engine::GetDebugMode());
    // The call returns a reference, so even without an engine there has to be an object behind it;
    // its data pointer is null.
    EXPECT_EQ(Engine::AcquireDebugSignal().GetData(), nullptr);
    EXPECT_FALSE(Engine::HasInst()) << "only GetInst makes an engine";
}

TEST(VoiceEngine, VoiceCountSetsTheQueuesAndRestartsTheDecoders)
{
    Engine::GetInst();
    EXPECT_EQ(Engine::GetVoiceCount(), 128u);
    EXPECT_EQ(Engine::GetBufferQueuePool()->QueueCount(), 64u);
    struct Case {
        uint64_t voices;
        // Up to 32 voices there is one queue per voice; above that, half as many queues as voices,
        // but at least 32. So 40 voices would give 20 and get 32, and 129 give 64, as the half is
        // rounded down.
        size_t queues;
    } cases[] = {{0, 0}, {20, 20}, {31, 31}, {32, 32}, {40, 32}, {63, 32}, {64, 32}, {129, 64}, {128, 64}};
    for (const Case& c : cases) {
        Engine::SetVoiceCount(c.voices);
        EXPECT_EQ(Engine::GetVoiceCount(), c.voices);
        EXPECT_EQ(Engine::GetBufferQueuePool()->QueueCount(), c.queues) << c.voices;
        // Nothing is streaming, so every queue must be free after each change; one fewer would
        // mean a queue lost in the rebuild.
        EXPECT_EQ(Engine::GetBufferQueuePool()->FreeQueueCount(), c.queues) << c.voices;
        // The number of workers does not follow the number of voices: it is four even with 0
        // voices and no queues.
        EXPECT_EQ(Engine::GetDecodingThreadPool()->ThreadCount(), 4u) << c.voices;
    }
    // Suspending parks all four workers; resuming without a suspend leaves
    // the pool alone.
    Engine::Unsuspend();
    EXPECT_FALSE(Engine::IsSuspended());
    Engine::Suspend();
    EXPECT_TRUE(Engine::IsSuspended());
    EXPECT_EQ(Engine::GetDecodingThreadPool()->SuspendedCount(), 4u);
    Engine::Unsuspend();
    EXPECT_FALSE(Engine::IsSuspended());
    EXPECT_EQ(Engine::GetDecodingThreadPool()->SuspendedCount(), 0u);
    Engine::FreeInst();
    EXPECT_FALSE(Engine::HasInst());
}

TEST(VoiceEngine, SyncGroupSlotsAreReusedFromTheFirstEmptyOne)
{
    Engine::GetInst();
    EXPECT_EQ(Engine::CreateSyncGroup(false), 0);
    EXPECT_EQ(Engine::CreateSyncGroup(true), 1);
    EXPECT_EQ(Engine::CreateSyncGroup(false), 2);
    EXPECT_TRUE(Engine::DestroySyncGroup(1));
    EXPECT_EQ(Engine::GetSyncGroup(1), nullptr);
    // The ids are a slot already emptied, a negative one, the first past the three slots, and one
    // far outside. All are refused without touching the groups.
    for (int32_t id : {1, -1, 3, 99}) EXPECT_FALSE(Engine::DestroySyncGroup(id)) << id;
    EXPECT_EQ(Engine::CreateSyncGroup(true), 1);
    ASSERT_NE(Engine::GetSyncGroup(1), nullptr);
    EXPECT_TRUE(Engine::GetSyncGroup(1)->GetLoop());
    // With slot 1 filled again there is no gap left, so the list grows and the new group gets
    // index 3.
    EXPECT_EQ(Engine::CreateSyncGroup(false), 3);
    EXPECT_EQ(Engine::GetSyncGroups().size(), 4u);
    Engine::FreeInst();
}

TEST(VoiceEngine, DebugSignalHeldCopyNeverChangesUnderItsReader)
{
    DebugSignal signal;
    const float one[4] = {1, 2, 3, 4}, two[4] = {5, 6, 7, 8}, three[4] = {9, 9, 9, 9};
    const int32_t start = signal.WriteIndex();
    signal.Store(one, 2, 2);
    signal.Store(two, 2, 2);
    // The write index alternates between two values, so after two stores it is back where it
    // began.
    EXPECT_EQ(signal.WriteIndex(), start) << "two stores flip twice";
    const SignalBuffer& held = signal.Acquire();
    EXPECT_EQ(std::vector<float>(held.GetData(), held.GetData() + 4), std::vector<float>(two, two + 4));
    EXPECT_EQ(held.GetNumChannels(), 2);
    EXPECT_EQ(held.GetNumFrames(), 2);
    // Three stores are made while the reader holds its buffer. If they went on flipping, at least
    // one would land in the held buffer and turn its values into 9.
    for (int i = 0; i < 3; ++i) signal.Store(three, 2, 2);
    EXPECT_EQ(std::vector<float>(held.GetData(), held.GetData() + 4), std::vector<float>(two, two + 4));
    // Samples are interleaved in twos, so (1, 1) is element 1 * 2 + 1 = 3 of the held copy, the 8.
    // An index of 2 is one past the end and answers 0 instead of reading beyond the data.
    EXPECT_EQ(held.Read(1, 1), 8.0f);
    EXPECT_EQ(held.Read(2, 0), 0.0f) << "outside the buffer";
    signal.Release();
    signal.Store(one, 2, 2);
    const SignalBuffer& next = signal.Acquire();
    // Once released, the next store reaches the reader again: the values are the newest ones, not
    // the nines stored during the hold.
    EXPECT_EQ(std::vector<float>(next.GetData(), next.GetData() + 4), std::vector<float>(one, one + 4));
    signal.Release();
}

}  // namespace
