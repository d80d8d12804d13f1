// The image a sprite loaded from the web shows when its image did not
// come: a filled circle.
#pragma once

#include <cstdint>

// Fills the slot's sprite with a 64 x 64 image holding a filled circle of
// radius 32 about (32, 32) in the current drawing colour and alpha, the
// rest transparent. An index outside the table or an empty slot gets
// nothing. Answers the index.
int32_t Sprite_CreatePlaceholder(int32_t index);
