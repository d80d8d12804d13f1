// What a sequence's playback mode does to a play head that left its frames:
// play once stops at the ends, loop wraps round, ping-pong turns back. The
// step uses it for every element's head, and for the local head of a nested
// sequence; sprites that carry a sequence wrap their position the same way.
// fwrap itself lives with the sprites (sprite/Sprite.h).
#pragma once

#include <cstdint>

class CSequence;

// The sequence's mode at its ends. finished is set false first, then true
// when a play-once head stops at the end it was travelling to; wrapped is
// only ever set (true whenever the mode moved the head). Nothing without a
// sequence, for modes other than once, loop and ping-pong, or for a head
// that is not a number.
void HandleSequenceWrapping(CSequence* sequence, float& head, float& direction, bool& finished, bool& wrapped);
// The same by a mode and a length, for sequences that are not assets (a
// sprite's own).
void HandleSequenceWrapping(int32_t mode, float length, float& head, float& direction, bool& finished, bool& wrapped);

// A head in a sequence's own frames brought inside [0, length] by the mode
// (once clamps, loop wraps, ping-pong folds back); *direction becomes +1 or
// -1 where a fold decides it (when given), and is left alone otherwise.
float SeqWrapHeadByMode(int32_t mode, float head, float length, float* direction);
