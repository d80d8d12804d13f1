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
void PruneVectorShapeLRUCache() {}

StandInTable SpriteStandIns()
{
    static constexpr StandIn kEntries[] = {
        SOLVANE_STAND_IN(Sprite_InitTextures, "nothing"),
        SOLVANE_STAND_IN(FINALIZE_Sprite_Class, "nothing"),
        SOLVANE_STAND_IN(Tileset_Init, "nothing"),
        SOLVANE_STAND_IN(Tileset_Load, "true, the chunk unread: no tilesets"),
        SOLVANE_STAND_IN(Tileset_InitTextures, "nothing"),
        SOLVANE_STAND_IN(FINALIZE_Tileset, "nothing"),
        SOLVANE_STAND_IN(PruneVectorShapeLRUCache, "nothing"),
    };
    return {"sprite", kEntries, std::size(kEntries)};
}
