// Collecting the message and moment keyframes a moving head passed into the
// pending lists, for sequences on layers and for sprites that carry one.
#include <cmath>
#include <cstdlib>

#include "core/Timing.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteTable.h"
#include "sequence/SequenceEvents.h"
#include "sequence/SequenceInstance.h"
#include "sequence/SequenceObject.h"
#include "sequence/SequenceWrapping.h"
#include "sequence/SpriteSequence.h"
#include "sequence/TrackEval.h"

SeqMessageEvent* pMessageEvents = nullptr;
int32_t numMessageEvents = 0;
SeqMomentEvent* pMomentEvents = nullptr;
int32_t numMomentEvents = 0;
SeqMessageEvent* pSpriteMessageEvents = nullptr;
int32_t numSpriteMessageEvents = 0;

namespace {

int32_t g_messageEventCapacity = 0;
int32_t g_momentEventCapacity = 0;
int32_t g_spriteMessageEventCapacity = 0;

// Capacity doubles from 1; an entry that finds no memory is dropped.
template <typename Entry>
void AppendSeqEvent(Entry*& list, int32_t& count, int32_t& capacity, const Entry& entry)
{
    if (count == capacity) {
        const int32_t grown = capacity == 0 ? 1 : capacity * 2;
        auto* bigger = static_cast<Entry*>(std::realloc(list, sizeof(Entry) * size_t(grown)));
        if (!bigger) return;
        list = bigger;
        capacity = grown;
    }
    list[count++] = entry;
}

// Frames the head moves per step: the speed, spread over the frame rate
// when it counts per second (none at a rate of 0), times the scale unless
// that is 0.
double SeqEventHeadStep(float speed, int32_t speedType, double fps, float scale)
{
    double step = speed;
    if (speedType == 0) step = fps != 0.0 ? step / fps : 0.0;
    if (scale != 0.0f) step *= scale;
    return step;
}

// The ping-pong threshold's divisor for that step: a head that stands still
// or has no finite step counts any movement as a bounce test of 0.
float SeqEventBounceDivisor(double step)
{
    const double size = std::fabs(step);
    return size > 0.0 && std::isfinite(size) ? float(1.0 / size) : 0.0f;
}

// Every keyframe of the store met between the positions, in travel order.
template <typename Visit>
void ForEachPassedKeyframe(const IKeyframeStore* store, int32_t mode, bool force, float b, float length, float from,
                           float to, float direction, Visit&& visit)
{
    int32_t first[2], last[2];
    if (!store->GetKeyframeRanges(mode, first, last, true, force, b, length, from, to, direction)) return;
    for (int k = 0; k < 2; ++k) {
        if (first[k] < 0 || last[k] < 0) continue;
        const int32_t by = first[k] <= last[k] ? 1 : -1;
        for (int32_t i = first[k];; i += by) {
            if (i >= 0 && i < store->getKeyframeCount()) visit(store->KeyframeAt(i));
            if (i == last[k]) break;
        }
    }
}

// The keyframes of one of a playing sequence's event stores that its
// instance's head passed this step, in travel order.
template <typename Visit>
void ForEachKeyframeTheHeadPassed(const CSequenceInstance* instance, const CSequence* sequence,
                                  const IKeyframeStore* store, double fps, Visit&& visit)
{
    if (!instance || !store || store->getKeyframeCount() == 0) return;
    const double step = SeqEventHeadStep(sequence->m_playbackSpeed, sequence->m_playbackSpeedType, fps,
                                         instance->m_speedScale);
    const float direction = step < 0.0 ? -instance->m_headDirection : instance->m_headDirection;
    ForEachPassedKeyframe(store, sequence->m_loopMode, instance->m_wrappedThisStep, SeqEventBounceDivisor(step),
                          sequence->m_length, instance->m_lastHeadPosition, instance->m_headPosition, direction,
                          visit);
}

} // namespace

void HandleMessageEvents(CSequenceInstance* instance, CSequence* sequence, int32_t elementId, double fps)
{
    if (!sequence) return;
    ForEachKeyframeTheHeadPassed(instance, sequence, sequence->m_messageEventKeyframes, fps, [&](KeyframeBase* keyframe) {
        AppendSeqEvent(pMessageEvents, numMessageEvents, g_messageEventCapacity, SeqMessageEvent{keyframe, elementId});
    });
}

