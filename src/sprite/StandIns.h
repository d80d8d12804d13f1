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
void FINALIZE_Graphics_Text();
// Text in the current font, colour and alignment at (x, y), and its width.
void GR_Text_Draw(float x, float y, const char* text);
float GR_Text_Width(const char* text);
void PruneVectorShapeLRUCache();

StandInTable SpriteStandIns();
