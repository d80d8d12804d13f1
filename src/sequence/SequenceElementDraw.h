// Drawing a room's sequence elements: the element's sequence walked track
// by track beside the evaluation nodes the step left, each track drawn by
// its kind (sprites, nested sequences, clip masks, instances, particle
// systems, text). The path of sequences, tracks and keys walked is kept on
// SeqStack exactly as the step pushes it, because the instances and
// particle systems a sequence made are found by that path.
#pragma once

#include <cstdint>

#include "gfx/Matrix.h"

struct CLayer;
struct CLayerSequenceElement;
class CSequence;
class CSequenceBaseTrack;
class TrackEvalNode;
struct TrackEval;

// Clip masks being drawn (their stencil level); 0 outside clip masks.
extern int32_t SeqClippingMaskDepth;

// rect is the area the layer pass draws (left, top, right, bottom); head,
// last and dir are the play head, the previous head and the head direction
// in frames of the sequence that owns the tracks being drawn.
void DrawLayerSequenceElement(const float rect[4], CLayer* layer, CLayerSequenceElement* element);
// The sequence's tracks, shifted by its origin unless ignoreOrigin is set.
void DrawSequence(const float rect[4], CLayer* layer, CLayerSequenceElement* element, TrackEvalNode* node, float head,
                  float last, float dir, CSequence* sequence, bool ignoreOrigin);
// Sibling tracks from first, paired with the sibling nodes from node.
void DrawTrackList(const float rect[4], CLayer* layer, CLayerSequenceElement* element, TrackEvalNode* node,
                   float head, float last, float dir, CSequenceBaseTrack* first, CSequence* sequence);

// One track of each kind; sequence owns the track.
void HandleSequenceGraphic(const float rect[4], CLayer* layer, CLayerSequenceElement* element, TrackEvalNode* node,
                           CSequenceBaseTrack* track, float head, float last, float dir, CSequence* sequence);
void HandleSequenceSequence(const float rect[4], CLayer* layer, CLayerSequenceElement* element, TrackEvalNode* node,
                            CSequenceBaseTrack* track, float head, float last, float dir, CSequence* sequence);
void HandleSequenceClipMask(const float rect[4], CLayer* layer, CLayerSequenceElement* element, TrackEvalNode* node,
                            CSequenceBaseTrack* track, float head, float last, float dir, CSequence* sequence);
void HandleSequenceInstance(const float rect[4], CLayer* layer, CLayerSequenceElement* element, TrackEvalNode* node,
                            CSequenceBaseTrack* track, float head, float last, float dir, CSequence* sequence);
void HandleSequenceParticle(const float rect[4], CLayer* layer, CLayerSequenceElement* element, TrackEvalNode* node,
                            CSequenceBaseTrack* track, float head, float last, float dir, CSequence* sequence);
void HandleSequenceText(const float rect[4], CLayer* layer, CLayerSequenceElement* element, TrackEvalNode* node,
                        CSequenceBaseTrack* track, float head, float last, float dir, CSequence* sequence);

// A track's colour word (red in the low byte) and alpha: the node's colour
// multiply plus colour add, times the element's blend and alpha.
struct SeqDrawColour {
    uint32_t colour;
    float alpha;
};
SeqDrawColour SeqDrawTrackColour(const TrackEval& eval, const CLayerSequenceElement* element);

// Sets the world matrix to step x (the world matrix in force), or to step
// itself when replace is set, and puts the old one back when it goes, also
// when a script error unwinds the draw.
class SeqDrawWorldScope {
public:
    explicit SeqDrawWorldScope(const qxMatrix& step, bool replace = false);
    ~SeqDrawWorldScope();
    SeqDrawWorldScope(const SeqDrawWorldScope&) = delete;
    SeqDrawWorldScope& operator=(const SeqDrawWorldScope&) = delete;

private:
    qxMatrix m_saved;
};

// Particle systems lie above sequences: the particle code installs how a
// running system is drawn, under the current world matrix.
using SeqParticleSystemDrawer = void (*)(int32_t systemId, uint32_t colour, float alpha);
void SequenceDraw_SetParticleDrawer(SeqParticleSystemDrawer drawer);

// Makes DrawLayerSequenceElement the rooms' drawer of sequence elements.
void SequenceDraw_Install();
