// A sequence element drawn: its placement in the room, the sequence's
// origin, the walk over sibling tracks and their nodes, and clip masks
// drawn through the stencil buffer.
#include "sequence/SequenceElementDraw.h"

#include "gfx/GraphicsMatrices.h"
#include "gfx/RenderStates.h"
#include "room/LayerElements.h"
#include "room/RoomSequenceHook.h"
#include "sequence/SequenceInstance.h"
#include "sequence/SequenceManager.h"
#include "sequence/SequenceObject.h"
#include "sequence/SequenceTracks.h"
#include "sequence/TrackEval.h"

int32_t SeqClippingMaskDepth = 0;

namespace {

// Render states and the values the clip masks set them to.
enum : int {
    kSeqClipDepthWrite = 4,
    kSeqClipAlphaTest = 5,
    kSeqClipAlphaRef = 10,
    kSeqClipAlphaFunc = 11,
    kSeqClipColourWrite = 24,
    kSeqClipStencilEnable = 25,
    kSeqClipStencilPass = 28,
    kSeqClipStencilFunc = 29,
    kSeqClipStencilRef = 30,
};
// The comparisons serve the alpha and stencil tests; the other three say what happens to the
// stencil value where a texel passes.
enum : uint32_t {
    kSeqClipCompareEqual = 3,
    kSeqClipCompareGreater = 5,
    kSeqClipKeep = 1,
    kSeqClipIncrement = 7,
    kSeqClipDecrement = 8,
};

// Only texels with some alpha touch the stencil, and nothing reaches the
// colour or depth buffers.
void SeqClipStencilOnly()
{
    g_States.SetRenderState(kSeqClipAlphaTest, 1);
    g_States.SetRenderState(kSeqClipAlphaRef, 0);
    g_States.SetRenderState(kSeqClipAlphaFunc, kSeqClipCompareGreater);
    g_States.SetRenderState(kSeqClipColourWrite, 0);
    g_States.SetRenderState(kSeqClipDepthWrite, 0);
}

// Parameter and audio-effect tracks have no node and draw nothing.
bool SeqDrawPassesOver(int32_t type)
{
    // DrawTrackList relies on this list to keep tracks and nodes in step: a type that gets no node
    // but is missing here would shift every later sibling onto the wrong node.
    return type == kSeqTrackReal || type == kSeqTrackColour || type == kSeqTrackBool || type == kSeqTrackString ||
           type == kSeqTrackAudioEffect;
}

void SeqDrawTrackOfType(const float rect[4], CLayer* layer, CLayerSequenceElement* element, TrackEvalNode* node,
                        CSequenceBaseTrack* track, float head, float last, float dir, CSequence* sequence)
{
    switch (track->m_type) {
    case kSeqTrackGraphic: HandleSequenceGraphic(rect, layer, element, node, track, head, last, dir, sequence); break;
    case kSeqTrackSequence: HandleSequenceSequence(rect, layer, element, node, track, head, last, dir, sequence); break;
    case kSeqTrackClipMask: HandleSequenceClipMask(rect, layer, element, node, track, head, last, dir, sequence); break;
    case kSeqTrackInstance: HandleSequenceInstance(rect, layer, element, node, track, head, last, dir, sequence); break;
    case kSeqTrackText: HandleSequenceText(rect, layer, element, node, track, head, last, dir, sequence); break;
    case kSeqTrackParticle: HandleSequenceParticle(rect, layer, element, node, track, head, last, dir, sequence); break;
    // Other types draw nothing themselves, but DrawTrackList still applies their matrix and walks
    // their children.
    default: break;
    }
}

uint8_t SeqDrawChannel(float value)
{
    // Not a number counts as none of the channel.
    if (!(value > 0.0f)) return 0;
    // The limit comes before the cast because converting a float beyond the byte's range is
    // undefined. Fractions are cut off: 127.9 gives 127.
    return value > 255.0f ? 255 : uint8_t(value);
}

} // namespace

SeqDrawWorldScope::SeqDrawWorldScope(const qxMatrix& step, bool replace) : m_saved(g_Matrices[MATRIX_WORLD])
{
    // The step is the left factor, so it acts on a point before the world matrix in force does.
    // Nested scopes thus apply the innermost step first.
    const qxMatrix world = replace ? step : qxMatrix::Multiply(&step, &m_saved);
    Graphics::SetMatrix(MATRIX_WORLD, world.m);
}

SeqDrawWorldScope::~SeqDrawWorldScope() { Graphics::SetMatrix(MATRIX_WORLD, m_saved.m); }

