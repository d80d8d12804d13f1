// Parameter tracks (real, colour, audio-effect): the per-channel cache of
// (time, value) points built from the keyframes, the reads from it, the
// integral of a real channel, and the effect an audio-effect track makes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "audio/front/AudioBusStructs.h"
#include "audio/front/AudioEntries.h"
#include "core/CollectorHooks.h"
#include "core/Console.h"
#include "core/Error.h"
#include "sequence/AnimCurve.h"
#include "sequence/SequenceTracks.h"

namespace {

constexpr float kParamColourCurveScale = 1.0f / 255.0f;

// The key a keyframe gives for a channel: the one under the channel, else
// the first one the map holds; null when the map holds none.
template <typename Key>
Key* ParamTrackKeyFor(Keyframe<Key>* keyframe, int32_t channel, bool* fallback)
{
    *fallback = false;
    if (Key** found = keyframe->m_channels->Find(channel); found && *found) return *found;
    *fallback = true;
    for (const auto& entry : *keyframe->m_channels)
        if (entry.v) return entry.v;
    return nullptr;
}

bool ParamTrackKeyIsCurved(const CCurvedTrackKey* key) { return key->m_curveIndex != -1 || key->m_curve; }

// The byte of a colour word a colour channel stands for, from 0 to 1:
// channel 0 alpha, 1 red, 2 green, 3 blue.
float ParamTrackColourChannel(uint32_t word, int32_t channel)
{
    switch (channel) {
    case 0: return float((word >> 24) & 0xFFu) / 255.0f;
    case 1: return float(word & 0xFFu) / 255.0f;
    case 2: return float((word >> 8) & 0xFFu) / 255.0f;
    case 3: return float((word >> 16) & 0xFFu) / 255.0f;
    default: return 0.0f;
    }
}

// Builds one row from the store's keyframes. Colour rows differ: a key
// found only as the fallback still gives its constant, constant runs end
// one time unit earlier (so the colour blends during the last unit before
// the next key) and curves run from 0 to 255.
template <typename Key, bool Colour>
void ParamTrackBuildRow(KeyframeStore<Key>* store, std::vector<CurveCachedPoint>& row, int32_t c, float length)
{
    row.clear();
    if (!store) return;
    const float end = length + 1.0f;
    const int32_t n = store->getKeyframeCount();
    const float runShift = Colour ? 1.0f : 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        Keyframe<Key>* keyframe = store->At(i);
        bool fallback = false;
        Key* key = ParamTrackKeyFor(keyframe, c, &fallback);
        if (!key) continue;
        const float t = keyframe->m_key;
        const float len = keyframe->m_length;
        const bool last = i + 1 >= n;
        const float next = last ? 0.0f : store->At(i + 1)->m_key;
        if (!ParamTrackKeyIsCurved(key)) {
            if (fallback && !Colour) continue;
            float v;
            if constexpr (Colour) v = ParamTrackColourChannel(key->m_colour, c);
            else v = key->m_value;
            row.push_back({t, v});
            if (keyframe->m_stretch) {
                if (last) {
                    if (end - t > 1.0f) row.push_back({end, v});
                } else if (next > t + 1.0f) {
                    row.push_back({next - runShift, v});
                }
            } else if (len > 1.0f) {
                row.push_back({t + len - runShift, v});
            }
            continue;
        }
        float span;
        if (!keyframe->m_stretch) span = std::trunc(len);
        else if (last) {
            if (end <= 0.0f) continue;
            span = std::trunc(end - t);
        } else {
            span = std::trunc(next > t ? next - t : len);
        }
        CAnimCurve* curve = key->m_curveOwned != 0 ? key->m_curve : CurveTable_At(key->m_curveIndex);
        if (!curve) {
            DebugConsoleOutput("Could not find anim curve.\n");
            continue;
        }
        if (curve->m_channels.empty()) continue;
        const int32_t m = std::min<int32_t>(c, int32_t(curve->m_channels.size()) - 1);
        curve->Evaluate(row, m, t, span, Colour ? kParamColourCurveScale : 1.0f);
    }
}

// The last point whose time is not above head, by halving; head lies at or
// after the first point.
int32_t ParamTrackSearch(const std::vector<CurveCachedPoint>& p, float head)
{
    int32_t lo = 0;
    int32_t hi = int32_t(p.size());
    for (int32_t mid = (lo + hi) / 2;;) {
        if (p[size_t(mid)].x > head) hi = mid;
        else lo = mid;
        const int32_t again = (lo + hi) / 2;
        if (again == lo) break;
        mid = again;
    }
    return lo;
}

