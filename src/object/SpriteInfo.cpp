#include "object/SpriteInfo.h"

bool Sprite_GetInstanceInfo(int32_t, SpriteInfo&) { return false; }
