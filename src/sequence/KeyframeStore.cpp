#include "sequence/KeyframeStore.h"

#include <algorithm>

namespace {

uint32_t g_SeqObjChangeIndex = 0;

} // namespace

uint32_t GetNextSeqObjChangeIndex() { return ++g_SeqObjChangeIndex; }
uint32_t GetCurrSeqObjChangeIndex() { return g_SeqObjChangeIndex; }

bool SeqChangeTracked::IsDirty(uint32_t stamp)
{
    if (m_checkStamp < GetCurrSeqObjChangeIndex()) {
        UpdateDirtiness();
        m_checkStamp = GetCurrSeqObjChangeIndex();
    }
    return stamp < m_changeStamp;
}

template <typename KeyData>
Keyframe<KeyData>::~Keyframe() = default;

template <typename KeyData>
bool KeyframeStore<KeyData>::AddKeyframe(bool stretch, bool, std::vector<std::pair<int32_t, std::unique_ptr<KeyData>>>& channels,
                                         float key, float length)
{
    for (const auto& k : m_keyframes)
        if (k->m_key == key) return false;
    if (Count() >= m_capacity) m_capacity = m_capacity == 0 ? 1 : m_capacity * 2;
    const auto place = std::upper_bound(m_keyframes.begin(), m_keyframes.end(), key,
                                        [](float t, const std::unique_ptr<Keyframe<KeyData>>& k) { return t < k->m_key; });
    auto keyframe = std::make_unique<Keyframe<KeyData>>();
    keyframe->m_key = key;
    keyframe->m_length = length;
    keyframe->m_stretch = stretch;
    for (auto& [channel, data] : channels) {
        keyframe->m_channels->Insert(channel, data.get());
        keyframe->m_data.push_back(std::move(data));
    }
    channels.clear();
    Keyframe<KeyData>* added = keyframe.get();
    m_keyframes.insert(place, std::move(keyframe));
    added->MarkDirty();
    MarkDirty();
    return true;
}

template <typename KeyData>
void KeyframeStore<KeyData>::UpdateDirtiness()
{
    const uint32_t stamp = m_changeStamp;
    for (const auto& k : m_keyframes)
        if (k->IsDirty(stamp)) m_changeStamp = std::max(m_changeStamp, k->ChangeStamp());
}

template <typename KeyData>
bool KeyframeStore<KeyData>::Search(int32_t& first, int32_t& last, bool edges, float from, float to, float movement,
                                    float length) const
{
    if (m_keyframes.empty()) return false;
    const float lo = std::min(from, to), hi = std::max(from, to);
    const bool upperInclusive = movement > 0.0f ? (hi == length && edges) : true;
    auto insideUpper = [&](float t) { return upperInclusive ? t <= hi : t < hi; };
    if (!insideUpper(m_keyframes.front()->m_key)) return false;
    const bool lowerEdgeCounts = movement > 0.0f || (lo == 0.0f && edges);
    auto endsBefore = [&](const Keyframe<KeyData>& k) {
        const float end = k.m_key + k.m_length;
        return end < lo || (end == lo && !lowerEdgeCounts);
    };
    if (!m_keyframes.back()->m_stretch && endsBefore(*m_keyframes.back())) return false;
    const int32_t n = Count();
    // The last keyframe with time <= lo (0 when none), skipped when it ends before lo.
    int32_t start = int32_t(std::upper_bound(m_keyframes.begin(), m_keyframes.end(), lo,
                                             [](float t, const auto& k) { return t < k->m_key; }) -
                            m_keyframes.begin()) -
                    1;
    if (start < 0) start = 0;
    else if (endsBefore(*m_keyframes[size_t(start)])) ++start;
    // The last keyframe inside the upper bound.
    int32_t end = -1;
    for (int32_t a = 0, b = n - 1; a <= b;) {
        const int32_t mid = (a + b) / 2;
        if (insideUpper(m_keyframes[size_t(mid)]->m_key)) {
            end = mid;
            a = mid + 1;
        } else {
            b = mid - 1;
        }
    }
    if (end < start) return false;
    if (from > to) {
        first = end;
        last = start;
    } else {
        first = start;
        last = end;
    }
    return true;
}

template <typename KeyData>
bool KeyframeStore<KeyData>::GetKeyframeIndexRanges(int32_t mode, KeyframeRanges& out, bool edges, bool split,
                                                    float rate, float length, float from, float to,
                                                    float movement) const
{
    out = KeyframeRanges{};
    const float m = rate > 0.0f ? 0.99f / rate : 0.0f;
    bool found0 = false, found1 = false;
    auto range = [&](int r, float a, float b, float d, bool e, float l) {
        (r == 0 ? found0 : found1) = Search(out.first[r], out.last[r], e, a, b, d, l);
    };
    switch (PlaybackMode(mode)) {
    case PlaybackMode::Once:
        range(0, from, to, movement, edges, length);
        break;
    case PlaybackMode::Loop:
        if (movement > 0.0f) {
            if (to >= from && !split) {
                range(0, from, to, movement, edges, length);
            } else {
                if (!(from == length && edges)) range(0, from, length, movement, edges, length);
                range(1, 0.0f, to, movement, edges, length);
            }
        } else if (to <= from && !split) {
            range(0, from, to, movement, edges, length);
        } else {
            if (!(from == 0.0f && edges)) range(0, from, 0.0f, movement, edges, length);
            range(1, length, to, movement, edges, length);
        }
        break;
    case PlaybackMode::PingPong:
        if (movement > 0.0f) {
            if (to >= from && to - from >= m && !split) {
                range(0, from, to, movement, false, -1.0f);
            } else {
                if (!(from <= 0.0f && edges)) range(0, from, 0.0f, -movement, false, -1.0f);
                range(1, 0.0f, to, movement, edges, length);
            }
        } else if (to <= from && from - to >= m && !split) {
            range(0, from, to, movement, false, -1.0f);
        } else {
            if (!(from >= length && edges)) range(0, from, length, -movement, false, -1.0f);
            range(1, length, to, movement, edges, length);
        }
        break;
    default:
        return false;
    }
    return found0 || found1;
}

template class KeyframeStore<CMessageEventKey>;
template class KeyframeStore<CSpriteFramesTrackKey>;