// The parameter table the channels of an audio-effect track follow: the
// parent audio track's bus for built-in name 34, else the track's effect.
const AudioParamDescriptor* ParamTrackEffectDescriptor(CSequenceAudioEffectTrack* track, int32_t c)
{
    int32_t count = 0;
    const AudioParamDescriptor* table = nullptr;
    if (track->m_builtinName == 34) {
        auto* audio = dynamic_cast<CSequenceAudioTrack*>(track->m_parent);
        if (audio && audio->m_busStruct) table = AudioBus_ParamDescriptors(&count);
    } else if (track->m_effectStruct) {
        table = track->m_effectStruct->GetParamDescriptors(&count);
    }
    return table && c < count ? &table[c] : nullptr;
}

// The effect type of an audio-effect track's built-in name, -1 for none.
int32_t ParamTrackEffectType(int32_t builtin)
{
    static constexpr int32_t kTypes[] = {0, 11, 1, 2, 8, 3, 9, 4, 7, 5, 6};
    return builtin >= 35 && builtin <= 45 ? kTypes[builtin - 35] : -1;
}

} // namespace

bool CSequenceParameterTrack::getCachedChannelVal(int32_t channel, float head, float length, float* out)
{
    if (!out || channel < 0) return false;
    bool current = false;
    if (m_cache.Has(channel)) {
        const ParamCacheRow& row = m_cache.rows[size_t(channel)];
        if (row.built && !row.points.empty()) {
            const int32_t now = GetCurrSeqObjChangeIndex();
            if (m_updateIndex < now) {
                current = !IsKeyframeStoreDirty(m_changeIndex);
                m_updateIndex = now;
            } else {
                current = true;
            }
        }
    }
    if (!current) {
        // Every row built before is rebuilt with the one asked for, so that
        // none keeps points from before the change; rows added on the way
        // are built too.
        const int32_t rows = std::max(int32_t(m_cache.rows.size()), channel + 1);
        for (int32_t i = 0; i < rows; ++i)
            if (!m_cache.Has(i) || m_cache.rows[size_t(i)].built) UpdateCachedPoints(i, length);
        m_changeIndex = std::max(m_changeIndex, GetKeyframeStoreChangeIndex());
    }
    const std::vector<CurveCachedPoint>& p = m_cache.rows[size_t(channel)].points;
    if (p.empty()) return false;
    float value;
    if (head < p.front().x) {
        value = p.front().value;
    } else if (head > p.back().x) {
        value = p.back().value;
    } else {
        const int32_t lo = ParamTrackSearch(p, head);
        if (size_t(lo) + 1 >= p.size() || m_interpolation == 0) {
            value = p[size_t(lo)].value;
        } else {
            const CurveCachedPoint& a = p[size_t(lo)];
            const CurveCachedPoint& b = p[size_t(lo) + 1];
            const float dt = b.x - a.x;
            const float f = dt > 0.0f ? (head - a.x) / dt : 0.0f;
            value = b.value * f + (1.0f - f) * a.value;
        }
    }
    *out = value;
    return true;
}

bool CSequenceParameterTrack::getValue(int32_t channel, float head, float length, void* out)
{
    if (!enabled() || !m_keyframeStore || m_keyframeStore->getKeyframeCount() == 0) return false;
    float value = 0.0f;
    if (!getCachedChannelVal(channel, head, length, &value)) return false;
    std::memcpy(out, &value, sizeof value);
    return true;
}

void CSequenceRealTrack::UpdateCachedPoints(int32_t channel, float length)
{
    ParamCacheRow& row = m_cache.Row(channel);
    ParamTrackBuildRow<CRealTrackKey, false>(Keyframes(), row.points, channel, length);
    row.built = true;
}

void CSequenceAudioEffectTrack::UpdateCachedPoints(int32_t channel, float length)
{
    ParamCacheRow& row = m_cache.Row(channel);
    ParamTrackBuildRow<CAudioEffectTrackKey, false>(Keyframes(), row.points, channel, length);
    row.built = true;
}

void CSequenceColorTrack::UpdateCachedPoints(int32_t channel, float length)
{
    ParamCacheRow& row = m_cache.Row(channel);
    ParamTrackBuildRow<CColorTrackKey, true>(Keyframes(), row.points, channel, length);
    row.built = true;
}

bool CSequenceColorTrack::getValue(int32_t channel, float head, float length, void* out)
{
    (void)channel;
    if (!enabled() || !m_keyframeStore || m_keyframeStore->getKeyframeCount() == 0) return false;
    uint32_t bytes[4];  // alpha, red, green, blue
    for (int32_t c = 0; c < 4; ++c) {
        float v = 0.0f;
        if (!getCachedChannelVal(c, head, length, &v)) return false;
        const float scaled = v * 255.0f;
        bytes[c] = !(scaled > 0.0f) ? 0u : scaled >= 255.0f ? 255u : uint32_t(scaled);
    }
    const uint32_t word = bytes[1] | bytes[2] << 8 | bytes[3] << 16 | bytes[0] << 24;
    std::memcpy(out, &word, sizeof word);
    return true;
}

