// Stand-ins for run-time sprite textures, not built yet: they accept their
// calls and do no work.
#pragma once

#include <cstdint>

#include "core/StandInTable.h"

void Sprite_InitTextures();
void FINALIZE_Sprite_Class();

StandInTable SpriteStandIns();
