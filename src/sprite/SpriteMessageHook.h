// A sprite that carries a sequence of its own plays its frames by that
// sequence's position: the position advances, the sequence's mode wraps it,
// its frames track says which image shows, and the message keyframes passed
// are collected. The sequence code, which lies above, does this: it
// installs the player at start-up, and until then such a sprite on a layer
// counts frames like any other.
#pragma once

#include <cstdint>

class CSprite;

// The state of one head playing a sprite's sequence. position and direction
// are read and written; imageIndex is written when the sequence's frames
// track shows one (-1 where no key holds the position).
struct SpriteSequenceHead {
    float position = 0.0f;
    float direction = 1.0f;
    float imageIndex = 0.0f;
};

// Advances head by the sprite sequence's speed (spread over fps when it
// counts per second) times imageSpeed, for the layer element id; false
// when the sprite carries no sequence the player knows.
using SpriteSequenceStepper = bool (*)(const CSprite* sprite, int32_t id, double fps, float imageSpeed,
                                       SpriteSequenceHead& head);

void Sprite_SetSequenceStepper(SpriteSequenceStepper stepper);
// False for a null sprite, one without a sequence, or before the player is
// installed.
bool Sprite_StepSequence(const CSprite* sprite, int32_t id, double fps, float imageSpeed, SpriteSequenceHead& head);