SeqDrawColour SeqDrawTrackColour(const TrackEval& eval, const CLayerSequenceElement* element)
{
    const uint32_t blend = uint32_t(element->m_blend);
    uint32_t colour = 0;
    for (int c = 0; c < 3; ++c) {
        const float byte = float((blend >> (8 * c)) & 0xFFu);
        // The blend scales the added colour as well as the multiplied one. A blend byte of 128
        // with multiply 0.5 and add 0.25 gives 0.75 * 128 = 96; a blend byte of 0 stays 0 whatever
        // is added.
        colour |= uint32_t(SeqDrawChannel((eval.colormultiply[c] + eval.coloradd[c]) * byte)) << (8 * c);
    }
    float alpha = (eval.colormultiply[3] + eval.coloradd[3]) * element->m_alpha;
    if (alpha > 1.0f) alpha = 1.0f;
    return {colour, alpha};
}

void DrawLayerSequenceElement(const float rect[4], CLayer* layer, CLayerSequenceElement* element)
{
    if (!element) return;
    // Evaluation comes first, so that the instance and its nodes are looked up in the state it
    // leaves.
    g_SequenceManager.EvaluateLayerSequenceElement(element, true);
    CSequenceInstance* instance = g_SequenceManager.GetInstanceFromID(element->m_instanceIndex);
    if (!instance || !instance->m_activeTracks) return;
    CSequence* sequence = g_SequenceManager.GetSequenceFromID(instance->m_sequence);
    if (!sequence) return;

    const bool placed = element->m_x != 0.0f || element->m_y != 0.0f || element->m_angle != 0.0f ||
                        element->m_xscale != 1.0f || element->m_yscale != 1.0f;
    // Stays on the stack until the function returns, so the path of each track drawn below begins
    // with this sequence.
    SeqStackEntry entry(sequence);
    auto draw = [&] {
        DrawSequence(rect, layer, element, instance->m_activeTracks, instance->m_headPosition,
                     instance->m_lastHeadPosition, instance->m_headDirection, sequence, false);
    };
    if (!placed) {
        draw();
        return;
    }
    // Scaled, then turned about the sequence's origin, which lands on the
    // element's position.
    qxMatrix scale;
    qxMatrix::Identity(&scale);
    scale.m[0] = element->m_xscale;
    scale.m[5] = element->m_yscale;
    qxMatrix turn;
    qxMatrix::SetZRotation(&turn, element->m_angle);
    qxMatrix placement = qxMatrix::Multiply(&scale, &turn);
    // The position is written in after the multiplication, so it is neither scaled nor turned.
    placement.m[12] = element->m_x;
    placement.m[13] = element->m_y;
    placement.m[14] = 0.0f;
    // DrawSequence adds the origin shift inside this scope, so that shift acts first. With origin
    // (10, 0), scale 2, no angle and position (100, 50), the point (15, 0) becomes (5, 0), then
    // (10, 0), then (110, 50).
    SeqDrawWorldScope world(placement);
    draw();
}

void DrawSequence(const float rect[4], CLayer* layer, CLayerSequenceElement* element, TrackEvalNode* node, float head,
                  float last, float dir, CSequence* sequence, bool ignoreOrigin)
{
    if (!sequence) return;
    // With no shift to make, the world matrix is left alone.
    if (ignoreOrigin || (sequence->m_xorigin == 0.0f && sequence->m_yorigin == 0.0f)) {
        DrawTrackList(rect, layer, element, node, head, last, dir, sequence->m_firstTrack, sequence);
        return;
    }
    qxMatrix shift;
    qxMatrix::Identity(&shift);
    shift.m[12] = -sequence->m_xorigin;
    shift.m[13] = -sequence->m_yorigin;
    SeqDrawWorldScope world(shift);
    DrawTrackList(rect, layer, element, node, head, last, dir, sequence->m_firstTrack, sequence);
}

void DrawTrackList(const float rect[4], CLayer* layer, CLayerSequenceElement* element, TrackEvalNode* node,
                   float head, float last, float dir, CSequenceBaseTrack* first, CSequence* sequence)
{
    if (!sequence || !first) return;
    // Two lists are walked at once, and the node list is the shorter one when some tracks have no
    // node. For the tracks sprite, real, disabled sprite, hidden sprite, text there are three
    // nodes: sprite, hidden sprite, text.
    for (CSequenceBaseTrack* track = first; track; track = track->m_next) {
        const int32_t type = track->m_type;
        // A disabled track was not evaluated and has no node; a hidden one has.
        if (SeqDrawPassesOver(type) || !track->enabled()) continue;
        if (track->visible()) {
            SeqStackEntry entry(track);
            // Masks and subjects are drawn by HandleSequenceClipMask. When this walk reaches them
            // as children of the clip mask track, it only steps past them and their nodes, or they
            // would be drawn a second time without clipping.
            if (node && type != kSeqTrackClipMaskMask && type != kSeqTrackClipMaskSubject) {
                // Remains in force for the children below, so their matrices are relative to this
                // track. The track itself is drawn before them.
                SeqDrawWorldScope world(node->m_eval.matrix);
                SeqDrawTrackOfType(rect, layer, element, node, track, head, last, dir, sequence);
                if (track->m_firstChild)
                    DrawTrackList(rect, layer, element, node->m_activeTracks, head, last, dir, track->m_firstChild,
                                  sequence);
            }
        }
        // Reached by hidden tracks as well, since they own a node; the tracks skipped above must
        // not get here.
        if (node) node = node->m_next;
    }
}

