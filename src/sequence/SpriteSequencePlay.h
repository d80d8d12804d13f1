// Playing a sprite's own sequence by position: the frame its frames track
// shows, the position of an image index, and moving a head with the
// sequence's mode. Sprite elements on layers play through the sprite code's
// hook (installed by Sequence_InstallSpriteMessageHook); instances use
// these directly.
#pragma once

#include <cstdint>

struct CSpriteSequence;

// The image the frames track shows at position: the first channel's image
// of the key holding it, -1 when no key holds it or the track is empty.
// False when the sequence has no frames track.
bool SpriteSequence_FrameAt(const CSpriteSequence& sequence, float position, float* frame);

// The position of an image index: the index's place among the frameCount
// images, spread over the frames track's keys (a key is taken whole once
// within epsilon of its end). The index unchanged without keys.
float SpriteSequence_PositionOfImage(const CSpriteSequence& sequence, float index, int32_t frameCount,
                                     double epsilon);

// Wraps a head that moved to position by the sequence's mode. travel is the
// signed movement just made: a ping-pong fold that sends the head back turns
// direction. True when a play-once head stopped at the end it travelled to.
bool SpriteSequence_WrapHead(const CSpriteSequence& sequence, float& position, float& direction, float travel);
