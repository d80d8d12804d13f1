// A sequence track plays the nested sequence of the keyframe its head is
// in: before the track's transform is composed, the nested sequence's
// origin becomes the track's pivot; after it, the nested sequence's tracks
// are walked at the local head the keyframe gives.
#include <cmath>

#include "core/CollectorHooks.h"
#include "sequence/SequenceInstance.h"
#include "sequence/SequenceManager.h"
#include "sequence/SequenceObject.h"
#include "sequence/SequenceTracks.h"
#include "sequence/SequenceWrapping.h"
#include "sequence/TrackEval.h"

namespace {

// The result word a sequence track keeps its nested sequence's index in.
constexpr int32_t kSeqStepNestedIndexWord = 2;

CSequenceTrackKey* SeqStepFirstSequenceKey(KeyframeBase* keyframe)
{
    auto* typed = dynamic_cast<Keyframe<CSequenceTrackKey>*>(keyframe);
    if (!typed) return nullptr;
    for (const auto& entry : *typed->m_channels)
        if (entry.v) return entry.v;
    return nullptr;
}

// Where the keyframe's span ends: key plus length, or for a stretched
// keyframe the next key (the sequence's end for the last).
float SeqStepKeyframeEnd(const IKeyframeStore* store, int32_t k, float length)
{
    const KeyframeBase* keyframe = store->KeyframeAt(k);
    if (!keyframe->m_stretch) return keyframe->m_key + keyframe->m_length;
    return k + 1 < store->getKeyframeCount() ? store->KeyframeAt(k + 1)->m_key : length;
}

float SeqStepClamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

} // namespace

void CSequenceManager::HandleSequenceTrackUpdate(CLayerSequenceElement* element, CSequence* sequence,
                                                 CSequenceInstance* instance, TrackEval* eval,
                                                 TrackEvalNode** childSlot, TrackEvalNode* node, qxMatrix& M,
                                                 CSequenceBaseTrack* track, float head, float lastHead,
                                                 float direction, bool post, bool evaluated)
{
    eval->results[kSeqStepNestedIndexWord] = -1;
    eval->SetNestedSequence(nullptr);
    if (!sequence || !track) return;
    IKeyframeStore* store = track->getKeyframes();
    if (!store) return;

    float speed = sequence->m_playbackSpeed;
    float d = direction;
    if (speed < 0.0f) {
        speed = -speed;
        d = -d;
    }
    int32_t first[2];
    int32_t last[2];
    if (!store->GetKeyframeRanges(sequence->m_loopMode, first, last, false, false, speed, sequence->m_length, lastHead,
                                  head, d))
        return;

    const float stepSign = lastHead > head ? -1.0f : 1.0f;
    const float h = std::trunc(head);
    for (int32_t r = 0; r < 2; ++r) {
        if (first[r] < 0 || last[r] < 0) continue;
        const int32_t step = first[r] <= last[r] ? 1 : -1;
        for (int32_t k = first[r];; k += step) {
            KeyframeBase* keyframe = store->KeyframeAt(k);
            CSequenceTrackKey* key = SeqStepFirstSequenceKey(keyframe);
            CSequence* nested = key && key->m_sequence != -1 ? GetSequenceFromID(key->m_sequence) : nullptr;
            // A sequence already on the path would play itself without end.
            if (nested && !SeqStack::Contains(nested)) {
                SeqStackEntry keyframeEntry(keyframe);
                SeqStackEntry keyEntry(key);
                SeqStackEntry sequenceEntry(nested);
                const float start = keyframe->m_key;
                const float end = SeqStepKeyframeEnd(store, k, sequence->m_length);
                if (start <= h && h < end) {
                    if (post) {
                        eval->results[kSeqStepNestedIndexWord] = key->m_sequence;
                        eval->SetNestedSequence(nested);
                        DeterminePotentialRoot(node, nested);
                        const float scale = sequence->m_playbackSpeed == 0.0f ? 1.0f
                                            : sequence->m_playbackSpeedType == 0
                                                ? nested->m_playbackSpeed / speed
                                                : nested->m_playbackSpeed;
                        float local = (SeqStepClamp(head, start, end) - start) * scale;
                        const float localLast = (SeqStepClamp(lastHead, start, end) - start) * scale;
                        float nestedDirection = stepSign;
                        local = SeqWrapHeadByMode(nested->m_loopMode, local, nested->m_length, &nestedDirection);
                        HandleUpdateTracks(element, nested, instance, childSlot, node, M, track, nested->m_firstTrack,
                                           local, localLast, nestedDirection, evaluated);
                    } else if (evaluated) {
                        // Added once per evaluation: the origin is evaluated
                        // afresh each time, so adding on every walk would move
                        // the pivot further on each walk that did not evaluate.
                        if (!(eval->animFlags & kTrackEvalXOriginByScript)) eval->xorigin += nested->m_xorigin;
                        if (!(eval->animFlags & kTrackEvalYOriginByScript)) eval->yorigin += nested->m_yorigin;
                    }
                }
            }
            if (k == last[r]) break;
        }
    }
}
