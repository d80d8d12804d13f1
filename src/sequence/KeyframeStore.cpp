/*
 * Keeps keyframes in an array ordered by key, reports them and their keys to the collector, and
 * finds those a moving play head met. AddKeyframe builds a keyframe around a channel map and hands
 * it to Insert, which keeps the order that the binary searches in GetKeyframeRange rely on.
 * GetKeyframeRanges splits a step that wraps or bounces into two legs and runs that search on
 * each. Changes travel upwards: a keyframe takes the highest change index of its keys or curves,
 * and the store that of its keyframes. The store owns the array, while the keyframes in it belong
 * to the collector.
 */
#include "sequence/KeyframeStore.h"

#include <algorithm>
#include <cstdlib>
#include <type_traits>

#include "core/CollectorHooks.h"
#include "core/PowerOfTwo.h"
#include "sequence/KeyframeProperties.h"
#include "vm/PropertyModel.h"

KeyframeBase::KeyframeBase() : CSequenceBaseClass(OBJECT_KIND_SEQUENCE_KEYFRAME)
{
    SeqScriptClass_Apply(this, SeqScriptClass::Keyframe);
}

template <typename Key>
bool Keyframe<Key>::Mark4GC(uint32_t* bits, int bitCount)
{
    if (!CSequenceBaseClass::Mark4GC(bits, bitCount)) return false;
    for (const auto& channel : *m_channels)
        if (channel.v) AddGCRefObj(channel.v, false, this, false);
    return true;
}

template <typename Key>
void Keyframe<Key>::UpdateDirtiness()
{
    // Copied first because the loop raises m_changeIndex; each source is compared with the index
    // from before the walk.
    const int32_t since = m_changeIndex;
    for (const auto& channel : *m_channels) {
        Key* key = channel.v;
        if (!key) continue;
        CSequenceBaseClass* source = key;
        // Real and audio-effect keyframes follow the shared curves their keys
        // name instead of the keys.
        if constexpr (std::is_same_v<Key, CRealTrackKey> || std::is_same_v<Key, CAudioEffectTrackKey>) {
            CAnimCurve* curve = CurveTable_At(key->m_curveIndex);
            // A key whose index finds no curve contributes nothing here, not even its own change.
            if (!curve) continue;
            source = SeqObjectOf(curve);
        }
        if (source->IsDirty(since)) m_changeIndex = std::max(m_changeIndex, source->m_changeIndex);
    }
}

template <typename Key>
void Keyframe<Key>::ResolveChannelLinkage()
{
    for (const auto& channel : *m_channels) DeterminePotentialRoot(this, channel.v);
}

template <typename Key>
void Keyframe<Key>::SetChannels(KeyChannelMap<Key>* channels)
{
    // Handing in the map already held must do nothing, or the delete below would free the map
    // being installed.
    if (channels == m_channels) return;
    delete m_channels;
    m_channels = channels;
}

IKeyframeStore::IKeyframeStore() : CSequenceBaseClass(OBJECT_KIND_KEYFRAME_STORE)
{
    // A generic script object under a class name of its own.
    QXObjectBase* prototype = Create_StandardBuiltInObjectPrototype();
    m_prototype = prototype;
    DeterminePotentialRoot(this, prototype);
    m_flags |= QXOBJ_EXTENSIBLE;
    m_class = "SequenceKeyframeStore";
    KeyframeStore_AddKeyframesProperty(this);
}

IKeyframeStore::~IKeyframeStore()
{
    // Frees the array alone; the keyframes it pointed to are collected objects and may still be
    // referenced elsewhere.
    std::free(m_keyframes);
    m_keyframes = nullptr;
    m_count = 0;
}

bool IKeyframeStore::Mark4GC(uint32_t* bits, int bitCount)
{
    if (!CSequenceBaseClass::Mark4GC(bits, bitCount)) return false;
    for (int32_t i = 0; i < m_count; ++i) AddGCRefObj(m_keyframes[i], false, this, false);
    return true;
}

void IKeyframeStore::UpdateDirtiness()
{
    const int32_t since = m_changeIndex;
    for (int32_t i = 0; i < m_count; ++i)
        if (m_keyframes[i]->IsDirty(since)) m_changeIndex = std::max(m_changeIndex, m_keyframes[i]->m_changeIndex);
}

namespace {

// Room for at least count keyframes, grown to a power of two.
bool GrowKeyframeArray(KeyframeBase**& keyframes, int32_t& capacity, int32_t count)
{
    if (count <= capacity) return true;
    const int64_t grown = NextPowerOfTwo(uint32_t(count));
    // The 64-bit copy lets a size such as 2147483648, which does not fit the int32 capacity, be
    // refused before anything is allocated.
    if (grown < count || grown > INT32_MAX) return false;
    auto* array = static_cast<KeyframeBase**>(std::realloc(keyframes, sizeof(KeyframeBase*) * size_t(grown)));
    // On failure realloc leaves the old block valid, and the caller's pointer and capacity have
    // not been touched yet.
    if (!array) return false;
    keyframes = array;
    capacity = int32_t(grown);
    return true;
}

} // namespace