bool CSequenceAudioEffectTrack::getCachedChannelVal(int32_t channel, float head, float length, float* out)
{
    // Built by the shared read; its value is replaced below, where the
    // effect's default stands before the first point.
    float ignored = 0.0f;
    if (!out || !CSequenceParameterTrack::getCachedChannelVal(channel, head, length, &ignored)) return false;
    const std::vector<CurveCachedPoint>& p = m_cache.rows[size_t(channel)].points;
    if (head > p.back().x) {
        *out = p.back().value;
        return true;
    }
    const int32_t lo = head < p.front().x ? 0 : ParamTrackSearch(p, head);
    const AudioParamDescriptor* descriptor = ParamTrackEffectDescriptor(this, channel);
    const float fallbackValue = descriptor ? float(descriptor->defaultValue) : 0.0f;
    const bool integer = descriptor && descriptor->integer;
    float value;
    if (size_t(lo) + 1 >= p.size() || m_interpolation == 0) {
        value = head < p.front().x ? fallbackValue : p[size_t(lo)].value;
    } else {
        CurveCachedPoint a;
        CurveCachedPoint b;
        if (head < p.front().x) {
            a = {0.0f, fallbackValue};
            b = p.front();
        } else {
            a = p[size_t(lo)];
            b = p[size_t(lo) + 1];
        }
        if (channel == 0) {
            // The first parameter is never blended.
            value = a.value;
        } else {
            if (b.x - a.x <= 0.0f) return false;
            const float f = (head - a.x) / (b.x - a.x);
            value = b.value * f + (1.0f - f) * a.value;
            if (integer) value = std::floor(value);
        }
    }
    *out = value;
    return true;
}

bool CSequenceRealTrack::calculateAnimDistance(int32_t channel, float from, float to, float* out)
{
    if (!out || !enabled() || !m_keyframeStore || m_keyframeStore->getKeyframeCount() == 0) return false;
    // Reads the cache as the last value read left it.
    if (!m_cache.Has(channel) || m_cache.rows[size_t(channel)].points.empty()) return false;
    const std::vector<CurveCachedPoint>& p = m_cache.rows[size_t(channel)].points;
    if (to - from <= 0.0f) {
        *out = 0.0f;
        return true;
    }
    float total = 0.0f;
    if (p.size() == 1) {
        total = (to - from) * p[0].value;
    } else {
        const float head = std::min(p[0].x, to) - from;
        if (head > 0.0f) total = head * p[0].value;
        size_t lastVisited = p.size() - 1;
        for (size_t i = 1; i < p.size(); ++i) {
            const CurveCachedPoint& prev = p[i - 1];
            const CurveCachedPoint& q = p[i];
            if (!(prev.x < to)) {
                lastVisited = i - 1;
                break;
            }
            const float w = std::min(q.x, to) - prev.x;
            if (!(q.x > from) || !(w > 0.0f)) continue;
            if (m_interpolation != 0) {
                const float slope = (q.value - prev.value) / (q.x - prev.x);
                const float a = from - prev.x;
                const float wp = w - std::max(a, 0.0f);
                const float start = a > 0.0f ? prev.value + slope * a : prev.value;
                total += start * wp + 0.5f * slope * wp * wp;
            } else {
                total += (w - std::max(from - prev.x, 0.0f)) * prev.value;
            }
        }
        // Beyond the last point its value holds; only the part of the
        // range past both the point and from counts.
        const CurveCachedPoint& last = p[lastVisited];
        const float tail = to - std::max(last.x, from);
        if (to > last.x && tail > 0.0f) total += tail * last.value;
    }
    *out = std::max(total, 0.0f);
    return true;
}

void CSequenceAudioEffectTrack::InstantiateEffect()
{
    if (m_effectStruct) return;
    const int32_t type = ParamTrackEffectType(m_builtinName);
    if (type < 0) {
        QXError("Unsupported audio effect track type");
        return;
    }
    AudioEffectStruct* effect = Audio_EffectStructCreate(type, nullptr);
    if (!effect) return;
    m_effectStruct = effect;
    DeterminePotentialRoot(this, effect);
    if (auto* audio = dynamic_cast<CSequenceAudioTrack*>(m_parent)) audio->PushEffectStruct(effect);
}

