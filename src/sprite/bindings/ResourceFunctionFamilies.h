// The sprite and font families of the resource registrar, each added in its
// fixed place by InitResourceFunctions, and what their files share.
#pragma once

#include <cstdint>

#include "core/RValue.h"

class CInstance;
class CSprite;

// sprite_exists .. sprite_nineslice_create, font_set_cache_size among them.
void InitSpriteResourceFunctions();
// font_exists .. font_delete.
void InitFontResourceFunctions();

// The parts of the sprite section, in their order.
void AddSpriteQueryFunctions();    // sprite_exists .. sprite_set_alpha_from_sprite
void AddSpriteFileFunctions();     // sprite_add .. sprite_save
void AddSpriteTextureFunctions();  // sprite_prefetch .. sprite_get_speed
void AddNineSliceFunctions();      // sprite_get_nineslice .. sprite_nineslice_create

void F_FontSetCacheSize(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);


// A sprite argument read checked: the reference type, the table's range and
// a live slot; null after the script error.
CSprite* CheckedSprite(RValue* args, int index);
// A sprite argument whose index may name nothing (the reference type is
// still checked).
int32_t UncheckedSprite(RValue* args, int index);
// A sprite reference result (index -1 for none).
inline void SetSpriteResult(RValue& result, int32_t index) { SetRef(&result, REF_SPRITE, index); }
// The sprite's users (instances whose collision sprite it is, active or
// deactivated, in the running room) get their boxes rebuilt.
void MarkSpriteUsers(int32_t sprite);