bool IKeyframeStore::StoreKeyframeAt(int32_t index, KeyframeBase* keyframe)
{
    if (index < 0 || index > m_count || !GrowKeyframeArray(m_keyframes, m_capacity, index + 1)) return false;
    m_keyframes[index] = keyframe;
    // Overwriting an existing slot leaves the count alone; writing at index m_count raises it by
    // one.
    m_count = std::max(m_count, index + 1);
    DeterminePotentialRoot(this, keyframe);
    return true;
}

bool IKeyframeStore::StoreKeyframes(KeyframeBase* const* keyframes, int32_t count)
{
    if (count < 0 || !GrowKeyframeArray(m_keyframes, m_capacity, count)) return false;
    for (int32_t i = 0; i < count; ++i) {
        m_keyframes[i] = keyframes[i];
        DeterminePotentialRoot(this, keyframes[i]);
    }
    // A shorter list drops the old tail from the count, while the capacity stays for later growth.
    m_count = count;
    return true;
}

bool IKeyframeStore::Insert(KeyframeBase* keyframe)
{
    // Keys are compared exactly, so two that differ by the smallest float step can both be stored.
    // This runs before any growth, so a duplicate changes nothing.
    for (int32_t i = 0; i < m_count; ++i)
        if (m_keyframes[i]->m_key == keyframe->m_key) return false;
    if (m_count >= m_capacity) {
        const int32_t capacity = m_capacity == 0 ? 1 : m_capacity * 2;
        auto* grown = static_cast<KeyframeBase**>(std::realloc(m_keyframes, sizeof(KeyframeBase*) * size_t(capacity)));
        if (!grown) return false;
        m_keyframes = grown;
        m_capacity = capacity;
    }
    // Finds the first keyframe with a larger key, or the end when there is none. With keys 0, 10
    // and 20, inserting 15 gives place 2, and 20 moves to index 3.
    int32_t place = m_count;
    for (int32_t i = 0; i < m_count; ++i) {
        if (m_keyframes[i]->m_key > keyframe->m_key) {
            place = i;
            break;
        }
    }
    // Runs from the end downwards so that each pointer is copied before its slot is overwritten.
    for (int32_t i = m_count; i > place; --i) m_keyframes[i] = m_keyframes[i - 1];
    m_keyframes[place] = keyframe;
    ++m_count;
    DeterminePotentialRoot(this, keyframe);
    return true;
}

template <typename Key>
bool KeyframeStore<Key>::AddKeyframe(bool stretch, bool, std::unique_ptr<KeyChannelMap<Key>> channels, float key,
                                     float length)
{
    // Checked before anything is created; on this return the unique_ptr still owns the channel map
    // and frees it.
    for (int32_t i = 0; i < m_count; ++i)
        if (m_keyframes[i]->m_key == key) return false;
    auto* keyframe = new Keyframe<Key>();
    keyframe->m_key = key;
    keyframe->m_length = length;
    keyframe->m_stretch = stretch;
    // Without a map the keyframe keeps the empty one from its constructor. The linkage call must
    // follow, since it walks whichever map is now installed.
    if (channels) keyframe->SetChannels(channels.release());
    keyframe->ResolveChannelLinkage();
    if (!Insert(keyframe)) {
        // Nothing refers to it: the collector takes it with its keys.
        return false;
    }
    keyframe->MarkDirty();
    MarkDirty();
    return true;
}

bool IKeyframeStore::GetKeyframeRange(int32_t* first, int32_t* last, bool inclusive, float from, float to,
                                      float direction, float length) const
{
    if (m_count == 0) return false;
    const float hi = std::max(from, to), lo = std::min(from, to);
    bool lowCounts, highCounts;
    // The end the head leaves counts and the end it reaches does not, so adjoining steps meet a
    // boundary keyframe once: a zero-length one at 5 is missed by 0 to 5 and met by 5 to 10. Since
    // no step follows at the sequence's limit, inclusive lets the reached end count there.
    if (direction > 0.0f) {
        lowCounts = true;
        highCounts = hi == length && inclusive;
    } else {
        highCounts = true;
        lowCounts = lo == 0.0f && inclusive;
    }
    auto withinHigh = [&](float key) { return highCounts ? key <= hi : key < hi; };
    // In sorted order, a first keyframe beyond the high end rules out the rest. Past this test
    // index 0 qualifies, which makes 0 a valid initial stop.
    if (!withinHigh(m_keyframes[0]->m_key)) return false;

    // The last keyframe starting at or before lo (0 when none does); passed
    // over when it ends before lo (at lo, unless the low end counts).
    int32_t start = 0;
    for (int32_t a = 0, b = m_count - 1; a <= b;) {
        const int32_t mid = (a + b) / 2;
        if (m_keyframes[mid]->m_key <= lo) {
            start = mid;
            a = mid + 1;
        } else {
            b = mid - 1;
        }
    }
    if (m_keyframes[start]->m_key <= lo) {
        const float end = m_keyframes[start]->m_key + m_keyframes[start]->m_length;
        if (end < lo || (end == lo && !lowCounts)) ++start;
    }
    // The last keyframe starting within the high end.
    int32_t stop = 0;
    for (int32_t a = 0, b = m_count - 1; a <= b;) {
        const int32_t mid = (a + b) / 2;
        if (withinHigh(m_keyframes[mid]->m_key)) {
            stop = mid;
            a = mid + 1;
        } else {
            b = mid - 1;
        }
    }
    // Happens when the step falls in a gap. With keyframes at 0 (length 2) and 10, a step from 5
    // to 8 moves start on to 1 while stop is 0.
    if (stop < start) return false;
    if (from > to) {
        *first = stop;
        *last = start;
    } else {
        *first = start;
        *last = stop;
    }
    return true;
}

