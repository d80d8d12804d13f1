// The per-step playing of a room's sequence elements: each element's head
// advanced and wrapped, its tracks evaluated into the instance's tree of
// evaluation nodes (reused by position), each node's transform composed with
// its parents' and the element's, and each kind of track handed to its
// handler. The stage and the walk are CSequenceManager's
// (UpdateInstancesForRoom, EvaluateLayerSequenceElement, HandleUpdateTracks,
// HandleSequenceTrackUpdate in SequenceStep*.cpp).
#pragma once

#include "gfx/Matrix.h"

class CSequence;
struct CLayerSequenceElement;

// The transform that places an element's sequence in the room: minus the
// sequence's origin, the element's scales, its angle, then its position plus
// its layer's offset. The identity when all of these are neutral.
void SequenceElementTransform(const CLayerSequenceElement* element, const CSequence* sequence, qxMatrix& out);
