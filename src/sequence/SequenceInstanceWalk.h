// The walk over a sibling chain of tracks that the sequence instance's set-up
// passes share: nested sequences are entered through their sequence-track
// keys, and every channel key of the tracks of one type is handed to the
// work with the path to it on SeqStack.
#pragma once

#include <cstdint>

class CSequenceBaseTrack;
class CTrackKeyBase;

using SeqTrackKeyWork = void (*)(void* context, CTrackKeyBase* key);

// A nested sequence already on the path is not entered again, so a
// sequence that contains itself ends its walk there.
void SeqWalkTrackKeys(CSequenceBaseTrack* first, int32_t trackType, SeqTrackKeyWork work, void* context);
