// Parameter tracks: the values real, colour and audio-effect tracks give
// at a play head from their keyframes (constant runs, stretched keys,
// curve-driven keys, keys shared across channels), the cache following
// changes of its keys, and the integral of a real channel, judged against a
// numeric integration of the same piecewise values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "audio/front/AudioBusStructs.h"
#include "core/CollectorHooks.h"
#include "core/Error.h"
#include "core/ScriptErrorLog.h"
#include "sequence/AnimCurve.h"
#include "sequence/KeyframeStore.h"
#include "sequence/SequenceTracks.h"
#include "support/CaptureConsole.h"

namespace {

// One keyframe: key, length, stretch, and its keys by channel.
template <typename Key>
struct KeyframeSpec {
    float key;
    float length;
    bool stretch;
    std::vector<std::pair<int32_t, Key*>> keys;
};

template <typename Key>
void AddKeyframes(KeyframeStore<Key>* store, const std::vector<KeyframeSpec<Key>>& frames)
{
    for (const KeyframeSpec<Key>& f : frames) {
        auto channels = std::make_unique<KeyChannelMap<Key>>();
        for (const auto& [channel, key] : f.keys) {
            key->m_channel = channel;
            channels->Insert(channel, key);
        }
        ASSERT_TRUE(store->AddKeyframe(f.stretch, false, std::move(channels), f.key, f.length));
    }
}

template <typename Key>
Key* ValueKey(float v)
{
    auto* key = new Key();
    key->m_value = v;
    return key;
}

CColorTrackKey* ColourKey(uint32_t word)
{
    auto* key = new CColorTrackKey();
    key->m_colour = word;
    return key;
}

// A linear curve whose channel i runs from starts[i] at 0 to ends[i] at 1.
CAnimCurve* LinearCurve(const std::vector<std::pair<float, float>>& ranges)
{
    auto* curve = new CAnimCurve();
    for (size_t i = 0; i < ranges.size(); ++i) {
        auto* channel = new CAnimCurveChannel();
        auto* a = new CCurvePoint();
        auto* b = new CCurvePoint();
        a->m_x = 0.0f;
        a->m_value = ranges[i].first;
        b->m_x = 1.0f;
        b->m_value = ranges[i].second;
        channel->SetPoints({a, b});
        curve->SetChannel(i, channel);
    }
    return curve;
}

class ParamTrack : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved = g_SequenceTableLinks;
        s_curves = &m_curves;
        g_SequenceTableLinks.curveAt = [](int32_t i) -> CAnimCurve* {
            return i >= 0 && size_t(i) < s_curves->size() ? (*s_curves)[size_t(i)] : nullptr;
        };
        m_debug = g_pDebugConsole;
        g_pDebugConsole = &m_console;
    }
    void TearDown() override
    {
        for (QXObjectBase* o : m_roots) RemoveGlobalObject(o);
        g_SequenceTableLinks = m_saved;
        g_pDebugConsole = m_debug;
    }
    template <typename T>
    T* Keep(T* object)
    {
        AddGlobalObject(object);
        m_roots.push_back(object);
        return object;
    }
    template <typename Track>
    Track* NewTrack(const std::vector<KeyframeSpec<typename Track::KeyType>>& frames, int32_t interpolation)
    {
        Track* track = Keep(new Track());
        track->m_interpolation = interpolation;
        AddKeyframes(track->Keyframes(), frames);
        return track;
    }

    static std::vector<CAnimCurve*>* s_curves;
    std::vector<CAnimCurve*> m_curves;
    SequenceTableLinks m_saved;
    std::vector<QXObjectBase*> m_roots;
    CaptureConsole m_console;
    TConsole* m_debug = nullptr;
};
std::vector<CAnimCurve*>* ParamTrack::s_curves = nullptr;

float Read(CSequenceParameterTrack* track, int32_t channel, float head, float length)
{
    float v = -12345.0f;
    EXPECT_TRUE(track->getValue(channel, head, length, &v)) << "channel " << channel << " head " << head;
    return v;
}

