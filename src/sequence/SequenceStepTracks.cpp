// The walk over one sibling chain of tracks: a node per track position,
// evaluated when the head moved or its parent was evaluated again, its
// transform and inherited values recomposed only then, and the handlers of
// its kind run before and after its transform joins the walk's.
#include <cmath>

#include "core/CollectorHooks.h"
#include "core/FrameState.h"
#include "sequence/SequenceInstance.h"
#include "sequence/SequenceManager.h"
#include "sequence/SequenceTracks.h"
#include "sequence/TrackEval.h"
#include "sequence/TrackMatrix.h"

namespace {

// Tracks whose values their parent's evaluation reads take no node.
bool SeqStepTakesNoNode(const CSequenceBaseTrack* track)
{
    const int32_t type = track->m_type;
    return (type >= kSeqTrackReal && type <= kSeqTrackString) || type == kSeqTrackAudioEffect || !track->enabled();
}

constexpr uint64_t SeqStepBit(int32_t param) { return uint64_t(1) << param; }

// The parent's values a child takes: copied where only the parent set them,
// combined with the child's own where both did. Position, rotation, scale
// and origin reach the child through the transform instead.
void SeqStepInherit(TrackEval& child, const TrackEval& parent)
{
    const uint64_t inherited = parent.setMask & ~child.setMask;
    child.setMask |= parent.setMask;
    const auto has = [&](int32_t param) { return (child.setMask & SeqStepBit(param)) != 0; };
    const auto copy = [&](int32_t param) { return (inherited & SeqStepBit(param)) != 0; };
    const auto product = [&](int32_t param, float& value, float from) { value = copy(param) ? from : value * from; };
    const auto sum = [&](int32_t param, float& value, float from) { value = copy(param) ? from : value + from; };

    if (has(kSeqParamColourMultiply))
        for (int32_t i = 0; i < 4; ++i)
            product(kSeqParamColourMultiply, child.colormultiply[i], parent.colormultiply[i]);
    if (has(kSeqParamColourAdd))
        for (int32_t i = 0; i < 4; ++i) sum(kSeqParamColourAdd, child.coloradd[i], parent.coloradd[i]);
    if (has(kSeqParamGain)) product(kSeqParamGain, child.gain, parent.gain);
    if (has(kSeqParamPitch)) product(kSeqParamPitch, child.pitch, parent.pitch);
    if (has(kSeqParamFalloff)) {
        product(kSeqParamFalloff, child.falloffRef, parent.falloffRef);
        product(kSeqParamFalloff, child.falloffMax, parent.falloffMax);
        product(kSeqParamFalloff, child.falloffFactor, parent.falloffFactor);
    }
    if (has(kSeqParamImageSpeed)) product(kSeqParamImageSpeed, child.imagespeed, parent.imagespeed);
    if (has(kSeqParamImageIndex)) sum(kSeqParamImageIndex, child.imageindex, parent.imageindex);
}

// The node's local transform; below a parent, turned about the parent's
// origin unless the parent track keeps its children's pivot, and the
// parent's values taken over.
void SeqStepComposeNode(TrackEvalNode* node, const CSequenceBaseTrack* parentTrack)
{
    TrackEval& eval = node->m_eval;
    qxMatrix::Identity(&eval.matrix);
    MultiplyTrackMatrix(eval.matrix, eval.posx, eval.posy, eval.scalex, eval.scaley, eval.rotation, eval.xorigin,
                        eval.yorigin);
    const TrackEvalNode* parent = node->m_parent;
    if (!parent) return;
    if (!(parentTrack && (parentTrack->m_traits & 1))) {
        // The matrix times a move by the parent's origin, row by row.
        float* m = eval.matrix.m;
        for (int32_t row = 0; row < 4; ++row) {
            m[4 * row] = std::fma(m[4 * row + 3], parent->m_eval.xorigin, m[4 * row]);
            m[4 * row + 1] = std::fma(m[4 * row + 3], parent->m_eval.yorigin, m[4 * row + 1]);
        }
    }
    SeqStepInherit(eval, parent->m_eval);
}

bool SeqStepIsIdentity(const qxMatrix& m)
{
    for (int32_t i = 0; i < 16; ++i)
        if (m.m[i] != (i % 5 == 0 ? 1.0f : 0.0f)) return false;
    return true;
}

// M = local x M; most walks start from the identity and most group tracks
// keep it, and a product with it changes nothing.
void SeqStepJoinTransform(qxMatrix& M, const qxMatrix& local)
{
    if (SeqStepIsIdentity(local)) return;
    if (SeqStepIsIdentity(M)) {
        M = local;
        return;
    }
    M = qxMatrix::Multiply(&local, &M);
}

} // namespace

