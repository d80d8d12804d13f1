// Track evaluation: which field of the evaluation record each parameter
// sub-track fills and which bit it sets, creation tracks giving their value
// once while the node keeps what script wrote, the frames travelled at an
// animated image speed, effect and bus parameters reaching the audio
// track's bus, the keyframe active at a time and a sprite's frame at a
// time.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "audio/front/AudioBusStructs.h"
#include "audio/front/AudioEntries.h"
#include "audio/front/AudioFront.h"
#include "audio/lib/Hooks.h"
#include "core/CollectorHooks.h"
#include "core/CollectorState.h"
#include "core/RunSwitches.h"
#include "core/WeakRef.h"
#include "sequence/KeyframeStore.h"
#include "sequence/SequenceObject.h"
#include "sequence/SequenceTracks.h"
#include "sequence/TrackEval.h"
#include "support/CaptureConsole.h"

namespace {

// Files every key in a channel map under its channel number and hands the map to the store as one
// keyframe that starts at key and lasts length. Note the argument order of AddKeyframe: stretch
// comes first, then a flag these tests leave false, then the channels, and only then key and
// length.
template <typename Key>
void AddFrame(KeyframeStore<Key>* store, float key, float length, bool stretch,
              std::vector<std::pair<int32_t, Key*>> keys)
{
    auto channels = std::make_unique<KeyChannelMap<Key>>();
    for (auto& [channel, k] : keys) {
        // The number is written into the key as well as used for the map, so that the key and its
        // place in the map agree.
        k->m_channel = channel;
        channels->Insert(channel, k);
    }
    // ASSERT_TRUE in a helper returns from the helper only: the test is marked failed, but its
    // caller goes on with a track that lacks this keyframe.
    ASSERT_TRUE(store->AddKeyframe(stretch, false, std::move(channels), key, length));
}

// Holds what the tests share: a console that captures output in place of the two global ones, and
// the list of objects registered as global so that the collector leaves them alone. SetUp and
// TearDown must stay in step, as what they change is process-wide and would leak into later tests.
class TrackEvalTest : public ::testing::Test {
public:
    void SetUp() override
    {
        m_release = g_pReleaseConsole;
        m_debug = g_pDebugConsole;
        g_pReleaseConsole = &m_console;
        g_pDebugConsole = &m_console;
    }
    void TearDown() override
    {
        // Audio is shut down before its hooks are cleared, so Audio_Quit still runs with whatever
        // hooks were installed. The state check is needed because only one test here starts audio.
        for (QXObjectBase* o : m_roots) RemoveGlobalObject(o);
        if (Audio_GetFrontState() == kAudioReady) Audio_Quit();
        QXAL_SetAllocatorFunctions(nullptr);
        QXAL_SetFilesystemFunctions(nullptr);
        QXAL_SetLogFunctions(nullptr);
        QXAL_SetMutexFunctions(nullptr);
        QXAL_SetThreadFunctions(nullptr);
        // m_console dies with the fixture, so the global pointers must not keep pointing at it.
        // They are put back last, after the steps that might still print.
        g_pReleaseConsole = m_release;
        g_pDebugConsole = m_debug;
    }
    // Registers the object as global until TearDown and returns it, so that it can wrap a new
    // expression. Tracks added under a kept parent are not registered themselves. Do not also
    // remove a kept object by hand, since TearDown removes each entry of m_roots.
    template <typename T>
    T* Keep(T* object)
    {
        AddGlobalObject(object);
        m_roots.push_back(object);
        return object;
    }
    // A real sub-track of parent driving builtin, one keyframe over the
    // whole timeline with one value per channel.
    template <typename Track = CSequenceRealTrack>
    Track* Child(CSequenceBaseTrack* parent, int32_t builtin, std::vector<float> values, bool creation = false)
    {
        // Since the single keyframe covers 0 to 100 with one key per channel, the head chosen by a
        // test inside that range does not affect the value it reads.
        auto* track = new Track();
        track->m_builtinName = builtin;
        track->m_isCreationTrack = creation;
        track->m_interpolation = 1;
        std::vector<std::pair<int32_t, typename Track::KeyType*>> keys;
        // The position in values is the channel: {10, 20} gives channel 0 the value 10 and channel
        // 1 the value 20.
        for (size_t c = 0; c < values.size(); ++c) {
            auto* key = new typename Track::KeyType();
            key->m_value = values[c];
            keys.push_back({int32_t(c), key});
        }
        // An empty list gives a track with no keyframe at all, not one with an empty keyframe. The
        // audio test uses this to see an effect's defaults.
        if (!keys.empty()) AddFrame(track->Keyframes(), 0, 100, false, keys);
        parent->AddTrack(track, true);
        return track;
    }
    // The colour counterpart of Child, with one key on channel 0. The word holds red in its lowest
    // byte, then green, blue and alpha: 0x800000FF is red 255, green 0, blue 0, alpha 128.
    CSequenceColorTrack* ColourChild(CSequenceBaseTrack* parent, int32_t builtin, uint32_t word)
    {
        auto* track = new CSequenceColorTrack();
        track->m_builtinName = builtin;
        auto* key = new CColorTrackKey();
        key->m_colour = word;
        AddFrame(track->Keyframes(), 0, 100, false, std::vector<std::pair<int32_t, CColorTrackKey*>>{{0, key}});
        parent->AddTrack(track, true);
        return track;
    }

