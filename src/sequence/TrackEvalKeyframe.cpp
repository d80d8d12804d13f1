// Which keyframe is active at a time, and the frame a sprite-frames track
// gives at a time.
#include <limits>

#include "sequence/KeyframeStore.h"
#include "sequence/SequenceTracks.h"
#include "sequence/TrackEval.h"

namespace {

// Where keyframe k's span ends: its key plus its length, or the next key
// when stretched; a stretched last keyframe never ends.
float ActiveKeyframeSpanEnd(const IKeyframeStore* store, int32_t k)
{
    const KeyframeBase* keyframe = store->KeyframeAt(k);
    if (!keyframe->m_stretch) return keyframe->m_key + keyframe->m_length;
    if (k + 1 < store->getKeyframeCount()) return store->KeyframeAt(k + 1)->m_key;
    return std::numeric_limits<float>::infinity();
}

bool ActiveKeyframeHolds(const IKeyframeStore* store, int32_t k, float t)
{
    return store->KeyframeAt(k)->m_key <= t && t < ActiveKeyframeSpanEnd(store, k);
}

// The halving search both lookups share: a keyframe holding t, else the
// last one it stopped at.
int32_t ActiveKeyframeSearch(const IKeyframeStore* store, float t, bool* holds)
{
    const int32_t n = store->getKeyframeCount();
    int32_t lo = 0;
    if (n > 1) {
        int32_t hi = n;
        for (int32_t mid = n / 2; mid != lo; mid = (lo + hi) / 2) {
            if (ActiveKeyframeHolds(store, mid, t)) {
                *holds = true;
                return mid;
            }
            if (store->KeyframeAt(mid)->m_key > t) hi = mid;
            else lo = mid;
        }
    }
    *holds = ActiveKeyframeHolds(store, lo, t);
    return lo;
}

CSpriteFramesTrackKey* SpriteFramesFirstKey(Keyframe<CSpriteFramesTrackKey>* keyframe)
{
    for (const auto& entry : *keyframe->m_channels)
        if (entry.v) return entry.v;
    return nullptr;
}

} // namespace

int32_t GetActiveKeyframeIndex(const IKeyframeStore* store, float t, float length)
{
    if (!store || store->getKeyframeCount() == 0) return -1;
    bool holds = false;
    const int32_t lo = ActiveKeyframeSearch(store, t, &holds);
    if (holds) return lo;
    // The last keyframe also holds the sequence's end when its span ends
    // exactly there.
    if (lo == store->getKeyframeCount() - 1 && ActiveKeyframeSpanEnd(store, lo) == length && t == length) return lo;
    return -1;
}

float CSequenceSpriteFramesTrack::getValue(float t)
{
    KeyframeStore<CSpriteFramesTrackKey>* store = Keyframes();
    if (!store || store->getKeyframeCount() == 0) return -1.0f;
    bool holds = false;
    const int32_t k = ActiveKeyframeSearch(store, t, &holds);
    if (!holds) return -1.0f;
    Keyframe<CSpriteFramesTrackKey>* keyframe = store->At(k);
    const bool last = k + 1 >= store->getKeyframeCount();
    CSpriteFramesTrackKey* cur = SpriteFramesFirstKey(keyframe);
    CSpriteFramesTrackKey* nxt = last ? nullptr : SpriteFramesFirstKey(store->At(k + 1));
    if (cur && nxt) {
        // Blends to the next keyframe's frame, whatever this one's length.
        const float span = store->At(k + 1)->m_key - keyframe->m_key;
        return float(cur->m_imageIndex) + (t - keyframe->m_key) / span * float(nxt->m_imageIndex - cur->m_imageIndex);
    }
    if (nxt) return float(nxt->m_imageIndex);
    if (!cur) return -1.0f;
    // Alone, the frame advances by one over the keyframe.
    const float d = keyframe->m_length != 0.0f ? keyframe->m_length : 1.0f;
    return float(cur->m_imageIndex) + (t - keyframe->m_key) / d;
}
