// Keyframe stores: a track's (or a sequence's message and moment) keyframes
// sorted by key without two equal keys, each keyframe carrying one key
// object per channel; and the query for the keyframes that a moving play
// head met in a step, once, looping or ping-pong.
#pragma once

#include <cstdint>
#include <memory>

#include "core/HashMap.h"
#include "sequence/SequenceBase.h"
#include "sequence/SequenceKeys.h"

// Channel number to key; the keyframe keeps it, the collector the keys.
template <typename Key>
using KeyChannelMap = CHashMap<int32_t, Key*, 0, CHashMapGrowOnLongProbe<CHashMapPolicy<int32_t>>>;

// What every keyframe has, whatever its keys (object kind 15).
class KeyframeBase : public CSequenceBaseClass {
public:
    KeyframeBase();

    float m_key = 0.0f;  // start, in sequence time
    float m_length = 0.0f;
    bool m_stretch = false;
    bool m_disabled = false;
};

template <typename Key>
class Keyframe : public KeyframeBase {
public:
    Keyframe() : m_channels(new KeyChannelMap<Key>()) {}
    ~Keyframe() override { delete m_channels; }
    // Also every key of the channel map.
    bool Mark4GC(uint32_t* bits, int bitCount) override;
    // Gathers the keys' changes; real and audio-effect keyframes gather
    // instead those of the curve table's curves that their keys name.
    void UpdateDirtiness() override;
    // Passes each key, with this keyframe, to the write barrier.
    void ResolveChannelLinkage();
    // Takes over channels (never null), freeing the current map.
    void SetChannels(KeyChannelMap<Key>* channels);

    KeyChannelMap<Key>* m_channels;
};

// Loop modes of a sequence.
enum SeqLoopMode : int32_t { kSeqLoopOnce = 0, kSeqLoopRepeat = 1, kSeqLoopPingPong = 2 };

// Object kind 14: a generic script object of class "SequenceKeyframeStore".
class IKeyframeStore : public CSequenceBaseClass {
public:
    IKeyframeStore();
    ~IKeyframeStore() override;
    // Also every keyframe.
    bool Mark4GC(uint32_t* bits, int bitCount) override;
    // Gathers the keyframes' changes.
    void UpdateDirtiness() override;

    int32_t getKeyframeCount() const { return m_count; }
    int32_t Capacity() const { return m_capacity; }
    KeyframeBase* KeyframeAt(int32_t i) const { return m_keyframes[i]; }
    // Whether the keyframe carries this store's kind of keys.
    virtual bool HoldsKeysOf(const KeyframeBase*) const { return false; }
    // Game code's writes, which neither sort nor look for equal keys: the
    // keyframe at index (0 to the count; the count appends), and the whole
    // list in the order given. False, nothing changed, when memory ran out.
    bool StoreKeyframeAt(int32_t index, KeyframeBase* keyframe);
    bool StoreKeyframes(KeyframeBase* const* keyframes, int32_t count);

    // The keyframes the play head met travelling from `from` to `to` in a
    // step. mode: the sequence's loop mode; inclusive: a keyframe at the
    // sequence's end (moving forwards) or at 0 (moving backwards) counts;
    // force: loop and ping-pong search as if the head wrapped or bounced;
    // b: ping-pong's bounce threshold is 0.99 / b; length: the sequence's;
    // direction: the sign of the movement. Up to two spans of indices, span
    // k from first[k] to last[k] in the order of travel (first above last
    // when going backwards), -1 in both when unused. True when a keyframe
    // was met.
    bool GetKeyframeRanges(int32_t mode, int32_t first[2], int32_t last[2], bool inclusive, bool force, float b,
                           float length, float from, float to, float direction) const;
    // One span of GetKeyframeRanges.
    bool GetKeyframeRange(int32_t* first, int32_t* last, bool inclusive, float from, float to, float direction,
                          float length) const;

protected:
    // Puts the keyframe in order; false, nothing changed, when one with
    // exactly its key is there.
    bool Insert(KeyframeBase* keyframe);

    KeyframeBase** m_keyframes = nullptr;
    int32_t m_count = 0;
    int32_t m_capacity = 0;
};

template <typename Key>
class KeyframeStore : public IKeyframeStore {
public:
    // Adds a keyframe at key taking over channels. False when the store
    // already has a keyframe with exactly that key: the store is unchanged
    // and the channel map freed (its keys are left to the collector). The
    // disabled flag is not stored.
    bool AddKeyframe(bool stretch, bool disabled, std::unique_ptr<KeyChannelMap<Key>> channels, float key,
                     float length);
    Keyframe<Key>* At(int32_t i) const { return static_cast<Keyframe<Key>*>(m_keyframes[i]); }
    bool HoldsKeysOf(const KeyframeBase* keyframe) const override
    {
        return dynamic_cast<const Keyframe<Key>*>(keyframe) != nullptr;
    }
};

#define SOLVANE_KEYFRAME_KEYS(X)                                                                                     \
    X(CGraphicTrackKey)                                                                                              \
    X(CInstanceTrackKey)                                                                                             \
    X(CParticleTrackKey)                                                                                             \
    X(CSequenceTrackKey)                                                                                             \
    X(CAudioTrackKey)                                                                                                \
    X(CTextTrackKey)                                                                                                 \
    X(CBoolTrackKey)                                                                                                 \
    X(CStringTrackKey)                                                                                               \
    X(CSpriteFramesTrackKey)                                                                                         \
    X(CColorTrackKey)                                                                                                \
    X(CRealTrackKey)                                                                                                 \
    X(CAudioEffectTrackKey)                                                                                          \
    X(CMessageEventKey)                                                                                              \
    X(CMomentEventKey)

#define SOLVANE_EXTERN_KEYFRAME_TEMPLATES(K)                                                                         \
    extern template class Keyframe<K>;                                                                               \
    extern template class KeyframeStore<K>;
SOLVANE_KEYFRAME_KEYS(SOLVANE_EXTERN_KEYFRAME_TEMPLATES)
#undef SOLVANE_EXTERN_KEYFRAME_TEMPLATES
