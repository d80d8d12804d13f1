// Stand-ins for run-time sprite textures and the vector-shape cache's
// pruning, not built yet: they accept their calls and do no work.
#pragma once

#include <cstdint>

#include "core/StandInTable.h"

void Sprite_InitTextures();
void FINALIZE_Sprite_Class();
void PruneVectorShapeLRUCache();

StandInTable SpriteStandIns();
