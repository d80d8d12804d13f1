// The message keyframes of a sprite that carries a sequence are passed as
// its frame moves, on layers and on instances. The sequence code, which
// lies above, collects them: it installs the collector at start-up, and
// until then nothing is collected.
#pragma once

#include <cstdint>

class CSprite;

// id: the layer element's; positions in the sequence's frames; direction:
// the sign of the movement.
using SpriteMessageCollector = void (*)(const CSprite* sprite, int32_t id, double fps, float speedMultiplier,
                                        float direction, float lastPosition, float position);

void Sprite_SetMessageCollector(SpriteMessageCollector collector);
// Nothing for a null sprite or one without a sequence.
void Sprite_CollectMessages(const CSprite* sprite, int32_t id, double fps, float speedMultiplier, float direction,
                            float lastPosition, float position);
