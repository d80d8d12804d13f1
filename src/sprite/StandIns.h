// Stand-ins for sprite textures, tilesets and fonts, not built yet: they
// accept their calls (their chunks unread) and do no work.
#pragma once

#include <cstdint>

#include "core/StandInTable.h"

void Sprite_InitTextures();
void FINALIZE_Sprite_Class();
void Tileset_Init();
bool Tileset_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
void Tileset_InitTextures();
void FINALIZE_Tileset();
void Font_Setup_SDF_Shader();
void PruneVectorShapeLRUCache();

// Fonts rendered from font files at run time, and signed-distance-field
// text passes, not built yet.
class CFontQB;
struct GlyphCacheSlot;
struct FontEffectParams;
GlyphCacheSlot* Font_CacheGlyph(CFontQB& font, int index);
void Font_ReleaseCache(CFontQB& font);
int Font_Add(const char* file, float size, bool bold, bool italic, int first, int last);
bool Font_Should_Render_Drop_Shadow(CFontQB* font, const FontEffectParams* params);
void Font_Start_Rendering_SDF(CFontQB* font, bool shadowPass, const FontEffectParams* params);
void Font_End_Rendering_SDF();

StandInTable SpriteStandIns();
