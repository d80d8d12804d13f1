// Keyframe stores of sequences: keyframes sorted by key time, no two at the
// same time, each with its channels of key data; the change stamps that tell
// playback what changed; and the query for the keyframes that the play head
// passed in a step (once, looping or ping-pong).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/HashMap.h"

// The global change index of sequence objects.
uint32_t GetNextSeqObjChangeIndex();
uint32_t GetCurrSeqObjChangeIndex();

// The change stamps every sequence object carries.
class SeqChangeTracked {
public:
    void MarkDirty() { m_changeStamp = GetNextSeqObjChangeIndex(); }
    // Whether the object changed after stamp (its parts' changes gathered
    // first, once per change index).
    bool IsDirty(uint32_t stamp);
    uint32_t ChangeStamp() const { return m_changeStamp; }

protected:
    virtual ~SeqChangeTracked() = default;
    virtual void UpdateDirtiness() {}
    uint32_t m_changeStamp = 0;
    uint32_t m_checkStamp = 0;
};

// A broadcast-message key: the messages sent when the play head passes it.
struct CMessageEventKey {
    std::vector<std::string> messages;
};

// A sprite-frames key: the frame image shown while it lasts.
struct CSpriteFramesTrackKey {
    int32_t imageIndex = 0;
};

// Channel number to key data; the map owns nothing (the store's keyframe
// does, see Keyframe).
template <typename KeyData>
using ChannelMap = CHashMap<int32_t, KeyData*, 0, CHashMapGrowOnLongProbe<CHashMapPolicy<int32_t>>>;

template <typename KeyData>
class Keyframe : public SeqChangeTracked {
public:
    Keyframe() : m_channels(std::make_unique<ChannelMap<KeyData>>()) {}
    ~Keyframe() override;
    float m_key = 0.0f;
    float m_length = 0.0f;
    bool m_stretch = false;
    bool m_disabled = false;
    std::unique_ptr<ChannelMap<KeyData>> m_channels;
    // The key data the channels point at, owned by the keyframe.
    std::vector<std::unique_ptr<KeyData>> m_data;
};

// The index ranges a query finds; -1 where a range holds nothing.
struct KeyframeRanges {
    int32_t first[2] = {-1, -1};
    int32_t last[2] = {-1, -1};
};

enum class PlaybackMode : int32_t { Once = 0, Loop = 1, PingPong = 2 };

template <typename KeyData>
class KeyframeStore : public SeqChangeTracked {
public:
    // Adds a keyframe with the channels' key data (taken over when added).
    // False, nothing taken, when a keyframe has exactly that time. The
    // disabled flag is not stored.
    bool AddKeyframe(bool stretch, bool disabled, std::vector<std::pair<int32_t, std::unique_ptr<KeyData>>>& channels,
                     float key, float length);
    int32_t Count() const { return int32_t(m_keyframes.size()); }
    int32_t Capacity() const { return m_capacity; }
    Keyframe<KeyData>* At(int32_t i) const { return m_keyframes[size_t(i)].get(); }

    // The keyframes the play head passed moving from `from` to `to` by
    // `movement`, for playback in `mode` at `rate` steps a second over a
    // sequence of `length` frames; edges: a keyframe at the sequence's ends
    // counts; split: the move wrapped even when it looks as if it did not.
    // True when a range holds keyframes.
    bool GetKeyframeIndexRanges(int32_t mode, KeyframeRanges& out, bool edges, bool split, float rate, float length,
                                float from, float to, float movement) const;

private:
    void UpdateDirtiness() override;
    bool Search(int32_t& first, int32_t& last, bool edges, float from, float to, float movement, float length) const;

    std::vector<std::unique_ptr<Keyframe<KeyData>>> m_keyframes;
    int32_t m_capacity = 0;
};

extern template class KeyframeStore<CMessageEventKey>;
extern template class KeyframeStore<CSpriteFramesTrackKey>;
