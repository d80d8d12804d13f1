#pragma once

// The constructors of empty sequence parts for game code to fill:
// sequence_keyframe_new, sequence_keyframedata_new, sequence_track_new.
void AddSequenceConstructorFunctions();