void CSequenceManager::HandleUpdateTracks(CLayerSequenceElement* element, CSequence* sequence,
                                          CSequenceInstance* instance, TrackEvalNode** slot, QXObjectBase* owner,
                                          qxMatrix& M, CSequenceBaseTrack* parentTrack, CSequenceBaseTrack* first,
                                          float head, float lastHead, float direction, bool force)
{
    const float length = sequence->m_length;
    // What holds the slot: the owner for the first node, then the node
    // before.
    QXObjectBase* holder = owner;
    for (CSequenceBaseTrack* t = first; t; t = t->m_next) {
        if (SeqStepTakesNoNode(t)) continue;
        SeqStackEntry trackEntry(t);

        TrackEvalNode* node = *slot;
        if (!node) {
            node = new TrackEvalNode();
            if (owner && owner->m_kind == OBJECT_KIND_TRACK_EVAL_NODE)
                node->m_parent = static_cast<TrackEvalNode*>(owner);
            DeterminePotentialRoot(holder, node);
            *slot = node;
        }
        if (node->m_track != t) {
            node->m_track = t;
            DeterminePotentialRoot(node, t);
        }
        TrackEval& eval = node->m_eval;

        const bool evaluated = force || eval.evaluatedAt != head;
        if (evaluated) {
            uint32_t mask = 0xFFFFFFFFu;
            if (const TrackEvalNode* parent = node->m_parent)
                mask = uint32_t(parent->m_eval.evalMask | ~parent->m_eval.setMask);
            t->EvaluateTrack(head, length, eval, mask);
            eval.evaluatedAt = head;
        }

        // The graphic and text handlers move the pivot by the sprite's or the
        // text box's origin; a walk that did not evaluate the node again
        // keeps the pivot it has, or it would grow on every such walk.
        const float keptXOrigin = eval.xorigin, keptYOrigin = eval.yorigin;
        switch (t->m_type) {
        case kSeqTrackText: HandleTextTrackUpdate(&eval, static_cast<CSequenceTextTrack*>(t), head, length); break;
        case kSeqTrackSequence:
            HandleSequenceTrackUpdate(element, sequence, instance, &eval, &node->m_activeTracks, node, M, t, head,
                                      lastHead, direction, false, evaluated);
            break;
        case kSeqTrackGraphic:
            HandleSpriteTrackUpdate(node, &eval, instance, static_cast<CSequenceGraphicTrack*>(t), float(g_fps),
                                    direction, lastHead, head, length);
            break;
        default: break;
        }
        if (!evaluated) {
            eval.xorigin = keptXOrigin;
            eval.yorigin = keptYOrigin;
        }

        if (evaluated) SeqStepComposeNode(node, parentTrack);

        const qxMatrix saved = M;
        SeqStepJoinTransform(M, eval.matrix);

        switch (t->m_type) {
        case kSeqTrackAudio:
            HandleAudioTrackUpdate(sequence, instance, &eval, M, static_cast<CSequenceAudioTrack*>(t), head, lastHead,
                                   direction);
            break;
        case kSeqTrackSequence:
            HandleSequenceTrackUpdate(element, sequence, instance, &eval, &node->m_activeTracks, node, M, t, head,
                                      lastHead, direction, true, evaluated);
            break;
        case kSeqTrackInstance:
            HandleInstanceTrackUpdate(element, sequence, instance, &eval, M, static_cast<CSequenceInstanceTrack*>(t),
                                      head);
            break;
        case kSeqTrackParticle:
            HandleParticleTrackUpdate(sequence, instance, &eval, M, static_cast<CSequenceParticleTrack*>(t), head);
            break;
        default: break;
        }

        if (t->m_firstChild)
            HandleUpdateTracks(element, sequence, instance, &node->m_activeTracks, node, M, t, t->m_firstChild, head,
                               lastHead, direction, evaluated);

        M = saved;
        slot = &node->m_next;
        holder = node;
    }
}
