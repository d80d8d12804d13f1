// Stand-ins for sprite textures and fonts, not built yet: they
// accept their calls (their chunks unread) and do no work.
#pragma once

#include <cstdint>

#include "core/StandInTable.h"

void Sprite_InitTextures();
void FINALIZE_Sprite_Class();
void PruneVectorShapeLRUCache();

StandInTable SpriteStandIns();
