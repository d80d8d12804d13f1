#include "sprite/StandIns.h"

#include <iterator>

// Frames are read in place from the texture pages; run-time textures are
// made when images are added, not here.
void Sprite_InitTextures() {}
void FINALIZE_Sprite_Class() {}
void Tileset_Init() {}
bool Tileset_Load(const uint8_t*, uint32_t, const uint8_t*) { return true; }
void Tileset_InitTextures() {}
void FINALIZE_Tileset() {}
void Font_Setup_SDF_Shader() {}
void PruneVectorShapeLRUCache() {}
GlyphCacheSlot* Font_CacheGlyph(CFontQB&, int) { return nullptr; }
void Font_ReleaseCache(CFontQB&) {}
int Font_Add(const char*, float, bool, bool, int, int) { return -1; }
bool Font_Should_Render_Drop_Shadow(CFontQB*, const FontEffectParams*) { return false; }
void Font_Start_Rendering_SDF(CFontQB*, bool, const FontEffectParams*) {}
void Font_End_Rendering_SDF() {}

StandInTable SpriteStandIns()
{
    static constexpr StandIn kEntries[] = {
        SOLVANE_STAND_IN(Sprite_InitTextures, "nothing"),
        SOLVANE_STAND_IN(FINALIZE_Sprite_Class, "nothing"),
        SOLVANE_STAND_IN(Tileset_Init, "nothing"),
        SOLVANE_STAND_IN(Tileset_Load, "true, the chunk unread: no tilesets"),
        SOLVANE_STAND_IN(Tileset_InitTextures, "nothing"),
        SOLVANE_STAND_IN(FINALIZE_Tileset, "nothing"),
        SOLVANE_STAND_IN(Font_Setup_SDF_Shader, "nothing"),
        SOLVANE_STAND_IN(PruneVectorShapeLRUCache, "nothing"),
        SOLVANE_STAND_IN(Font_CacheGlyph, "null: no font renders glyphs at run time"),
        SOLVANE_STAND_IN(Font_ReleaseCache, "nothing: no font has a glyph cache"),
        SOLVANE_STAND_IN(Font_Add, "-1: font files are not read"),
        SOLVANE_STAND_IN(Font_Should_Render_Drop_Shadow, "false: no drop-shadow pass"),
        SOLVANE_STAND_IN(Font_Start_Rendering_SDF, "nothing: SDF glyphs draw as plain glyphs"),
        SOLVANE_STAND_IN(Font_End_Rendering_SDF, "nothing"),
    };
    return {"sprite", kEntries, std::size(kEntries)};
}
