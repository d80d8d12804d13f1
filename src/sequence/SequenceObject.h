// The sequence (object kind 8, class "Sequence"): playback settings, the
// message and moment keyframe stores, the list of top-level tracks and the
// table of the event methods bound to it.
#pragma once

#include <cstdint>
#include <string>

#include "core/HashMap.h"
#include "sequence/KeyframeStore.h"
#include "sequence/SequenceBase.h"

class CSequenceBaseTrack;

// The script variables a new sequence holds -1 in until a method is bound.
constexpr const char* kSequenceEventVariables[] = {
    "event_create", "event_destroy",    "event_clean_up",     "event_step",
    "event_step_begin", "event_step_end", "event_async_system", "event_broadcast_message",
};

class CSequence : public CSequenceBaseClass {
public:
    // Empty: no name, loop mode 0, speed 30, length 0, volume 1, the two
    // event stores empty, no tracks; class "Sequence" and its event
    // variables.
    CSequence();
    ~CSequence() override;
    // The two event stores and every top-level track.
    bool Mark4GC(uint32_t* bits, int bitCount) override;

    // Makes the sequence the track's parent and puts the track at the end
    // (append) or the front of the top-level list.
    void AddTrack(CSequenceBaseTrack* track, bool append);
    // Puts track in place of the top-level track at position (0 is the first).
    void ReplaceTrack(CSequenceBaseTrack* track, int32_t position);
    // The distinct object indices the instance tracks create, directly or
    // through nested sequences, in order of first appearance: a new array
    // for the caller to delete[], null when there are none (count 0).
    int32_t* GetObjectIDs(int32_t& count);

    int32_t m_index = 0;  // slot in the sequence table
    std::string m_name;
    int32_t m_loopMode = kSeqLoopOnce;
    float m_playbackSpeed = 30.0f;
    int32_t m_playbackSpeedType = 0;
    float m_length = 0.0f;
    float m_xorigin = 0.0f;
    float m_yorigin = 0.0f;
    float m_volume = 1.0f;
    // Read from the game data, not used.
    int32_t m_unused0 = 0;
    int32_t m_unused1 = 0;
    bool m_fromGameData = false;
    KeyframeStore<CMessageEventKey>* m_messageEventKeyframes;
    KeyframeStore<CMomentEventKey>* m_momentKeyframes;
    CSequenceBaseTrack* m_firstTrack = nullptr;
    CSequenceBaseTrack* m_lastTrack = nullptr;
    // Event number to script function index.
    CHashMap<int32_t, int32_t, 3>* m_eventTable;
};

// Puts track into the list of parent (a sequence or a track): first taken
// out of its current parent's list, then at the end (append) or the front.
// A parent that is neither a sequence nor a track is the script error
// "Sequence track has invalid parent".
void SeqTrackList_Add(CSequenceBaseClass* parent, CSequenceBaseTrack* track, bool append);
// The ends of the track list of owner (a sequence or a track); false for
// any other object.
bool SeqTrackList_Ends(CSequenceBaseClass* owner, CSequenceBaseTrack**& first, CSequenceBaseTrack**& last);
// Takes track out of its parent's list and clears its parent and
// neighbours; false, with the script error raised and nothing changed,
// when the parent is neither a sequence nor a track.
bool SeqTrackList_Remove(CSequenceBaseTrack* track);
// Whether owner is track or lies below it.
bool SeqTrackIsAtOrAbove(const CSequenceBaseTrack* track, const CSequenceBaseClass* owner);
