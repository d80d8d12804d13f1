// Keyframe stores: sorted insertion that refuses a second keyframe at the
// same time, the capacity's growth, the change stamps gathered from the
// keyframes, and the query for the keyframes the play head passed, in each
// playback mode, checked against a direct walk over the keyframes.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "core/CollectorHooks.h"
#include "sequence/KeyframeStore.h"

namespace {

using StoreT = KeyframeStore<CSpriteFramesTrackKey>;

// Kept alive by the test, handed to the collector at its end.
struct Store {
    Store() : p(new StoreT()) { AddGlobalObject(p); }
    ~Store() { RemoveGlobalObject(p); }
    StoreT* operator->() const { return p; }
    StoreT* p;
};

bool Add(Store& store, float key, float length = 1.0f, bool stretch = false, int image = 0)
{
    auto data = new CSpriteFramesTrackKey();
    data->m_imageIndex = image;
    auto channels = std::make_unique<KeyChannelMap<CSpriteFramesTrackKey>>();
    channels->Insert(0, data);
    return store->AddKeyframe(stretch, false, std::move(channels), key, length);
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
    EXPECT_TRUE(Add(store, 5));
    EXPECT_EQ(store->Capacity(), 1);
    EXPECT_TRUE(Add(store, 2));
    EXPECT_EQ(store->Capacity(), 2);
    EXPECT_TRUE(Add(store, 9, 1, false, 7));
    EXPECT_EQ(store->Capacity(), 4);
    EXPECT_FALSE(Add(store, 5));
    EXPECT_EQ(Keys(store), (std::vector<float>{2, 5, 9}));
    CSpriteFramesTrackKey** found = store->At(2)->m_channels->Find(0);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ((*found)->m_imageIndex, 7);
}

TEST(KeyframeStore, ChangesOfKeyframesReachTheStore)
{
    Store store;
    Add(store, 1);
    Add(store, 2);
    const int32_t seen = store->m_changeIndex;
    EXPECT_FALSE(store->IsDirty(seen));
    store->At(1)->MarkDirty();
    EXPECT_TRUE(store->IsDirty(seen));
    EXPECT_EQ(store->m_changeIndex, store->At(1)->m_changeIndex);
}

struct KeyframeRanges {
    int32_t first[2] = {-1, -1};
    int32_t last[2] = {-1, -1};
};

struct Query {
    const char* what;
    int mode;
    bool edges, split;
    float from, to, movement;
    int32_t first0, last0, first1, last1;
};

TEST(KeyframeStore, KeyframesThePlayHeadPassed)
{
    Store fourInARow;  // keys at 0, 1, 2, 3, one frame each
    for (float k : {0.f, 1.f, 2.f, 3.f}) Add(fourInARow, k);
    Store ends;  // keys at 0 and 3
    Add(ends, 0);
    Add(ends, 3);
    const Query queries[] = {
        {"once forward: the key at 0 still lasts past 0.5", 0, false, false, 0.5f, 2.5f, 2.0f, 0, 2, -1, -1},
        {"once backward walks down", 0, false, false, 2.5f, 0.5f, -2.0f, 2, 0, -1, -1},
        {"once forward ends before a key starting at the end", 0, false, false, 0.0f, 3.0f, 3.0f, 0, 2, -1, -1},
        {"once with edges reaches a key at the sequence's end", 0, true, false, 3.0f, 4.0f, 1.0f, 3, 3, -1, -1},
        {"loop forward without wrapping", 1, false, false, 1.5f, 2.5f, 1.0f, 1, 2, -1, -1},
        {"split forces two ranges", 1, false, true, 1.5f, 2.5f, 1.0f, 1, 3, 0, 2},
        {"ping-pong turning at the start", 2, false, false, 0.5f, 0.2f, 1.0f, 0, 0, 0, 0},
        {"ping-pong step below the bounce threshold", 2, false, false, 1.0f, 1.001f, 0.001f, 1, 0, 0, 1},
    };
    for (const Query& q : queries) {
        KeyframeRanges r;
        const bool any = fourInARow->GetKeyframeRanges(q.mode, r.first, r.last, q.edges, q.split, 1.0f, 4.0f, q.from,
                                                       q.to, q.movement);
        EXPECT_EQ(r.first[0], q.first0) << q.what;
        EXPECT_EQ(r.last[0], q.last0) << q.what;
        EXPECT_EQ(r.first[1], q.first1) << q.what;
        EXPECT_EQ(r.last[1], q.last1) << q.what;
        EXPECT_EQ(any, q.first0 >= 0 || q.first1 >= 0) << q.what;
    }
    // Looping forward past the end: the key at 3 before the wrap, the key at 0 after it.
    KeyframeRanges wrapped;
    EXPECT_TRUE(ends->GetKeyframeRanges(1, wrapped.first, wrapped.last, false, false, 1.0f, 4.0f, 3.5f, 0.5f, 1.0f));
    EXPECT_EQ(wrapped.first[0], 1);
    EXPECT_EQ(wrapped.last[0], 1);
    EXPECT_EQ(wrapped.first[1], 0);
    EXPECT_EQ(wrapped.last[1], 0);
    Store empty;
    KeyframeRanges none;
    EXPECT_FALSE(empty->GetKeyframeRanges(0, none.first, none.last, true, false, 1.0f, 4.0f, 0.0f, 4.0f, 4.0f));
    EXPECT_EQ(none.first[0], -1);
    EXPECT_EQ(none.last[1], -1);
    EXPECT_FALSE(ends->GetKeyframeRanges(7, none.first, none.last, true, false, 1.0f, 4.0f, 0.0f, 4.0f, 4.0f));
}

} // namespace
