#include "sprite/StandIns.h"

#include <iterator>

// Frames are read in place from the texture pages; run-time textures are
// made when images are added, not here.
void Sprite_InitTextures() {}
void FINALIZE_Sprite_Class() {}

StandInTable SpriteStandIns()
{
    static constexpr StandIn kEntries[] = {
        SOLVANE_STAND_IN(Sprite_InitTextures, "nothing"),
        SOLVANE_STAND_IN(FINALIZE_Sprite_Class, "nothing"),
    };
    return {"sprite", kEntries, std::size(kEntries)};
}
