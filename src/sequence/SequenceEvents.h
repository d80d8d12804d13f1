// Sequence events: message and moment keyframes the play heads passed,
// collected while the heads move and dispatched at fixed points of the step,
// and the sprite messages of sprites that carry a sequence.
#pragma once

#include <cstdint>

class CSequence;
class CSequenceBaseTrack;
class CSequenceInstance;
class IKeyframeStore;
class KeyframeBase;
struct CSpriteSequence;
class TrackEvalNode;

void HandleMessageEvents(CSequenceInstance* instance, CSequence* sequence, int32_t elementId, double fps);
void HandleMomentEvents(CSequenceInstance* instance, CSequence* sequence, double fps);
void HandleSpriteMessageEvents(const CSpriteSequence* sequence, int32_t id, double fps, float speedMultiplier, float direction,
                               float lastPosition, float position);
void HandleSpriteSequenceMessageEvents(TrackEvalNode* node, CSequenceBaseTrack* track, CSequenceInstance* instance,
                                       float fps, float head, float lastHead, float direction,
                                       const CSpriteSequence* spriteSequence, int32_t sprite, KeyframeBase* keyframe,
                                       IKeyframeStore* store);

// Empties the pending message and moment lists (the sequence stage starts
// with them empty).
void ResetMessageAndMomentEvents();
void ProcessMessageEvents();
void ProcessMomentEvents();
