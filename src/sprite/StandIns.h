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
void PruneVectorShapeLRUCache();

StandInTable SpriteStandIns();