void HandleSequenceClipMask(const float rect[4], CLayer* layer, CLayerSequenceElement* element, TrackEvalNode* node,
                            CSequenceBaseTrack* track, float head, float last, float dir, CSequence* sequence)
{
    CSequenceBaseTrack *mask = nullptr, *subject = nullptr;
    TrackEvalNode *maskNode = nullptr, *subjectNode = nullptr;
    TrackEvalNode* child = node->m_activeTracks;
    for (CSequenceBaseTrack* sub = track->m_firstChild; sub && child && !(mask && subject);
         sub = sub->m_next, child = child->m_next) {
        // The search stops once both are found, so of two masks ahead of the subject the later one
        // counts.
        if (sub->m_type == kSeqTrackClipMaskMask) mask = sub, maskNode = child;
        else if (sub->m_type == kSeqTrackClipMaskSubject) subject = sub, subjectNode = child;
    }
    // Comes before any state is touched, so an incomplete clip mask draws nothing and has nothing
    // to undo.
    if (!mask || !subject) return;

    const int32_t depth = SeqClippingMaskDepth;
    const uint32_t level = uint32_t(depth);
    auto drawMask = [&] {
        // The raised depth is what a clip mask among the mask's own tracks reads as its level; it
        // then leaves saving and restoring the states to the one at depth 0.
        SeqClippingMaskDepth = depth + 1;
        SeqStackEntry entry(mask);
        DrawTrackList(rect, layer, element, maskNode->m_activeTracks, head, last, dir, mask->m_firstChild, sequence);
        SeqClippingMaskDepth = depth;
    };
    if (depth == 0) g_States.SaveStates();

    // The mask's visible texels raise the stencil from this level to the next.
    SeqClipStencilOnly();
    g_States.SetRenderState(kSeqClipStencilEnable, 1);
    // Testing for equality makes overlapping parts of the mask count once: at level 0 the first
    // part takes a texel from 0 to 1, and the next part finds 1 and fails the test.
    g_States.SetRenderState(kSeqClipStencilFunc, kSeqClipCompareEqual);
    g_States.SetRenderState(kSeqClipStencilRef, level);
    g_States.SetRenderState(kSeqClipStencilPass, kSeqClipIncrement);
    drawMask();

    // The subject shows where the mask was drawn.
    if (depth == 0) {
        // Puts back the five states SeqClipStencilOnly changed, so the subject is drawn in colour.
        // At a greater depth they stay as they are, because the subject is then part of another
        // mask's pass and must not show.
        for (int state : {kSeqClipColourWrite, kSeqClipDepthWrite, kSeqClipAlphaTest, kSeqClipAlphaRef,
                          kSeqClipAlphaFunc})
            g_States.SetRenderState(state, g_States.PeekPrevState(state));
    }
    // The comparison is still equality, so at level 0 the subject passes where the stencil holds
    // 1. Keep leaves those values in place for the last pass to find.
    g_States.SetRenderState(kSeqClipStencilRef, level + 1);
    g_States.SetRenderState(kSeqClipStencilPass, kSeqClipKeep);
    {
        SeqStackEntry entry(subject);
        DrawTrackList(rect, layer, element, subjectNode->m_activeTracks, head, last, dir, subject->m_firstChild,
                      sequence);
    }

    // The mask again, taking the stencil back down to this level.
    g_States.SetRenderState(kSeqClipStencilPass, kSeqClipDecrement);
    // Needed again because the states may have been put back for the subject; without it the mask
    // itself would be painted over the subject.
    SeqClipStencilOnly();
    // The reference is still level + 1, so at level 0 each texel holding 1 drops to 0 once, and
    // overlapping parts then fail the test. This undoes the first pass only if the mask covers the
    // same texels both times.
    drawMask();

    // Pairs with SaveStates above under the same condition; it also ends the stencil test switched
    // on here.
    if (depth == 0) g_States.RestoreStates(false);
}

void SequenceDraw_Install() { Room_SetSequenceElementDrawer(DrawLayerSequenceElement); }