void HandleMomentEvents(CSequenceInstance* instance, CSequence* sequence, double fps)
{
    if (!sequence) return;
    ForEachKeyframeTheHeadPassed(instance, sequence, sequence->m_momentKeyframes, fps, [&](KeyframeBase* keyframe) {
        AppendSeqEvent(pMomentEvents, numMomentEvents, g_momentEventCapacity, SeqMomentEvent{keyframe, instance});
    });
}

void HandleSpriteMessageEvents(const CSpriteSequence* sequence, int32_t id, double fps, float speedMultiplier,
                               float direction, float lastPosition, float position)
{
    if (!sequence) return;
    const IKeyframeStore* store = sequence->messages;
    if (!store || store->getKeyframeCount() == 0) return;
    double step = SeqEventHeadStep(sequence->playbackSpeed, sequence->playbackSpeedType, fps, speedMultiplier);
    if (step < 0.0) {
        direction = -direction;
        step = -step;
    }
    ForEachPassedKeyframe(store, sequence->loopMode, false, SeqEventBounceDivisor(step), sequence->length,
                          lastPosition, position, direction, [&](KeyframeBase* keyframe) {
                              AppendSeqEvent(pSpriteMessageEvents, numSpriteMessageEvents,
                                             g_spriteMessageEventCapacity, SeqMessageEvent{keyframe, id});
                          });
}

void HandleSpriteSequenceMessageEvents(TrackEvalNode* node, CSequenceBaseTrack*, CSequenceInstance* instance,
                                       float fps, float head, float lastHead, float direction,
                                       const CSpriteSequence* spriteSequence, int32_t sprite, KeyframeBase* keyframe,
                                       IKeyframeStore* store)
{
    if (!spriteSequence || !node || !instance || !keyframe) return;
    if (node->m_eval.animFlags & kTrackEvalImageIndexGiven) return;
    if (!store || store->getKeyframeCount() == 0) return;
    const CSequence* playing = g_SequenceManager.GetSequenceFromID(instance->m_sequence);
    if (!playing) return;
    const int32_t active = GetActiveKeyframeIndex(store, head, playing->m_length);
    if (active < 0) return;
    const CSprite* s = Sprite_Data(sprite);
    if (!s || s->m_numFrames < 2) return;
    // A playing sequence that does not move carries the sprite nowhere.
    if (playing->m_playbackSpeed == 0.0f) return;
    const CSpriteSequence& S = *spriteSequence;
    if (!(S.length > 0.0f) || !S.frames) return;

    const KeyframeBase* current = store->KeyframeAt(active);
    const float key = keyframe->m_key;
    float len = current->m_length;
    if (current->m_stretch) {
        const float next = active + 1 < store->getKeyframeCount() ? store->KeyframeAt(active + 1)->m_key
                                                                  : playing->m_length;
        len = next - current->m_key - 1.0f;
    }
    auto held = [&](float h) {
        float t = h < key ? key : h;
        if (t >= key + len) t = key + len;
        return t;
    };
    const float t = held(head);
    float local = t - key;
    if ((node->m_eval.animFlags & kTrackEvalImageSpeedGiven) && node->m_eval.animDistance >= 0.0f)
        local = node->m_eval.animDistance;
    // The last head goes through the same frames, the same distance behind,
    // so that both ends of the movement are the sprite sequence's positions.
    const float lastLocal = local - (t - held(lastHead));
    const double rate = S.playbackSpeedType == 1
                            ? g_GameTimer.GetFPS() / double(playing->m_playbackSpeed) * double(S.playbackSpeed)
                            : double(S.playbackSpeed) / double(playing->m_playbackSpeed);
    const float position = SeqWrapHeadByMode(S.loopMode, float(rate * double(local)), S.length, nullptr);
    const float lastPosition = SeqWrapHeadByMode(S.loopMode, float(rate * double(lastLocal)), S.length, nullptr);
    HandleSpriteMessageEvents(spriteSequence, instance->m_id, fps, S.playbackSpeed, direction, lastPosition,
                              position);
}

void ResetSpriteMessageEvents() { numSpriteMessageEvents = 0; }

void ResetMessageAndMomentEvents()
{
    numMessageEvents = 0;
    numMomentEvents = 0;
}