TEST_F(ParamTrack, ConstantRealKeysHoldOrBlendBetweenKeys)
{
    using F = KeyframeSpec<CRealTrackKey>;
    auto K = [](float v) { return std::vector<std::pair<int32_t, CRealTrackKey*>>{{0, ValueKey<CRealTrackKey>(v)}}; };
    struct Case {
        const char* what;
        std::function<std::vector<F>()> frames;
        int32_t interpolation;
        float length;
        std::vector<std::pair<float, float>> headToValue;
    };
    const Case cases[] = {
        // A run holds its value up to the next key, which takes over at its key.
        {"two runs", [&] { return std::vector<F>{{0, 10, false, K(1)}, {10, 5, false, K(3)}}; }, 1, 15,
         {{-2, 1}, {5, 1}, {9.9f, 1}, {10, 3}, {20, 3}}},
        {"two runs, no blending", [&] { return std::vector<F>{{0, 10, false, K(1)}, {10, 5, false, K(3)}}; }, 0, 15,
         {{5, 1}, {10, 3}, {20, 3}}},
        // Across a gap the value blends from the run's end to the next key.
        {"gap", [&] { return std::vector<F>{{0, 10, false, K(1)}, {12, 5, false, K(3)}}; }, 1, 20,
         {{10, 1}, {11, 2}, {12, 3}}},
        {"gap, no blending", [&] { return std::vector<F>{{0, 10, false, K(1)}, {12, 5, false, K(3)}}; }, 0, 20,
         {{11, 1}, {12, 3}}},
        // A key of length 1 is a single point: the blend starts at once.
        {"length one", [&] { return std::vector<F>{{0, 1, false, K(1)}, {10, 1, false, K(3)}}; }, 1, 20,
         {{5, 2}, {15, 3}}},
        // A stretched key runs to the next key.
        {"stretched", [&] { return std::vector<F>{{0, 1, true, K(1)}, {10, 1, false, K(3)}}; }, 1, 20,
         {{5, 1}, {9.5f, 1}, {10, 3}}},
        // A stretched last key runs to the end of the timeline and beyond.
        {"stretched last", [&] { return std::vector<F>{{0, 1, false, K(0)}, {5, 1, true, K(8)}}; }, 1, 20,
         {{2.5f, 4}, {5, 8}, {21, 8}, {30, 8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* track = NewTrack<CSequenceRealTrack>(c.frames(), c.interpolation);
        for (const auto& [head, value] : c.headToValue) EXPECT_FLOAT_EQ(Read(track, 0, head, c.length), value) << head;
    }
}

TEST_F(ParamTrack, ColourRunsBlendDuringTheLastUnitBeforeTheNextKey)
{
    using F = KeyframeSpec<CColorTrackKey>;
    const uint32_t red = 0xFF0000FFu;
    const uint32_t blue = 0xFFFF0000u;
    auto* track = NewTrack<CSequenceColorTrack>(
        {F{0, 10, false, {{0, ColourKey(red)}}}, F{10, 10, false, {{0, ColourKey(blue)}}}}, 1);
    uint32_t word = 0;
    ASSERT_TRUE(track->getValue(0, 5, 20, &word));
    EXPECT_EQ(word, red);
    ASSERT_TRUE(track->getValue(0, 8.9f, 20, &word));
    EXPECT_EQ(word, red);
    // Halfway through the last unit: red and blue each half, truncated.
    ASSERT_TRUE(track->getValue(0, 9.5f, 20, &word));
    EXPECT_EQ(word, 0xFF7F007Fu);
    ASSERT_TRUE(track->getValue(0, 10, 20, &word));
    EXPECT_EQ(word, blue);

    // Channel 0 is alpha, 1 red, 2 green, 3 blue, each 0 to 1.
    float v = -1;
    const uint32_t mixed = 0x00FFFF00u;  // alpha 0, blue 255, green 255, red 0
    auto* single = NewTrack<CSequenceColorTrack>({F{0, 5, false, {{0, ColourKey(mixed)}}}}, 1);
    const float expected[4] = {0, 0, 1, 1};
    for (int32_t c = 0; c < 4; ++c) {
        ASSERT_TRUE(single->getCachedChannelVal(c, 2, 5, &v));
        EXPECT_FLOAT_EQ(v, expected[c]) << c;
    }
    // A colour key kept under one channel serves the other three.
    ASSERT_TRUE(single->getValue(0, 2, 5, &word));
    EXPECT_EQ(word, mixed);
}

TEST_F(ParamTrack, CurveKeysSpreadTheirCurveOverTheKeyframe)
{
    using R = KeyframeSpec<CRealTrackKey>;
    // An own curve of two channels: a channel read above them uses the last.
    auto* own = ValueKey<CRealTrackKey>(0);
    own->m_curveOwned = 1;
    own->m_curve = LinearCurve({{0, 10}, {100, 200}});
    auto* track = NewTrack<CSequenceRealTrack>({R{10, 20, false, {{0, own}}}}, 1);
    // The key's only channel is 0; channels 1 and 4 find it as the fallback.
    EXPECT_FLOAT_EQ(Read(track, 0, 15, 40), 2.5f);
    EXPECT_FLOAT_EQ(Read(track, 1, 20, 40), 150.0f);
    EXPECT_FLOAT_EQ(Read(track, 4, 25, 40), 175.0f);

    // A key naming a curve of the table; an empty slot is reported and the
    // keyframe gives nothing, the next keyframe still does.
    m_curves = {nullptr, LinearCurve({{0, 4}})};
    auto* named = ValueKey<CRealTrackKey>(0);
    named->m_curveIndex = 1;
    auto* missing = ValueKey<CRealTrackKey>(0);
    missing->m_curveIndex = 3;
    auto* table = NewTrack<CSequenceRealTrack>(
        {R{0, 10, true, {{0, missing}}}, R{10, 10, false, {{0, named}}}}, 1);
    EXPECT_FLOAT_EQ(Read(table, 0, 15, 20), 2.0f);
    EXPECT_FLOAT_EQ(Read(table, 0, 2, 20), 0.0f);  // before the first point: its value
    // Reported on each rebuild, and nothing else.
    const std::string line = "Could not find anim curve.\n";
    std::string rest = m_console.text;
    ASSERT_NE(rest.find(line), std::string::npos);
    for (size_t at; (at = rest.find(line)) != std::string::npos;) rest.erase(at, line.size());
    EXPECT_EQ(rest, "");

    // Colour curves run from 0 to 255.
    auto* colour = ColourKey(0);
    colour->m_curveOwned = 1;
    colour->m_curve = LinearCurve({{255, 255}, {0, 255}, {255, 255}, {0, 0}});  // alpha, red, green, blue
    auto* tinted = NewTrack<CSequenceColorTrack>({KeyframeSpec<CColorTrackKey>{0, 10, false, {{0, colour}}}}, 1);
    uint32_t word = 0;
    ASSERT_TRUE(tinted->getValue(0, 5, 10, &word));
    EXPECT_EQ(word >> 24, 255u);
    EXPECT_NEAR(double(word & 0xFF), 127.5, 1.0);
    EXPECT_EQ((word >> 8) & 0xFF, 255u);
    EXPECT_EQ((word >> 16) & 0xFF, 0u);
}

TEST_F(ParamTrack, RealKeyOfAnotherChannelGivesNoValueAndChannelsReadInAnyOrder)
{
    using R = KeyframeSpec<CRealTrackKey>;
    auto* track = NewTrack<CSequenceRealTrack>({R{0, 10, false, {{0, ValueKey<CRealTrackKey>(7)}}}}, 1);
    float v = 99;
    EXPECT_FALSE(track->getValue(1, 5, 10, &v));
    EXPECT_EQ(v, 99);

    // A position track read y first, then x: each channel gives its own.
    auto* position = NewTrack<CSequenceRealTrack>(
        {R{0, 10, false, {{0, ValueKey<CRealTrackKey>(3)}, {1, ValueKey<CRealTrackKey>(4)}}}}, 1);
    EXPECT_FLOAT_EQ(Read(position, 1, 5, 10), 4);
    EXPECT_FLOAT_EQ(Read(position, 0, 5, 10), 3);
    // A plain value found only as another channel's key gives nothing.
    EXPECT_FALSE(position->getValue(3, 5, 10, &v));
}

TEST_F(ParamTrack, CacheFollowsChangedKeysAndDisabledTracksGiveNothing)
{
    using R = KeyframeSpec<CRealTrackKey>;
    auto* x = ValueKey<CRealTrackKey>(1);
    auto* y = ValueKey<CRealTrackKey>(2);
    auto* track = NewTrack<CSequenceRealTrack>({R{0, 10, false, {{0, x}, {1, y}}}}, 1);
    EXPECT_FLOAT_EQ(Read(track, 0, 5, 10), 1);
    EXPECT_FLOAT_EQ(Read(track, 1, 5, 10), 2);
    x->m_value = 5;
    y->m_value = 6;
    // Unchanged as far as the cache knows.
    EXPECT_FLOAT_EQ(Read(track, 0, 5, 10), 1);
    track->Keyframes()->At(0)->MarkDirty();
    // Reading one channel rebuilds the others built before.
    EXPECT_FLOAT_EQ(Read(track, 0, 5, 10), 5);
    float v = 0;
    ASSERT_TRUE(track->getCachedChannelVal(1, 5, 10, &v));
    EXPECT_FLOAT_EQ(v, 6);

    track->SetOverride(new TrackOverride(kSeqOverrideDisabled));
    v = 42;
    EXPECT_FALSE(track->getValue(0, 5, 10, &v));
    EXPECT_EQ(v, 42);
    auto* empty = NewTrack<CSequenceRealTrack>({}, 1);
    EXPECT_FALSE(empty->getValue(0, 5, 10, &v));
    EXPECT_FALSE(track->getCachedChannelVal(0, 5, 10, nullptr));
}

TEST_F(ParamTrack, EffectChannelsBlendFromTheParameterDefault)
{
    using A = KeyframeSpec<CAudioEffectTrackKey>;
    // Tremolo: 0 bypass, 3 offset (default 0), 4 shape (an integer).
    auto keys = [] {
        std::vector<std::pair<int32_t, CAudioEffectTrackKey*>> out;
        for (int32_t c : {0, 3, 4}) out.push_back({c, ValueKey<CAudioEffectTrackKey>(10)});
        return out;
    };
    auto more = [] {
        std::vector<std::pair<int32_t, CAudioEffectTrackKey*>> out;
        for (int32_t c : {0, 3, 4}) out.push_back({c, ValueKey<CAudioEffectTrackKey>(20)});
        return out;
    };
    auto* track = NewTrack<CSequenceAudioEffectTrack>({A{4, 1, false, keys()}, A{8, 1, false, more()}}, 1);
    track->m_builtinName = 45;
    track->m_effectStruct = AudioEffectStructManager::CreateStruct(6, nullptr);
    const struct {
        int32_t channel;
        float head;
        float value;
    } cases[] = {
        {3, 3, 7.5f}, {4, 3, 7}, {0, 3, 0},  // before the first point: from (0, default)
        {3, 6, 15}, {4, 6.5f, 16}, {0, 6, 10},  // between points; bypass is never blended
        {3, 9, 20},
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(Read(track, c.channel, c.head, 10), c.value) << c.channel << " @" << c.head;

    // One point: before it the parameter's default (bitcrusher factor 20).
    auto* single = NewTrack<CSequenceAudioEffectTrack>({A{4, 1, false, {{2, ValueKey<CAudioEffectTrackKey>(10)}}}}, 1);
    single->m_builtinName = 35;
    single->m_effectStruct = AudioEffectStructManager::CreateStruct(0, nullptr);
    EXPECT_FLOAT_EQ(Read(single, 2, 3, 10), 20);
    EXPECT_FLOAT_EQ(Read(single, 2, 5, 10), 10);
}

TEST_F(ParamTrack, UnsupportedEffectNameIsAScriptError)
{
    auto* track = Keep(new CSequenceAudioEffectTrack());
    track->m_builtinName = 34;
    ScriptErrorLog log;
    std::vector<std::string> errors;
    try {
        track->InstantiateEffect();
    } catch (const QXQBLException& e) {
        errors.push_back(e.Error() ? e.Error()->message : "thrown value");
    }
    for (std::string& e : log.Take()) errors.push_back(e);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Unsupported audio effect track type"), std::string::npos) << errors[0];
    EXPECT_EQ(track->m_effectStruct, nullptr);
}

// The integral of a polyline that holds its end values, by midpoint sums.
double IntegrateModel(const std::vector<std::pair<float, float>>& p, bool blend, double from, double to)
{
    auto at = [&](double t) {
        if (t <= p.front().first) return double(p.front().second);
        for (size_t i = 0; i + 1 < p.size(); ++i) {
            if (t >= p[i + 1].first) continue;
            if (!blend) return double(p[i].second);
            const double f = (t - p[i].first) / (p[i + 1].first - p[i].first);
            return p[i].second + f * (p[i + 1].second - p[i].second);
        }
        return double(p.back().second);
    };
    const int steps = 200000;
    const double h = (to - from) / steps;
    double sum = 0;
    for (int i = 0; i < steps; ++i) sum += at(from + (i + 0.5) * h) * h;
    return std::max(sum, 0.0);
}

TEST_F(ParamTrack, AnimDistanceIsTheIntegralOfTheChannel)
{
    using R = KeyframeSpec<CRealTrackKey>;
    struct Case {
        std::vector<std::pair<float, float>> points;  // each a key of length 1
        int32_t interpolation;
        float from;
        float to;
    };
    const Case cases[] = {
        {{{0, 0.5f}}, 1, 0, 10},
        {{{0, 1}, {10, 3}}, 1, 0, 10},
        {{{0, 1}, {10, 3}}, 0, 0, 10},
        {{{0, 1}, {10, 3}}, 1, 5, 15},
        {{{2, 1}, {6, 4}, {9, 2}}, 1, 3, 7.5f},
        {{{2, 1}, {6, 4}, {9, 2}}, 0, 0, 12},
        // Wholly past the last point, which holds its value there.
        {{{0, 1}, {10, 3}}, 0, 20, 30},
        {{{0, 1}, {10, 3}}, 1, 12, 14},
    };
    for (const Case& c : cases) {
        std::vector<R> frames;
        for (const auto& [t, v] : c.points) frames.push_back({t, 1, false, {{0, ValueKey<CRealTrackKey>(v)}}});
        auto* track = NewTrack<CSequenceRealTrack>(frames, c.interpolation);
        float out = -1;
        EXPECT_FALSE(track->calculateAnimDistance(0, c.from, c.to, &out));  // nothing cached yet
        Read(track, 0, c.from, 40);
        ASSERT_TRUE(track->calculateAnimDistance(0, c.from, c.to, &out));
        EXPECT_NEAR(out, IntegrateModel(c.points, c.interpolation != 0, c.from, c.to), 1e-3)
            << c.from << ".." << c.to << " interpolation " << c.interpolation;
        ASSERT_TRUE(track->calculateAnimDistance(0, c.to, c.from, &out));
        EXPECT_EQ(out, 0.0f);
    }
}

} // namespace