bool IKeyframeStore::GetKeyframeRanges(int32_t mode, int32_t first[2], int32_t last[2], bool inclusive, bool force,
                                       float b, float length, float from, float to, float direction) const
{
    // GetKeyframeRange writes its outputs only on success, so a leg that is skipped or meets
    // nothing keeps -1.
    first[0] = first[1] = last[0] = last[1] = -1;
    bool found0 = false, found1 = false;
    switch (mode) {
    case kSeqLoopOnce:
        found0 = GetKeyframeRange(&first[0], &last[0], inclusive, from, to, direction, length);
        break;
    case kSeqLoopRepeat:
        if (direction > 0.0f) {
            if (to >= from && !force) {
                found0 = GetKeyframeRange(&first[0], &last[0], inclusive, from, to, direction, length);
            } else {
                // A step wrapping from 8 to 2 in a length of 10 searches 8 to 10, then 0 to 2.
                // When the head already stands on the end and inclusive is set, the first leg is
                // skipped, because the step that arrived there counted that keyframe.
                if (!(from == length && inclusive))
                    found0 = GetKeyframeRange(&first[0], &last[0], inclusive, from, length, direction, length);
                found1 = GetKeyframeRange(&first[1], &last[1], inclusive, 0.0f, to, direction, length);
            }
        } else if (to <= from && !force) {
            found0 = GetKeyframeRange(&first[0], &last[0], inclusive, from, to, direction, length);
        } else {
            if (!(from == 0.0f && inclusive))
                found0 = GetKeyframeRange(&first[0], &last[0], inclusive, from, 0.0f, direction, length);
            found1 = GetKeyframeRange(&first[1], &last[1], inclusive, length, to, direction, length);
        }
        break;
    case kSeqLoopPingPong: {
        // A forward or backward advance shorter than this is searched as a bounce: with b at 60
        // the threshold is 0.0165.
        const float epsilon = b > 0.0f ? 0.99f / b : 0.0f;
        if (direction > 0.0f) {
            if (to >= from && to - from >= epsilon && !force) {
                // Inclusive is off here, so a keyframe starting exactly at the turning point is
                // left to the leg that departs from it after the bounce.
                found0 = GetKeyframeRange(&first[0], &last[0], false, from, to, direction, -1.0f);
            } else {
                // Bounced at 0: back down to it, then up again.
                if (!(from <= 0.0f && inclusive))
                    found0 = GetKeyframeRange(&first[0], &last[0], false, from, 0.0f, -direction, -1.0f);
                found1 = GetKeyframeRange(&first[1], &last[1], inclusive, 0.0f, to, direction, length);
            }
        } else if (to <= from && from - to >= epsilon && !force) {
            found0 = GetKeyframeRange(&first[0], &last[0], false, from, to, direction, -1.0f);
        } else {
            // Bounced at the end: up to it, then down again.
            if (!(from >= length && inclusive))
                found0 = GetKeyframeRange(&first[0], &last[0], false, from, length, -direction, -1.0f);
            // Direction is the one after the bounce, so the first leg runs with its sign flipped.
            // Going from 8 to 9 backwards in a length of 10 searches 8 to 10 without the end, then
            // 10 to 9 with it.
            found1 = GetKeyframeRange(&first[1], &last[1], inclusive, length, to, direction, length);
        }
        break;
    }
    default:
        return false;
    }
    return found0 || found1;
}

#define SOLVANE_KEYFRAME_TEMPLATES(K)                                                                                \
    template class Keyframe<K>;                                                                                      \
    template class KeyframeStore<K>;
// The template bodies above are visible only here and the header declares these instances extern,
// so a new key class must join the SOLVANE_KEYFRAME_KEYS list to link.
SOLVANE_KEYFRAME_KEYS(SOLVANE_KEYFRAME_TEMPLATES)
#undef SOLVANE_KEYFRAME_TEMPLATES
