// Sprites, tilesets and fonts as the runner sees them: loading and shut-down
// hooks. Sprites are read by SpriteChunk.cpp into the table of SpriteTable.h;
// fonts by FontTable.cpp into the table of FontTable.h; tilesets by
// TilesetTable.cpp into the table of TilesetTable.h.
#pragma once

#include <cstdint>

#include "sprite/FontSDF.h"
#include "sprite/FontTable.h"
#include "sprite/Text.h"
#include "sprite/TilesetTable.h"
#include "sprite/StandIns.h"
#include "sprite/VectorShapeCache.h"

// Skeleton loading errors counted during start-up, and the last one.
extern int g_SpineErrorCount;
extern const char* g_SpineLastError;

// Empties the sprite table before the game data is read.
void Sprite_Init();
// Reads the "SPRT" chunk into the sprite table; false, with the reason on
// the debug console and the table empty, when the chunk is damaged.
bool Sprite_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
void FINALIZE_Sprite_Main();
