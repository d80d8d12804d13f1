// Keyframe stores: sorted insertion that refuses a second keyframe at the
// same key, the capacity's growth, the change indices gathered from keys
// and keyframes, and the keyframes a moving play head meets: once, looping
// and ping-pong, both ways, with the rules for which ends of a span count,
// in one table; and single spans against a model of which keyframes a span
// touches.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/CollectorHooks.h"
#include "sequence/KeyframeStore.h"
#include "sequence/SequenceTracks.h"

namespace {

using FrameStore = KeyframeStore<CSpriteFramesTrackKey>;

// A store the test keeps alive, handed to the collector at its end.
struct Store {
    Store() : p(new FrameStore()) { AddGlobalObject(p); }
    ~Store() { RemoveGlobalObject(p); }
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;
    FrameStore* operator->() const { return p; }
    FrameStore* p;
};

CSpriteFramesTrackKey* NewKey(int image)
{
    auto* key = new CSpriteFramesTrackKey();
    key->m_channel = 0;
    key->m_imageIndex = image;
    return key;
}

bool Add(Store& store, float key, float length = 1.0f, bool stretch = false, int image = 0, bool disabled = false)
{
    auto channels = std::make_unique<KeyChannelMap<CSpriteFramesTrackKey>>();
    channels->Insert(0, NewKey(image));
    return store->AddKeyframe(stretch, disabled, std::move(channels), key, length);
}

std::vector<float> Keys(const Store& store)
{
    std::vector<float> out;
    for (int32_t i = 0; i < store->getKeyframeCount(); ++i) out.push_back(store->At(i)->m_key);
    return out;
}

TEST(KeyframeStore, SortedInsertionAndGrowth)
{
    Store store;
    EXPECT_TRUE(Add(store, 10, 1, false, 10));
    EXPECT_EQ(store->Capacity(), 1);
    EXPECT_TRUE(Add(store, 5, 1, false, 5));
    EXPECT_EQ(store->Capacity(), 2);
    EXPECT_TRUE(Add(store, 7, 1, true, 7, /*disabled*/ true));
    EXPECT_EQ(store->Capacity(), 4);
    EXPECT_FALSE(Add(store, 5, 3, false, 99));
    EXPECT_EQ(Keys(store), (std::vector<float>{5, 7, 10}));
    // The refused keyframe changed nothing: the first one at 5 keeps its
    // length and key.
    EXPECT_EQ(store->At(0)->m_length, 1.0f);
    EXPECT_EQ((*store->At(0)->m_channels->Find(0))->m_imageIndex, 5);
    // Each keyframe holds the channels it was given; the stretch flag is
    // kept, the disabled one is not.
    EXPECT_EQ((*store->At(2)->m_channels->Find(0))->m_imageIndex, 10);
    EXPECT_TRUE(store->At(1)->m_stretch);
    EXPECT_FALSE(store->At(1)->m_disabled);
    EXPECT_EQ(store.p->m_kind, OBJECT_KIND_KEYFRAME_STORE);
    EXPECT_STREQ(store.p->m_class, "SequenceKeyframeStore");
    EXPECT_EQ(store->At(0)->m_kind, OBJECT_KIND_SEQUENCE_KEYFRAME);
    EXPECT_STREQ(store->At(0)->m_class, "SequenceKeyframe");
}

TEST(KeyframeStore, ChangesOfKeysReachKeyframeAndStoreButNotTheTrack)
{
    // A fresh object is dirty for every value below its creation index only.
    auto* fresh = new CBoolTrackKey();
    AddGlobalObject(fresh);
    const int32_t born = fresh->m_changeIndex;
    EXPECT_EQ(fresh->m_updateIndex, born);
    EXPECT_TRUE(fresh->IsDirty(born - 1));
    EXPECT_FALSE(fresh->IsDirty(born));
    EXPECT_FALSE(fresh->IsDirty(born + 5));
    RemoveGlobalObject(fresh);

    auto* track = new CSequenceSpriteFramesTrack();
    AddGlobalObject(track);
    FrameStore* store = track->Keyframes();
    ASSERT_NE(store, nullptr);
    for (float k : {1.f, 2.f}) {
        auto channels = std::make_unique<KeyChannelMap<CSpriteFramesTrackKey>>();
        channels->Insert(0, NewKey(0));
        ASSERT_TRUE(store->AddKeyframe(false, false, std::move(channels), k, 1.0f));
    }
    // Adding marked the keyframe, then the store: the store is the newest.
    EXPECT_GT(store->m_changeIndex, store->At(1)->m_changeIndex);
    const int32_t seen = store->m_changeIndex;
    const int32_t trackSeen = track->m_changeIndex;
    EXPECT_FALSE(store->IsDirty(seen));
    CSpriteFramesTrackKey* key = *store->At(1)->m_channels->Find(0);
    key->MarkDirty();
    const int32_t changed = key->m_changeIndex;
    EXPECT_GT(changed, seen);
    EXPECT_TRUE(store->At(1)->IsDirty(changed - 1));
    EXPECT_FALSE(store->At(1)->IsDirty(changed));
    EXPECT_FALSE(store->At(0)->IsDirty(seen));
    EXPECT_TRUE(store->IsDirty(seen));
    EXPECT_EQ(store->m_changeIndex, changed);
    // Tracks gather nothing from their stores.
    EXPECT_FALSE(track->IsDirty(trackSeen));
    RemoveGlobalObject(track);
}

// The spans found: first[0], last[0], first[1], last[1].
using Spans = std::array<int32_t, 4>;

struct SpanCase {
    const char* what;
    const Store* store;
    int32_t mode;
    bool inclusive, force;
    float b, length, from, to, direction;
    Spans expected;
};

TEST(KeyframeStore, KeyframesThePlayHeadMetInEveryModeAndDirection)
{
    Store one;  // 0 for 10 frames
    Add(one, 0, 10);
    Store oneStretched;
    Add(oneStretched, 0, 10, true);
    Store row;  // 0, 1, 2, 3, one frame each, each ending where the next starts
    for (float k : {0.f, 1.f, 2.f, 3.f}) Add(row, k);
    Store edge;  // 0, 2, 4 of a sequence 4 long: a key at the very end
    for (float k : {0.f, 2.f, 4.f}) Add(edge, k);
    Store gaps;  // 0 for 2, 5 for 1, 9 for 1, of a sequence 10 long
    Add(gaps, 0, 2);
    Add(gaps, 5, 1);
    Add(gaps, 9, 1);
    Store ends;  // 0 and 3 of a sequence 4 long
    Add(ends, 0);
    Add(ends, 3);
    Store empty;
    constexpr int32_t N = -1;
    const SpanCase cases[] = {
        // Once: a single span.
        {"inside a keyframe", &one, 0, false, false, 1, 20, 2, 3, 1, {0, 0, N, N}},
        {"a keyframe ending at the low end counts forwards", &one, 0, false, false, 1, 20, 10, 12, 1, {0, 0, N, N}},
        {"past the keyframe's end", &one, 0, false, false, 1, 20, 11, 12, 1, {N, N, N, N}},
        {"stretch does not lengthen it", &oneStretched, 0, false, false, 1, 20, 11, 12, 1, {N, N, N, N}},
        {"a keyframe ending at the low end does not count backwards", &one, 0, true, false, 1, 20, 12, 10, -1,
         {N, N, N, N}},
        {"forwards over a row", &row, 0, false, false, 1, 4, 0.5f, 2.5f, 1, {0, 2, N, N}},
        {"backwards over a row: in travel order", &row, 0, false, false, 1, 4, 2.5f, 0.5f, -1, {2, 0, N, N}},
        {"starting at a join takes only the keyframe starting there", &row, 0, false, false, 1, 4, 1, 1.5f, 1,
         {1, 1, N, N}},
        {"forwards, a key at the high end is left out", &row, 0, false, false, 1, 4, 0, 3, 1, {0, 2, N, N}},
        {"forwards to the sequence's end, inclusive, inside the last keyframe", &row, 0, true, false, 1, 4, 3, 4, 1,
         {3, 3, N, N}},
        {"forwards to the sequence's end, inclusive: the key there counts", &edge, 0, true, false, 1, 4, 3, 4, 1,
         {1, 2, N, N}},
        {"forwards to the sequence's end, not inclusive", &edge, 0, false, false, 1, 4, 3, 4, 1, {1, 1, N, N}},
        {"forwards to a key inside the sequence, inclusive or not", &edge, 0, true, false, 1, 4, 1.5f, 2, 1,
         {N, N, N, N}},
        {"backwards from a key: found", &edge, 0, false, false, 1, 4, 2, 1.5f, -1, {1, 1, N, N}},
        {"backwards to 0, inclusive: the keyframe at 0", &edge, 0, true, false, 1, 4, 1, 0, -1, {0, 0, N, N}},
        {"backwards onto a keyframe's end inside the sequence", &edge, 0, true, false, 1, 4, 1.5f, 1, -1,
         {N, N, N, N}},
        {"an empty store finds nothing", &empty, 0, true, false, 1, 4, 0, 4, 1, {N, N, N, N}},
        {"an unknown mode finds nothing", &ends, 7, true, false, 1, 4, 0, 4, 1, {N, N, N, N}},
        // Loop: a wrap splits the travel at the sequence's ends.
        {"loop forwards without a wrap", &row, 1, false, false, 1, 4, 1.5f, 2.5f, 1, {1, 2, N, N}},
        {"loop forwards forced to wrap", &row, 1, false, true, 1, 4, 1.5f, 2.5f, 1, {1, 3, 0, 2}},
        {"loop forwards past the end", &ends, 1, false, false, 1, 4, 3.5f, 0.5f, 1, {1, 1, 0, 0}},
        {"loop forwards 9 to 1: 9 to 10, then 0 to 1", &gaps, 1, true, false, 1, 10, 9, 1, 1, {2, 2, 0, 0}},
        {"loop forwards 2 to 4", &gaps, 1, false, false, 1, 10, 2, 4, 1, {0, 0, N, N}},
        {"loop forwards 2 to 4 forced", &gaps, 1, false, true, 1, 10, 2, 4, 1, {0, 2, 0, 0}},
        {"loop forwards from the end, inclusive: only 0 to the head", &gaps, 1, true, false, 1, 10, 10, 1, 1,
         {N, N, 0, 0}},
        {"loop backwards past 0: 1 to 0, then 10 to 9", &gaps, 1, true, false, 1, 10, 1, 9, -1, {0, 0, 2, 2}},
        {"loop backwards from 0, inclusive: only the end to the head", &gaps, 1, true, false, 1, 10, 0, 8, -1,
         {N, N, 2, 2}},
        // Ping-pong: the head bounces at 0 and at the end.
        {"ping-pong forwards", &gaps, 2, false, false, 1, 10, 3, 6, 1, {1, 1, N, N}},
        {"ping-pong forwards by less than 0.99 / b: the bounce at 0", &gaps, 2, false, false, 1, 10, 5, 5.5f, 1,
         {1, 0, 0, 1}},
        {"ping-pong without a threshold (b 0)", &gaps, 2, false, false, 0, 10, 5, 5.5f, 1, {1, 1, N, N}},
        {"ping-pong turning at the start", &row, 2, false, false, 1, 4, 0.5f, 0.2f, 1, {0, 0, 0, 0}},
        {"ping-pong step below the bounce threshold", &row, 2, false, false, 1, 4, 1, 1.001f, 0.001f, {1, 0, 0, 1}},
        {"ping-pong backwards", &gaps, 2, false, false, 1, 10, 8, 4, -1, {1, 1, N, N}},
        {"ping-pong backwards bouncing at the end", &gaps, 2, true, false, 1, 10, 9.5f, 9.8f, -1, {2, 2, 2, 2}},
        {"ping-pong backwards from the end, inclusive", &gaps, 2, true, true, 1, 10, 10, 9.8f, -1, {N, N, 2, 2}},
        {"ping-pong forwards from 0, inclusive", &gaps, 2, true, true, 1, 10, 0, 1, 1, {N, N, 0, 0}},
    };
    for (const SpanCase& c : cases) {
        Spans got{-2, -2, -2, -2};
        int32_t first[2] = {-2, -2}, last[2] = {-2, -2};
        const bool any = (*c.store)->GetKeyframeRanges(c.mode, first, last, c.inclusive, c.force, c.b, c.length,
                                                         c.from, c.to, c.direction);
        got = {first[0], last[0], first[1], last[1]};
        EXPECT_EQ(got, c.expected) << c.what;
        EXPECT_EQ(any, c.expected[0] >= 0 || c.expected[2] >= 0) << c.what;
    }
}

// Which keyframes of a store whose keyframes leave gaps between them a
// single span touches: those starting before its high end and ending after
// its low end, where an end of the span that counts takes a keyframe that
// only touches it. Moving forwards the low end counts and the high end only
// when it is the sequence's length and the span is inclusive; moving
// backwards the high end counts and the low end only when it is 0 and the
// span is inclusive.
Spans TouchModel(const std::vector<std::pair<float, float>>& keyframes, bool inclusive, float from, float to,
                 float direction, float length)
{
    const float hi = std::max(from, to), lo = std::min(from, to);
    const bool forwards = direction > 0;
    const bool highCounts = forwards ? (hi == length && inclusive) : true;
    const bool lowCounts = forwards ? true : (lo == 0 && inclusive);
    int32_t lowest = -1, highest = -1;
    for (size_t i = 0; i < keyframes.size(); ++i) {
        const float start = keyframes[i].first, end = start + keyframes[i].second;
        const bool belowHigh = start < hi || (highCounts && start == hi);
        const bool aboveLow = end > lo || (lowCounts && end == lo);
        if (!belowHigh || !aboveLow) continue;
        if (lowest < 0) lowest = int32_t(i);
        highest = int32_t(i);
    }
    if (lowest < 0) return {-1, -1, -1, -1};
    return from > to ? Spans{highest, lowest, -1, -1} : Spans{lowest, highest, -1, -1};
}

TEST(KeyframeStore, SingleSpansAgreeWithATouchModel)
{
    const std::vector<std::pair<float, float>> keyframes = {{0, 2}, {3, 0.5f}, {5, 1}, {7.5f, 0}, {9, 1}};
    Store store;
    for (const auto& [key, length] : keyframes) Add(store, key, length);
    constexpr float kLength = 10;
    int checked = 0;
    for (int a = -1; a <= 22; ++a) {
        for (int z = -1; z <= 22; ++z) {
            const float from = a * 0.5f, to = z * 0.5f;
            for (float direction : {1.0f, -1.0f}) {
                for (bool inclusive : {false, true}) {
                    int32_t first[2], last[2];
                    (void)store->GetKeyframeRanges(0, first, last, inclusive, false, 1, kLength, from, to, direction);
                    const Spans got{first[0], last[0], first[1], last[1]};
                    ASSERT_EQ(got, TouchModel(keyframes, inclusive, from, to, direction, kLength))
                        << "from " << from << " to " << to << " direction " << direction << " inclusive "
                        << inclusive;
                    ++checked;
                }
            }
        }
    }
    EXPECT_EQ(checked, 24 * 24 * 4);
}

} // namespace
