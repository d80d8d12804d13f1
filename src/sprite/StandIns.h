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
void Font_Init();
bool Font_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
void FINALIZE_Font_Main();
void FINALIZE_Graphics_Text();
void Font_Setup_SDF_Shader();
void PruneVectorShapeLRUCache();

StandInTable SpriteStandIns();
