// The script functions that draw a sprite frame: draw_self and the
// draw_sprite family.
#pragma once

class CInstance;
struct SpriteDrawInstance;

void AddSpriteDrawFunctions();

// An instance's drawing values for the instance forms of CSprite::Draw and
// DrawSimple.
SpriteDrawInstance SpriteDraw_InstanceValues(CInstance* instance);