    std::vector<QXObjectBase*> m_roots;
    CaptureConsole m_console;
    TConsole* m_release = nullptr;
    TConsole* m_debug = nullptr;
};

// Used both as the mask passed down to EvaluateTrack, where no bit is withheld, and once as a
// plain colour word.
constexpr uint32_t kAllOnes = 0xFFFFFFFFu;
// The 1 is widened before the shift because built-in numbers here go up to 33, and shifting a
// 32-bit value that far is undefined.
uint64_t Bit(int32_t n) { return uint64_t(1) << n; }

// Each row hangs sub-tracks under a new graphic track, evaluates it once and compares the fields,
// the whole setMask and the whole animFlags. The bit expected for a sub-track is the one numbered
// like its m_builtinName, however many channels it has: position, number 14, fills two fields but
// sets only bit 14.
TEST_F(TrackEvalTest, EachParameterFillsItsFieldAndBit)
{
    // The lambdas capture nothing, so add is given the fixture to reach Child and ColourChild. The
    // masks are compared for equality, which means a row must list every bit its sub-tracks set.
    struct Row {
        const char* what;
        std::function<void(TrackEvalTest&, CSequenceBaseTrack*)> add;
        std::function<void(const TrackEval&)> check;
        uint64_t setMask;
        uint8_t animFlags;
    };
    const Row rows[] = {
        {"gain", [](auto& t, auto* p) { t.Child(p, 5, {0.5f}); }, [](const TrackEval& e) { EXPECT_EQ(e.gain, 0.5f); }, Bit(5), 0},
        {"pitch", [](auto& t, auto* p) { t.Child(p, 6, {2}); }, [](const TrackEval& e) { EXPECT_EQ(e.pitch, 2); }, Bit(6), 0},
        {"falloff", [](auto& t, auto* p) { t.Child(p, 7, {1, 2, 3}); },
         [](const TrackEval& e) {
             // Channels 0, 1 and 2 go to the reference, the maximum and the factor in that order.
             EXPECT_EQ(e.falloffRef, 1);
             EXPECT_EQ(e.falloffMax, 2);
             EXPECT_EQ(e.falloffFactor, 3);
         },
         Bit(7), 0},
        {"rotation", [](auto& t, auto* p) { t.Child(p, 8, {45}); }, [](const TrackEval& e) { EXPECT_EQ(e.rotation, 45); }, Bit(8), 0},
        {"position", [](auto& t, auto* p) { t.Child(p, 14, {10, 20}); },
         [](const TrackEval& e) {
             EXPECT_EQ(e.posx, 10);
             EXPECT_EQ(e.posy, 20);
         },
         Bit(14), 0},
        {"scale", [](auto& t, auto* p) { t.Child(p, 15, {2, 3}); },
         [](const TrackEval& e) {
             EXPECT_EQ(e.scalex, 2);
             EXPECT_EQ(e.scaley, 3);
         },
         Bit(15), 0},
        {"origin", [](auto& t, auto* p) { t.Child(p, 16, {4, 5}); },
         [](const TrackEval& e) {
             EXPECT_EQ(e.xorigin, 4);
             EXPECT_EQ(e.yorigin, 5);
         },
         Bit(16), 0},
        {"image index", [](auto& t, auto* p) { t.Child(p, 18, {3}); }, [](const TrackEval& e) { EXPECT_EQ(e.imageindex, 3); },
         Bit(18), kTrackEvalImageIndexGiven},
        {"frame size", [](auto& t, auto* p) { t.Child(p, 20, {64, 32}); },
         [](const TrackEval& e) {
             // Frame size and the spacings have no named field here; they are read with
             // ResultFloat by index, while the other text values sit in eval.text.
             EXPECT_EQ(e.ResultFloat(kTrackEvalFrameSizeX), 64);
             EXPECT_EQ(e.ResultFloat(kTrackEvalFrameSizeY), 32);
         },
         Bit(20), 0},
        {"spacings", [](auto& t, auto* p) { t.Child(p, 21, {1.5f}), t.Child(p, 22, {2.5f}), t.Child(p, 23, {3.5f}); },
         [](const TrackEval& e) {
             EXPECT_EQ(e.ResultFloat(kTrackEvalCharacterSpacing), 1.5f);
             EXPECT_EQ(e.ResultFloat(kTrackEvalLineSpacing), 2.5f);
             EXPECT_EQ(e.ResultFloat(kTrackEvalParagraphSpacing), 3.5f);
             // No sub-track 24 is present in this row, so the thickness must keep its starting 0.
             EXPECT_EQ(e.text.thickness, 0);
         },
         Bit(21) | Bit(22) | Bit(23), 0},
        {"text sizes", [](auto& t, auto* p) {
             // The numbers missing between 24 and 32 are 25, 28 and 30, which are colours and are
             // covered by the text colours row.
             t.Child(p, 24, {2}), t.Child(p, 26, {3}), t.Child(p, 27, {40}), t.Child(p, 29, {5}), t.Child(p, 31, {6});
             t.Child(p, 32, {7, 8});
         },
         [](const TrackEval& e) {
             EXPECT_EQ(e.text.thickness, 2);
             EXPECT_EQ(e.text.glowStart, 3);
             EXPECT_EQ(e.text.glowEnd, 40);
             EXPECT_EQ(e.text.outlineDist, 5);
             EXPECT_EQ(e.text.shadowSoftness, 6);
             EXPECT_EQ(e.text.shadowOffsetX, 7);
             EXPECT_EQ(e.text.shadowOffsetY, 8);
         },
         Bit(24) | Bit(26) | Bit(27) | Bit(29) | Bit(31) | Bit(32), 0},
        {"colour add and multiply", [](auto& t, auto* p) { t.ColourChild(p, 9, 0xFF00FF00u), t.ColourChild(p, 10, 0x00FF00FFu); },
         [](const TrackEval& e) {
             // Colour bytes become fractions in the order red, green, blue, alpha. 0xFF00FF00 has
             // green and alpha at 255, giving 0, 1, 0, 1; 0x00FF00FF is the reverse.
             const float add[4] = {0, 1, 0, 1};
             const float mul[4] = {1, 0, 1, 0};
             for (int i = 0; i < 4; ++i) EXPECT_EQ(e.coloradd[i], add[i]) << i;
             for (int i = 0; i < 4; ++i) EXPECT_EQ(e.colormultiply[i], mul[i]) << i;
         },
         Bit(9) | Bit(10), 0},
        {"text colours", [](auto& t, auto* p) {
             t.ColourChild(p, 25, 0x800000FFu), t.ColourChild(p, 28, 0x4000FF00u);
             t.ColourChild(p, 30, 0xFFFF0000u), t.ColourChild(p, 33, 0x01020304u);
         },
         [](const TrackEval& e) {
             // Text colours stay as bytes, unlike the add and multiply colours. The shadow word
             // 0x01020304 has four different bytes, so its result 4, 3, 2, 1 pins down the byte
             // order.
             const uint8_t core[4] = {255, 0, 0, 128};
             const uint8_t glow[4] = {0, 255, 0, 64};
             const uint8_t outline[4] = {0, 0, 255, 255};
             const uint8_t shadow[4] = {4, 3, 2, 1};
             for (int i = 0; i < 4; ++i) {
                 EXPECT_EQ(e.text.coreColour[i], core[i]) << i;
                 EXPECT_EQ(e.text.glowColour[i], glow[i]) << i;
                 EXPECT_EQ(e.text.outlineColour[i], outline[i]) << i;
                 EXPECT_EQ(e.text.shadowColour[i], shadow[i]) << i;
             }
             // The alpha byte is also given as a fraction of 255 in a field of its own: 0x80 is
             // 128, so coreAlpha is 128 / 255, about 0.502.
             EXPECT_FLOAT_EQ(e.text.coreAlpha, 128.0f / 255.0f);
             EXPECT_FLOAT_EQ(e.text.glowAlpha, 64.0f / 255.0f);
             EXPECT_FLOAT_EQ(e.text.outlineAlpha, 1.0f);
             EXPECT_FLOAT_EQ(e.text.shadowAlpha, 1.0f / 255.0f);
         },
         Bit(25) | Bit(28) | Bit(30) | Bit(33), 0},
        // Children of the wrong type, bool tracks, disabled tracks and names
        // that drive nothing give nothing and set no bit.
        {"ignored", [](auto& t, auto* p) {
             // Number 5 filled gain in the first row from a real track; the same number on a
             // colour track must not.
             t.ColourChild(p, 5, kAllOnes);
             auto* flag = new CSequenceBoolTrack();
             flag->m_builtinName = 8;
             p->AddTrack(flag, true);
             t.Child(p, 12, {9});
             // The key holds 9 for the rotation, so a 0 below shows that the disabled override
             // kept the track from being evaluated into the record.
             t.Child(p, 8, {9})->SetOverride(new TrackOverride(kSeqOverrideDisabled));
         },
         [](const TrackEval& e) {
             // These are the values a new record starts with: gain 1, rotation 0.
             EXPECT_EQ(e.gain, 1);
             EXPECT_EQ(e.rotation, 0);
         },
         0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A new track and a new record for each row keep one row's bits and values out of the
        // next.
        auto* graphic = Keep(new CSequenceGraphicTrack());
        row.add(*this, graphic);
        TrackEval eval;
        graphic->EvaluateTrack(50, 100, eval, kAllOnes);
        row.check(eval);
        EXPECT_EQ(eval.setMask, row.setMask);
        EXPECT_EQ(eval.animFlags, row.animFlags);
    }
}

// Two position children write the same fields, and the one added last decides. Once that one is a
// creation track, the ordinary child added before it decides instead.
TEST_F(TrackEvalTest, LaterChildrenWinUnlessTheyAreCreationTracks)
{
    auto* graphic = Keep(new CSequenceGraphicTrack());
    Child(graphic, 14, {1, 2});
    CSequenceRealTrack* second = Child(graphic, 14, {3, 4});
    TrackEval eval;
    graphic->EvaluateTrack(5, 100, eval, kAllOnes);
    EXPECT_EQ(eval.posx, 3);
    EXPECT_EQ(eval.posy, 4);

    second->m_isCreationTrack = true;
    // A new record is used because evaluation leaves state in evalMask and in the fields; reusing
    // the first would mix the two cases.
    TrackEval fresh;
    graphic->EvaluateTrack(5, 100, fresh, kAllOnes);
    EXPECT_EQ(fresh.posx, 1);
    EXPECT_EQ(fresh.posy, 2);
    // Both children drive number 14, so they share a single bit.
    EXPECT_EQ(fresh.setMask, Bit(14));
}

// Follows one record through several evaluations. evalMask carries over from one to the next and
// tells which creation values were already given, while setMask describes the latest evaluation
// only. The steps depend on each other, so their order matters.
TEST_F(TrackEvalTest, CreationTrackGivesItsValueOnceWhileTheMaskKeepsIt)
{
    auto* graphic = Keep(new CSequenceGraphicTrack());
    Child(graphic, 8, {30}, /*creation*/ true);
    Child(graphic, 16, {4, 5}, /*creation*/ true);
    TrackEval eval;
    graphic->EvaluateTrack(5, 100, eval, kAllOnes);
    EXPECT_EQ(eval.rotation, 30);
    EXPECT_EQ(eval.evalMask, Bit(8));  // the origin is never remembered
    EXPECT_EQ(eval.setMask, Bit(8) | Bit(16));

    // Script changes stay; the origin is given again every time.
    eval.rotation = 99;
    // 7 stands in for a script change that must be lost: the next evaluation writes the creation
    // value 4 over it.
    eval.xorigin = 7;
    graphic->EvaluateTrack(6, 100, eval, kAllOnes);
    EXPECT_EQ(eval.rotation, 99);
    EXPECT_EQ(eval.xorigin, 4);
    // Bit 8 is gone because the rotation was not given this time, although its creation track is
    // still there.
    EXPECT_EQ(eval.setMask, Bit(16));

    // A parent that sets the rotation itself takes the bit out of the mask
    // passed down: the creation value is given again.
    graphic->EvaluateTrack(7, 100, eval, kAllOnes & ~uint32_t(Bit(8)));
    // The value 99 from before is overwritten. The bit does not stay in evalMask either, since the
    // mask passed down lacks it.
    EXPECT_EQ(eval.rotation, 30);
    EXPECT_EQ(eval.evalMask, 0u);

    // Without an origin child the origin is 0 after every evaluation.
    auto* bare = Keep(new CSequenceGraphicTrack());
    TrackEval plain;
    // Values other than 0 are put in first, so that the zeros below can only come from the
    // evaluation. No bit is set for this reset.
    plain.xorigin = 5;
    plain.yorigin = 6;
    bare->EvaluateTrack(1, 100, plain, kAllOnes);
    EXPECT_EQ(plain.xorigin, 0);
    EXPECT_EQ(plain.yorigin, 0);
    EXPECT_EQ(plain.setMask, 0u);
    EXPECT_EQ(plain.posx, 0);
}

// A colour track without keys still counts as setting its field: it writes the colour that changes
// nothing, 0 for the added one and 1 for the multiplied one, and sets its bit.
TEST_F(TrackEvalTest, ColourChildrenWithoutKeysResetTheirFields)
{
    auto* graphic = Keep(new CSequenceGraphicTrack());
    for (int32_t builtin : {9, 10}) {
        auto* colour = new CSequenceColorTrack();
        colour->m_builtinName = builtin;
        graphic->AddTrack(colour, true);
    }
    TrackEval eval;
    // Starting from 0.5, which is neither expected result, shows that both fields are really
    // written.
    for (int i = 0; i < 4; ++i) eval.coloradd[i] = eval.colormultiply[i] = 0.5f;
    graphic->EvaluateTrack(1, 100, eval, kAllOnes);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(eval.coloradd[i], 0.0f);
        EXPECT_EQ(eval.colormultiply[i], 1.0f);
    }
    EXPECT_EQ(eval.setMask, Bit(9) | Bit(10));
}

// animDistance is the time since the start of the graphic track's active keyframe times the image
// speed, or -1 when no keyframe is active.
TEST_F(TrackEvalTest, ImageSpeedGivesTheFramesTravelledInTheActiveKeyframe)
{
    auto* graphic = Keep(new CSequenceGraphicTrack());
    AddFrame(graphic->Keyframes(), 10, 10, false, std::vector<std::pair<int32_t, CGraphicTrackKey*>>{{0, new CGraphicTrackKey()}});
    // Speed 2 keyed at 0 for 5 frames, held afterwards.
    auto* speed = new CSequenceRealTrack();
    speed->m_builtinName = 17;
    auto* key = new CRealTrackKey();
    key->m_value = 2;
    AddFrame(speed->Keyframes(), 0, 5, false, std::vector<std::pair<int32_t, CRealTrackKey*>>{{0, key}});
    graphic->AddTrack(speed, true);

    // The keyframe covers 10 to 20 and the speed is 2 throughout. Head 15 gives (15 - 10) * 2 = 10
    // and head 10 gives 0. Heads 5 and 25 lie outside, so they give -1, while the speed, its flag
    // and its bit are given all the same.
    const struct {
        float head;
        float distance;
    } cases[] = {{15, 10}, {10, 0}, {5, -1}, {25, -1}};
    for (const auto& c : cases) {
        TrackEval eval;
        graphic->EvaluateTrack(c.head, 30, eval, kAllOnes);
        EXPECT_EQ(eval.imagespeed, 2);
        EXPECT_FLOAT_EQ(eval.animDistance, c.distance) << c.head;
        EXPECT_EQ(eval.animFlags, kTrackEvalImageSpeedGiven);
        EXPECT_EQ(eval.setMask, Bit(17));
    }
    // Not known for a track other than a graphic or instance track.
    auto* text = Keep(new CSequenceTextTrack());
    Child(text, 17, {2});
    TrackEval eval;
    text->EvaluateTrack(15, 30, eval, kAllOnes);
    EXPECT_EQ(eval.animDistance, -1);
}

// Evaluating the audio track creates its bus and the effects of its children, then writes the
// keyed values into their parameters. The structs are null-checked with ASSERT because the lines
// after them dereference the pointers.
TEST_F(TrackEvalTest, EffectAndBusChildrenDriveTheAudioTracksBus)
{
    // Audio has to be running before the track is evaluated; TearDown shuts it down again.
    Audio_Init();
    ASSERT_EQ(Audio_GetFrontState(), kAudioReady);
    auto* audio = Keep(new CSequenceAudioTrack());
    // Gain effect: 0 bypass, 1 gain; the bus: 0 bypass, 1 gain.
    auto* gain = Child<CSequenceAudioEffectTrack>(audio, 38, {0, 0.25f});
    // Has no keys, so its parameters should come from the descriptor table alone.
    auto* reverb = Child<CSequenceAudioEffectTrack>(audio, 44, {});
    Child<CSequenceAudioEffectTrack>(audio, 34, {0, 0.5f});
    TrackEval eval;
    audio->EvaluateTrack(5, 100, eval, kAllOnes);

    ASSERT_NE(audio->m_busStruct, nullptr);
    ASSERT_NE(gain->m_effectStruct, nullptr);
    ASSERT_NE(reverb->m_effectStruct, nullptr);
    // The built-in number selects the effect type: 38 makes type 2 and 44 makes type 5. Number 34
    // makes no effect; its keys go to the bus's own parameters.
    EXPECT_EQ(gain->m_effectStruct->m_type, 2);
    EXPECT_EQ(reverb->m_effectStruct->m_type, 5);
    // The first effect takes the highest slot.
    EXPECT_EQ(audio->m_busStruct->GetEffect(7), gain->m_effectStruct);
    // Slots are handed out downwards in child order, 7 and then 6. Slot 5 is checked further down
    // to show that a second evaluation takes no more.
    EXPECT_EQ(audio->m_busStruct->GetEffect(6), reverb->m_effectStruct);
    // Channel numbers are parameter indices: the value on channel 1 arrives in parameter 1 of the
    // effect, and likewise of the bus.
    EXPECT_NEAR(gain->m_effectStruct->GetParams()[1], 0.25, 1e-6);
    EXPECT_NEAR(audio->m_busStruct->GetParams()[1], 0.5, 1e-6);
    // A reverb without keys keeps its defaults (passed through single
    // precision on the way).
    int32_t count = 0;
    const AudioParamDescriptor* table = AudioEffect_ParamDescriptors(5, &count);
    for (int32_t i = 0; i < count; ++i)
        EXPECT_EQ(reverb->m_effectStruct->GetParams()[size_t(i)], double(float(table[i].defaultValue))) << i;
    // Effect and bus values go straight to the audio structs, so the record reports nothing as
    // set.
    EXPECT_EQ(eval.setMask, 0u);

    // Evaluated again, nothing new is made.
    AudioEffectStruct* made = gain->m_effectStruct;
    audio->EvaluateTrack(6, 100, eval, kAllOnes);
    EXPECT_EQ(gain->m_effectStruct, made);
    EXPECT_EQ(audio->m_busStruct->GetEffect(5), nullptr);
}

// Keyframes: key, length, stretch.
struct FrameSpec {
    // Shared by the two tests below. image matters only to the sprite frame test; the other leaves
    // it at 0.
    float key;
    float length;
    bool stretch;
    int32_t image = 0;
};

// A keyframe is active from its key up to, but not including, its key plus its length. The cases
// add the two exceptions, a stretched keyframe and a last one that ends with the sequence.
TEST_F(TrackEvalTest, ActiveKeyframeAtATime)
{
    struct Case {
        std::vector<FrameSpec> frames;
        float length;
        float t;
        int32_t index;
    };
    // Covers 0 to 5 and 10 to 15. Time 4.9 is in the first, 5 and 7 are in the gap and give -1,
    // and 10 already belongs to the second.
    const std::vector<FrameSpec> gap = {{0, 5, false}, {10, 5, false}};
    // The middle keyframe ends at 4 + 2 = 6, so 6.5 finds none. The last is stretched, so 100
    // still finds it although its length ends at 10.
    const std::vector<FrameSpec> three = {{0, 2, false}, {4, 2, false}, {8, 2, true}};
    const Case cases[] = {
        {gap, 15, 7, -1}, {gap, 15, 10, 1}, {gap, 15, 4.9f, 0}, {gap, 15, 5, -1}, {gap, 15, -1, -1},
        {gap, 15, 15, 1},                              // the last keyframe ends exactly at the sequence's end
        {gap, 20, 15, -1},                             // ... and not otherwise
        {{{5, 1, true}, {10, 5, false}}, 15, 12, 1},   // a stretched keyframe runs to the next key
        {{{5, 1, true}, {10, 5, false}}, 15, 9, 0},
        {three, 10, 100, 2},                           // a stretched last keyframe never ends
        {three, 10, 5, 1}, {three, 10, 6.5f, -1}, {three, 10, 1, 0},
        {{}, 10, 1, -1},
    };
    for (const Case& c : cases) {
        auto* track = Keep(new CSequenceSpriteFramesTrack());
        for (const FrameSpec& f : c.frames)
            AddFrame(track->Keyframes(), f.key, f.length, f.stretch,
                     std::vector<std::pair<int32_t, CSpriteFramesTrackKey*>>{{0, new CSpriteFramesTrackKey()}});
        EXPECT_EQ(GetActiveKeyframeIndex(track->getKeyframeStore(), c.t, c.length), c.index)
            << "t " << c.t << " of " << c.frames.size() << " keyframes";
    }
    // Having no store at all is answered like having no active keyframe.
    EXPECT_EQ(GetActiveKeyframeIndex(nullptr, 0, 10), -1);
}

// Within a keyframe the frame moves from its own image towards the next key's image; the last
// keyframe instead moves on by one frame over its length. Outside any active keyframe the result
// is -1.
TEST_F(TrackEvalTest, SpriteFramesBlendToTheNextKeyOrAdvanceAlone)
{
    struct Case {
        std::vector<FrameSpec> frames;
        float t;
        float frame;
    };
    // At 5 the blend from 2 to 6 is half done, giving 2 + 4 * 0.5 = 4. At 15 the last keyframe is
    // half through, giving 6 + 5 / 10 = 6.5. In the case with a gap, the blend is measured to the
    // next key and not to the keyframe's end: at 1 it is 2 + 4 * 1 / 10 = 2.4.
    const std::vector<FrameSpec> pair = {{0, 10, false, 2}, {10, 10, false, 6}};
    const Case cases[] = {
        {pair, 5, 4}, {pair, 0, 2}, {pair, 15, 6.5f}, {pair, 25, -1},  // the last advances alone
        {{{0, 4, false, 2}}, 2, 2.5f},
        {{{0, 0, true, 3}}, 2, 5},                     // length 0: one frame per time unit
        {{{0, 2, false, 2}, {10, 2, false, 6}}, 1, 2.4f},  // blends over the gap to the next key
        {{{0, 2, false, 2}, {10, 2, false, 6}}, 5, -1},
    };
    for (const Case& c : cases) {
        auto* track = Keep(new CSequenceSpriteFramesTrack());
        for (const FrameSpec& f : c.frames) {
            auto* key = new CSpriteFramesTrackKey();
            key->m_imageIndex = f.image;
            AddFrame(track->Keyframes(), f.key, f.length, f.stretch,
                     std::vector<std::pair<int32_t, CSpriteFramesTrackKey*>>{{0, key}});
        }
        EXPECT_FLOAT_EQ(track->getValue(c.t), c.frame) << "t " << c.t;
    }
}

// Checks that the collector follows the node's references. Weak references show whether each
// object survives while the node is registered, and whether it is collected once the node is not.
TEST_F(TrackEvalTest, ANodeKeepsItsTrackNeighboursAndNestedSequence)
{
    // A headless game run earlier in the process turns whole collections
    // off; this test asks for them.
    const bool headless = std::exchange(g_Switches.headless, false);
    const bool collecting = std::exchange(fGarbageCollection, true);
    // Links both ways: the reference knows its target, and the object knows the reference. The
    // reference itself is kept, so it can still be read after its target is gone.
    auto watch = [this](QXObjectBase* object) {
        auto* ref = Keep(new CWeakRef());
        ref->SetReference(object);
        object->AddWeakReference(ref);
        return ref;
    };
    auto* node = new TrackEvalNode();
    // Registered directly and not through Keep, because the test removes the node itself halfway
    // through and TearDown must not do so again.
    AddGlobalObject(node);
    // From here on nothing but the node holds these objects, so their survival depends on the
    // collector reaching them through it.
    node->m_track = new CSequenceSequenceTrack();
    node->m_eval.SetNestedSequence(new CSequence());
    node->m_next = new TrackEvalNode();
    node->m_parent = new TrackEvalNode();
    node->m_activeTracks = new TrackEvalNode();
    const std::vector<CWeakRef*> reached = {watch(node->m_track), watch(node->m_eval.NestedSequence()),
                                            watch(node->m_next), watch(node->m_parent), watch(node->m_activeTracks)};
    DoFullGC();
    DoFullGC();
    // EXPECT is used rather than ASSERT so that a failure does not leave the test before the two
    // global switches are restored at its end.
    for (size_t i = 0; i < reached.size(); ++i) EXPECT_NE(reached[i]->m_pTarget, nullptr) << "object " << i;
    // With the node no longer registered, the node and what hangs from it have nothing left to
    // hold them, so each weak reference must read null after collection.
    RemoveGlobalObject(node);
    DoFullGC();
    DoFullGC();
    for (size_t i = 0; i < reached.size(); ++i) EXPECT_EQ(reached[i]->m_pTarget, nullptr) << "object " << i;
    g_Switches.headless = headless;
    fGarbageCollection = collecting;
}

} // namespace
