// The per-step layer update (CRoom::UpdateLayers) and the frame count of a
// sprite as layers count it.
#pragma once

#include <cstdint>

// 0 for a sprite that does not exist, 1 for a skeleton sprite (a layer's
// sprite element does not pose its skeleton), else its frame count.
int32_t _GetSpriteFrames(int32_t spriteIndex);
