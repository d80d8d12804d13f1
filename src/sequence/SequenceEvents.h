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

// A passed message keyframe and the id its broadcast carries as
// "element_id" (the sequence element's, or the sprite's holder's).
struct SeqMessageEvent {
    KeyframeBase* keyframe;
    int32_t id;
};
// A passed moment keyframe and the instance its method runs on.
struct SeqMomentEvent {
    KeyframeBase* keyframe;
    CSequenceInstance* instance;
};

// The pending lists, in the order the keyframes were passed. Emptying one
// sets its count to 0 and keeps the storage: the sequence stage empties the
// message and moment lists before its evaluations, ResetSpriteMessageEvents
// the sprite list after its dispatch.
extern SeqMessageEvent* pMessageEvents;
extern int32_t numMessageEvents;
extern SeqMomentEvent* pMomentEvents;
extern int32_t numMomentEvents;
extern SeqMessageEvent* pSpriteMessageEvents;
extern int32_t numSpriteMessageEvents;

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
// Each pending message text broadcast with its event data map: to every
// running sequence instance of the room ("event_broadcast_message"), then
// to every instance with the broadcast event. Entries appended meanwhile
// are dispatched in the same pass.
void ProcessMessageEvents();
void ProcessSpriteMessageEvents();
void ResetSpriteMessageEvents();
// Each pending moment's method called with its sequence instance as self.
void ProcessMomentEvents();

// Sprite elements on layers whose sprite carries a sequence play it through
// the sprite code's hook (SpriteSequencePlay.cpp), installed at start-up.
void Sequence_InstallSpriteMessageHook();
